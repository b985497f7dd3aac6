/*
 * Holds five pages in one place and shows one at a time under a tab bar. Tab clicks and outside
 * calls both end in show, which clamps the index, sets the tab bar, swaps the visible page,
 * refreshes those that need it and stores the choice. The constructor calls show before there is a
 * window to read, so connect must follow to give the pages their host and canvas.
 */
#include "VintorPicture/Panels/Inspector.hpp"

#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/ColourPage.hpp"
#include "VintorPicture/Panels/HistogramTab.hpp"
#include "VintorPicture/Panels/InfoPage.hpp"
#include "VintorPicture/Panels/NavigatorPage.hpp"
#include "VintorPicture/Panels/SwatchesPage.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QTabBar>
#include <algorithm>

namespace vintor {

namespace {

struct InspectorPageTitle {
    const char* label;
    const char* tip;
};

// The order must match pages() and the page numbers tested in show and the refresh methods; a
// title moved alone would open another page.
constexpr InspectorPageTitle inspectorPageTitles[InspectorPanel::pageCount] = {
    {"Color", "Pick the foreground colour"},
    {"Swatches", "Colours to hand: the app's and your own"},
    {"Navigator", "The whole picture: drag the frame to move round it"},
    {"Info", "Colour and position under the pointer"},
    {"Histogram", "How many pixels have each level: the whole picture or the layer, by channel"},
};

} // namespace

InspectorPanel::InspectorPanel(QWidget* parent) : FilledView(Theme::panel(), parent) {
    leftLine = true;
    bottomLine = true;

    QStringList labels;
    for (const InspectorPageTitle& t : inspectorPageTitles) labels << t.label;
    tabs = Theme::panelTabs(labels, this);
    // Five titles share a column narrower than the layers panel's: two points smaller.
    tabs->setFont(Theme::font(10));
    for (int i = 0; i < int(pageCount); ++i) tabs->setTabToolTip(i, inspectorPageTitles[i].tip);

    colour = new ColourTab(this);
    swatches = new SwatchesTab(this);
    navigator = new NavigatorTab(this);
    info = new InfoTab(this);
    histogram = new HistogramTab(this);

    // Connected once the tabs and pages exist, so adding the tabs cannot reach show while the page
    // pointers are null. The QObject:: prefix is needed because this class has a connect of its
    // own.
    QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int segment) { tabChanged(segment); });
    placeParts();
    // Reads 0 in self-check mode and when nothing usable is stored.
    show(Workspaces::inspectorTab());
}

std::array<QWidget*, InspectorPanel::pageCount> InspectorPanel::pages() const {
    return {colour, swatches, navigator, info, histogram};
}

void InspectorPanel::connect(PictureWindowModel* controller, CanvasView* canvas) {
    host = controller;
    colour->host = controller;
    colour->canvas = canvas;
    navigator->canvas = canvas;
    swatches->host = controller;
    navigator->host = controller;
    info->host = controller;
    histogram->host = controller;
    colour->showColour();
    // If the remembered page is the histogram, the constructor's show refreshed it without a host
    // and left it empty, so it is counted now.
    if (shownTab == 4) histogram->refresh();
}

int64_t InspectorPanel::tabCount() const { return tabs->count(); }

// The tab bar reports -1 when no tab is current, which is taken as the first page.
void InspectorPanel::tabChanged(int segment) { show(segment < 0 ? 0 : segment); }

void InspectorPanel::show(int64_t tab) {
    const int64_t before = shownTab;
    shownTab = Workspaces::clampTab(tab);
    {
        // Without the blocker, moving the tab bar from code would signal tabChanged and enter show
        // again.
        const QSignalBlocker quiet(tabs);
        tabs->setCurrentIndex(int(shownTab));
    }
    // Counted before it shows, so showing it finds nothing stale to count again.
    if (shownTab == 4 && before != 4) histogram->refresh();
    const std::array<QWidget*, pageCount> all = pages();
    // The other pages are hidden before the chosen one appears, so two never overlap in the same
    // space.
    for (int64_t i = 0; i < pageCount; ++i)
        if (i != shownTab) all[size_t(i)]->setVisible(false);
    all[size_t(shownTab)]->setVisible(true);
    if (shownTab == 3)
        info->refresh();
    else if (shownTab == 2)
        navigator->refresh();
    // Skipped in self-check mode.
    Workspaces::setInspectorTab(shownTab);
    // The parent is told that its size needs may have changed with the page, so a layout holding
    // it can measure again.
    if (QWidget* above = parentWidget()) above->updateGeometry();
}

void InspectorPanel::showColour(uint32_t) { colour->showColour(); }

void InspectorPanel::refreshNavigatorSoon() {
    if (shownTab == 2) navigator->refreshSoon();
}

// No page test here: the histogram page checks its own visibility and, when hidden, remembers to
// count later. That also covers the whole panel being hidden with this page chosen and then shown
// again.
void InspectorPanel::refreshHistogramSoon() { histogram->refreshSoon(); }

void InspectorPanel::refreshInfo() {
    if (shownTab == 3) info->refresh();
}

void InspectorPanel::resizeEvent(QResizeEvent* event) {
    FilledView::resizeEvent(event);
    placeParts();
}

void InspectorPanel::placeParts() {
    const int w = width();
    const int h = height();
    tabs->setGeometry(10, 8, std::max(w - 20, 0), 22);
    // Hidden pages are sized too, so each already fits when its turn comes. For a height of 300 a
    // page runs from 36 to 296, and column 0 and the last 4 rows stay free for the panel's own
    // lines.
    for (QWidget* page : pages()) page->setGeometry(1, 36, std::max(w - 1, 0), std::max(h - 40, 10));
}

} // namespace vintor
