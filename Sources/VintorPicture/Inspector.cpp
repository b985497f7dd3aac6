/*
 * Shows a tab bar over a shared page: the first tab shows a colour swatch and its hex code, the
 * others their title. One label and one swatch serve the whole bar, and show refills them when the
 * tab changes. showColour updates the swatch and the remembered text even while another tab is
 * open, so returning to the first tab finds the latest colour.
 */
#include "VintorPicture/Inspector.hpp"

#include "VintorPicture/PictureWindowController.hpp"
#include "VintorPicture/Theme.hpp"

#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vintor {

namespace {

// The position is the tab index: show tests for 0 as the colour tab and clamps to 4, so both
// depend on this order and length.
const char* const titles[] = {"Color", "Swatches", "Navigator", "Info", "Histogram"};

} // namespace

InspectorPanel::InspectorPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::panel());
    setPalette(palette);

    tabs = new QTabBar(this);
    for (const char* title : titles) tabs->addTab(title);
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    // Five tabs share the column's width.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideRight);
    tabs->setStyleSheet("QTabBar::tab { padding: 3px 2px; font-size: 9pt; }");
    page = Theme::label("", 11, Theme::dim());
    page->setAlignment(Qt::AlignCenter);
    swatch = new QWidget(this);
    swatch->setFixedSize(48, 32);
    swatch->setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    column->addWidget(tabs);
    column->addWidget(swatch, 0, Qt::AlignHCenter);
    column->addWidget(page, 1);

    // Connected after the tabs are added, since adding the first one emits currentChanged, and
    // show would then reach page and swatch before they exist.
    QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int index) { show(index); });
    // Fills colourText before show reads it for the first tab.
    showColour(0xFF000000);
    show(shownTab);
}

void InspectorPanel::connect(PictureWindowController* controller) {
    host = controller;
    // Without a controller the last colour stays.
    if (host) showColour(host->foreColour);
}

void InspectorPanel::show(int64_t tab) {
    // A tab of 7 becomes 4 and -1 becomes 0, which keeps the titles lookup in range.
    shownTab = std::clamp<int64_t>(tab, 0, 4);
    // Without the blocker setCurrentIndex would emit currentChanged and enter show again.
    const QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(int(shownTab));
    swatch->setVisible(shownTab == 0);
    page->setText(shownTab == 0 ? colourText : QString(titles[shownTab]));
}

void InspectorPanel::showColour(uint32_t colour) {
    // The top byte is ignored: 0xFF3366CC gives 51, 102, 204 and the text #3366CC.
    const QColor c(int((colour >> 16) & 255), int((colour >> 8) & 255), int(colour & 255));
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, c);
    swatch->setPalette(palette);
    colourText = c.name(QColor::HexRgb).toUpper();
    if (shownTab == 0) page->setText(colourText);
}

// The navigator, histogram and info tabs arrive with their own work.
void InspectorPanel::refreshNavigatorSoon() {}
void InspectorPanel::refreshHistogramSoon() {}
void InspectorPanel::refreshInfo() {}

} // namespace vintor
