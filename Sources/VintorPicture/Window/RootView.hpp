#pragma once

// The document window's content view, laid out by fixed rules.

#include <QPointer>
#include <QWidget>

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
    void setNeedsLayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool layoutPending = false;
};

} // namespace vintor
