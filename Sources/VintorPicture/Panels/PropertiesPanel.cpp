#include "VintorPicture/Panels/PropertiesPanel.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/ToneViews.hpp"
#include "VintorPicture/Panels/AdjustmentEditor.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

constexpr int propertiesWidth = 236;

} // namespace

PropertiesPanel::PropertiesPanel(QWidget* parent) : FilledView(Theme::panel(), parent) {
    leftLine = true;
    bottomLine = true;
    title = Theme::label("Properties", 12, Theme::text());
    title->setFont(Theme::font(12, QFont::DemiBold));
    title->setParent(this);
    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
}

void PropertiesPanel::refresh() {
    if (!host) return;
    auto layer = as<AdjustmentLayer>(host->doc().active);
    if (!layer || !layer->adjust) {
        clear();
        return;
    }
    if (shownFor.lock() == layer) return;
    shownFor = layer;
    const std::shared_ptr<Adjustment> adjustment = layer->adjust;
    const std::string kindTitle = adjustment->spec().title;
    title->setText(qtext("Properties: " + kindTitle));

    QPointer<PictureWindowModel> owner = host;
    std::weak_ptr<AdjustmentLayer> edited = layer;
    // Holds the document itself: a repaint must reach the picture the editor was made for.
    const std::shared_ptr<Document> keep = host->sharedDoc();
    QWidget* editor = AdjustmentEditor::build(
        adjustment, [](int64_t) { return std::optional<std::vector<int64_t>>(); },
        [keep] { keep->invalidateAll(); },
        [owner, edited, kindTitle] {
            if (owner && !edited.expired()) owner->commit("Edit " + kindTitle);
        },
        propertiesWidth);
    const QSize fitting = editor->sizeHint().expandedTo(editor->minimumSizeHint());
    auto* holder = new FlippedView;
    holder->resize(std::max(fitting.width(), propertiesWidth), fitting.height());
    editor->setParent(holder);
    editor->setGeometry(0, 0, holder->width(), fitting.height());
    scroll->setWidget(holder); // deletes the editor shown before
    shownHeight = fitting.height();
    graph = editor->findChild<CurveEditorView*>();
    graphHeight = graph ? graph->height() : 0;
    fitGraph();
}

void PropertiesPanel::fitGraph() {
    QWidget* holder = scroll->widget();
    if (!graph || !holder || holder->children().isEmpty()) return;
    auto* editor = qobject_cast<QWidget*>(holder->children().front());
    if (!editor) return;
    // The panel is at most part of the column, so a tall editor would show
    // its graph cut at the bottom; the graph gives up the difference.
    const int over = int(std::ceil(shownHeight)) - scroll->height();
    const int wanted = std::clamp(graphHeight - std::max(0, over), std::min(minGraph, graphHeight), graphHeight);
    if (graph->height() == wanted) return;
    graph->setFixedHeight(wanted);
    if (QLayout* column = editor->layout()) column->activate();
    const QSize fitting = editor->sizeHint().expandedTo(editor->minimumSizeHint());
    holder->resize(holder->width(), fitting.height());
    editor->setGeometry(0, 0, holder->width(), fitting.height());
}

void PropertiesPanel::clear() {
    shownFor.reset();
    graph = nullptr;
    graphHeight = 0;
    if (scroll->widget()) delete scroll->takeWidget();
    shownHeight = 0;
}

void PropertiesPanel::resizeEvent(QResizeEvent* event) {
    FilledView::resizeEvent(event);
    title->setGeometry(12, 8, width() - 24, 16);
    scroll->setGeometry(12, 32, width() - 18, std::max(height() - 40, 10));
    fitGraph();
}

} // namespace vintor
