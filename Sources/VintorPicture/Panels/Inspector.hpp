#pragma once

// Colour, swatches, navigator, info and histogram tabs.

#include <QString>
#include <QWidget>

class QLabel;
class QTabBar;

namespace vintor {

class HistogramTab;
class PictureWindowController;

class InspectorPanel : public QWidget {
    Q_OBJECT
public:
    explicit InspectorPanel(QWidget* parent = nullptr);

    void connect(PictureWindowController* host);
    // 0 colour, 1 swatches, 2 navigator, 3 info, 4 histogram.
    int64_t shown() const { return shownTab; }
    void show(int64_t tab);
    void showColour(uint32_t colour);
    void refreshNavigatorSoon();
    void refreshHistogramSoon();
    void refreshInfo();
    int64_t tabCount() const;
    // The Histogram page.
    HistogramTab* histogramTab() const { return histogram; }

private:
    PictureWindowController* host = nullptr;
    QTabBar* tabs = nullptr;
    int64_t shownTab = 2;
    QLabel* page = nullptr;
    QWidget* swatch = nullptr;
    HistogramTab* histogram = nullptr;
    QString colourText;
};

} // namespace vintor
