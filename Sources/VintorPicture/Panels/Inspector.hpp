#pragma once

// The inspector: one docked panel of each window showing one of five pages,
// chosen with the tabs at its top. Only the page shown is kept up to date;
// the page last chosen is remembered for new windows.

#include "VintorPicture/Controls/Theme.hpp"

#include <QPointer>
#include <array>
#include <cstdint>

class QTabBar;

namespace vintor {

class ColourTab;
class HistogramTab;
class InfoTab;
class NavigatorTab;
class CanvasView;
class PictureWindowModel;
class SwatchesTab;

class InspectorPanel : public FilledView {
    Q_OBJECT
public:
    explicit InspectorPanel(QWidget* parent = nullptr);

    static constexpr int64_t pageCount = 5;

    QPointer<PictureWindowModel> host;
    QTabBar* tabs = nullptr;
    ColourTab* colour = nullptr;
    SwatchesTab* swatches = nullptr;
    NavigatorTab* navigator = nullptr;
    InfoTab* info = nullptr;
    HistogramTab* histogram = nullptr;

    // The five pages in index order: colour, swatches, navigator, info, histogram.
    std::array<QWidget*, pageCount> pages() const;
    void connect(PictureWindowModel* host, CanvasView* canvas);
    // 0 colour, 1 swatches, 2 navigator, 3 info, 4 histogram.
    int64_t shown() const { return shownTab; }
    // Any index is clamped to the five pages first.
    void show(int64_t tab);
    void tabChanged(int segment);
    // The foreground colour may have changed; the colour page reads it afresh.
    void showColour(uint32_t colour);
    // Each does nothing unless its page is the one shown.
    void refreshNavigatorSoon();
    void refreshHistogramSoon();
    void refreshInfo();
    int64_t tabCount() const;
    HistogramTab* histogramTab() const { return histogram; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int64_t shownTab = 0;
    void placeParts();
};

} // namespace vintor
