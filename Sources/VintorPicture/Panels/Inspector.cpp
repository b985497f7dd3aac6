#include "VintorPicture/Panels/Inspector.hpp"

#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/HistogramTab.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"

#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vintor {

namespace {

const char* const titles[] = {"Color", "Swatches", "Navigator", "Info", "Histogram"};

} // namespace

InspectorPanel::InspectorPanel(QWidget* parent) : QWidget(parent) {
    Theme::fill(this, Theme::panel());

    tabs = Theme::panelTabs(QStringList(std::begin(titles), std::end(titles)), this);
    page = Theme::label("", 11, Theme::dim());
    page->setAlignment(Qt::AlignCenter);
    swatch = new QWidget(this);
    swatch->setFixedSize(48, 32);
    swatch->setAutoFillBackground(true);
    histogram = new HistogramTab(this);
    histogram->setVisible(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    column->addWidget(tabs);
    column->addWidget(swatch, 0, Qt::AlignHCenter);
    column->addWidget(page, 1);
    column->addWidget(histogram, 1);

    QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        show(index);
        // New windows open on the tab last chosen.
        Workspaces::setInspectorTab(shownTab);
    });
    showColour(0xFF000000);
    show(shownTab);
}

void InspectorPanel::connect(PictureWindowController* controller) {
    host = controller;
    if (host) showColour(host->foreColour);
    histogram->host = controller;
    if (shownTab == 4) histogram->refresh();
}

int64_t InspectorPanel::tabCount() const { return tabs->count(); }

void InspectorPanel::show(int64_t tab) {
    const int64_t before = shownTab;
    shownTab = std::clamp<int64_t>(tab, 0, 4);
    const QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(int(shownTab));
    swatch->setVisible(shownTab == 0);
    page->setVisible(shownTab != 4);
    page->setText(shownTab == 0 ? colourText : QString(titles[shownTab]));
    // Counted before it shows, so showing it finds nothing stale to count again.
    if (shownTab == 4 && before != 4) histogram->refresh();
    histogram->setVisible(shownTab == 4);
}

void InspectorPanel::showColour(uint32_t colour) {
    const QColor c(int((colour >> 16) & 255), int((colour >> 8) & 255), int(colour & 255));
    Theme::fill(swatch, c);
    colourText = c.name(QColor::HexRgb).toUpper();
    if (shownTab == 0) page->setText(colourText);
}

// The navigator and info tabs arrive with their own work.
void InspectorPanel::refreshNavigatorSoon() {}
void InspectorPanel::refreshHistogramSoon() { histogram->refreshSoon(); }
void InspectorPanel::refreshInfo() {}

} // namespace vintor
