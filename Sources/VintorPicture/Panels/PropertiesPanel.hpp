#pragma once

// The editor of the active adjustment layer.

#include <QWidget>

namespace vintor {

class PictureWindowController;

class PropertiesPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertiesPanel(QWidget* parent = nullptr);
    PictureWindowController* host = nullptr;
    void refresh();
    // Whether it shows an adjustment layer, and its editor's height.
    bool showsAdjustment() const { return false; }
    double editorHeight() const { return 0; }
};

} // namespace vintor
