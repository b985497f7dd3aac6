// Titles the layout used to cut get the room their words need: the New
// Picture dialog's row titles, the side panels' tabs and the layer rows'
// badges, each measured in the font it is drawn in.

#include "../Support/ToolWindow.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Dialogs/NewDocumentDialog.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

// Every tab is wider than its title by the padding on both sides, and the
// last ends inside the bar, which ends inside its panel.
void expectRoomyTabs(const QTabBar& tabs, const QWidget& panel) {
    const QFontMetrics metrics(tabs.font());
    EXPECT_FALSE(tabs.styleSheet().contains("font")) << "the bar's font is the one drawn";
    for (int i = 0; i < tabs.count(); ++i) {
        SCOPED_TRACE(tabs.tabText(i).toStdString());
        EXPECT_GE(tabs.tabRect(i).width(), metrics.horizontalAdvance(tabs.tabText(i)) + 6);
    }
    EXPECT_LE(tabs.tabRect(tabs.count() - 1).right(), tabs.width() - 1);
    EXPECT_LE(tabs.geometry().right(), panel.width() - 6);
}

} // namespace

TEST(LabelRoom, NewPictureTitlesShowEveryLetter) {
    int checked = 0;
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = [&checked](NewDocumentDialog::Form& form) {
        form.dialog->show();
        QApplication::processEvents();
        for (QLabel* label : form.dialog->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
            if (auto* eliding = qobject_cast<ElidingLabel*>(label)) {
                EXPECT_EQ(eliding->shownText(), label->text());
            }
            ++checked;
        }
        // Answered while hidden, so the dialog is not run.
        form.dialog->hide();
        form.cancel();
    };
    EXPECT_FALSE(NewDocumentDialog::run("Untitled-1"));
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = nullptr;
    // The six row titles, the three units and the dialog's own title.
    EXPECT_GE(checked, 10);
}

TEST(LabelRoom, SidePanelTabsFitTheirTitles) {
    const int width = int(WindowLayout::panelWidth);
    InspectorPanel inspector;
    inspector.resize(width, 260);
    inspector.QWidget::show();
    LayersPanel layers;
    layers.resize(width, 400);
    layers.show();
    {
        SCOPED_TRACE("inspector");
        expectRoomyTabs(*inspector.tabs, inspector);
    }
    {
        SCOPED_TRACE("layers");
        expectRoomyTabs(*layers.tabs, layers);
    }
}

namespace {

class LayerBadgeRoom : public AppTests::ToolWindowTest {};

} // namespace

TEST_F(LayerBadgeRoom, BadgesTooLongForALineWrapAndTheRowGrows) {
    auto plain = std::make_shared<RasterLayer>();
    plain->name = "Plain";
    auto some = std::make_shared<RasterLayer>();
    some->name = "Some";
    some->blend = BlendMode::multiply;
    some->opacity = 0.5;
    auto many = std::make_shared<RasterLayer>();
    many->name = "Many";
    many->link = 7;
    many->clip = true;
    many->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    many->blend = BlendMode::linearDodge;
    many->opacity = 0.35;
    many->lockAlpha = many->lockPixels = many->lockMove = true;
    openLayers({plain, some, many}, 20, 20);
    // A window opens on the tab last shown, which an earlier test may have changed.
    c->layersPanel->selectTab(0);
    c->window->resize(1400, 880);
    AppTests::settle();
    LayerTable& table = *c->layersPanel->table;
    // Top first: many, some, plain.
    for (int64_t row = 0; row < 3; ++row) {
        LayerCell* cell = table.cellAt(row);
        ASSERT_NE(cell, nullptr);
        const QString badges = cell->badges->text();
        SCOPED_TRACE(badges.toStdString());
        if (badges.isEmpty()) {
            EXPECT_EQ(cell->height(), 40) << "a row without badges keeps its height";
            continue;
        }
        const QFontMetrics metrics(cell->badges->font());
        const QRect box = cell->badges->geometry();
        const QRect needed = metrics.boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::TextWordWrap, badges);
        EXPECT_LE(needed.height(), box.height()) << "every line of words shows";
        EXPECT_LE(needed.width(), box.width());
        EXPECT_LE(box.bottom(), cell->height() - 1) << "inside the row";
        EXPECT_EQ(cell->height() > 40, metrics.horizontalAdvance(badges) > box.width())
            << "only a row whose badges need a second line grows";
    }
    EXPECT_GT(table.cellAt(0)->height(), 40);
    EXPECT_EQ(table.cellAt(1)->height(), 40) << "Multiply and 50% fit one line";
}
