#pragma once

// The layers panel's controls for the active layer: the blend pop-up, the
// opacity field, the three lock toggles and the fill field (this widget, which
// sits above the layer table), and the row of eight layer command buttons
// (`commandBar`, a widget of its own that sits below the table).
//
// How the panel embeds it:
//   controls = new LayerControls(this);
//   column->addWidget(controls);            // above the table
//   column->addWidget(list, 1);
//   column->addWidget(controls->commandBar); // below the table
//   connect(host):   controls->connect(host);
//   reload():        controls->showActive();  (the panel's showActive() is this)
//   tab changes:     controls->setTabShown(tab == 0);  (hides both parts off the Layers tab)
// Every change goes to a command of the window controller, which records the step.

#include <QPointer>
#include <QWidget>
#include <vector>

class QComboBox;
class QToolButton;

namespace vintor {

class PictureWindowModel;
class SliderField;

class LayerControls : public QWidget {
    Q_OBJECT
public:
    explicit LayerControls(QWidget* parent = nullptr);
    ~LayerControls() override;

    // The window controller every control sends to; held weakly.
    void connect(PictureWindowModel* host);
    // Brings every control in line with the document's active layer.
    void showActive();
    // Shows or hides the controls and the command bar together.
    void setTabShown(bool shown);
    // The blend pop-up's action.
    void blendChanged();

    QComboBox* blend = nullptr;
    SliderField* opacity = nullptr;
    SliderField* fillField = nullptr;
    // Lock transparency, lock pixels, lock position.
    std::vector<QToolButton*> lockButtons;
    // Link, new layer, new group, duplicate, add mask, forward, backward, delete.
    std::vector<QToolButton*> buttons;
    // Holds the command buttons; its parent is this widget's parent, and it
    // goes when this widget goes.
    QPointer<QWidget> commandBar;

    // Whether the mouse button is down on the opacity slider: changes then
    // are live, and the release commits.
    bool knobDown() const { return opacityDown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<PictureWindowModel> host;
    bool opacityDown = false;
};

} // namespace vintor
