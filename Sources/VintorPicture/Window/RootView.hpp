#pragma once

// The document window's content view, laid out by fixed rules.

#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace vintor {

class PictureWindowController;

class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget* parent = nullptr);

    PictureWindowController* host = nullptr;
    bool showLayers = true;
    bool showOptions = true;
    bool showInspector = true;

    // Places the views; nothing while there is no host.
    void layout();
    // Tried before any menu key or view of the window sees a key: Ctrl+Return
    // commits the text being typed. True when the key was used.
    bool performKeyEquivalent(const QKeyEvent& event);
    void setNeedsLayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool layoutPending = false;
    // A used commit key's press still to come after its shortcut override.
    bool swallowReturn = false;
};

} // namespace vintor
