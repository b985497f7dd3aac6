/*
 * Builds the widgets that edit the active layer, plus a separate bar of command buttons, and
 * passes what the user does to the hosts of the window controller. State comes back through
 * showActive, which copies the active layer into the widgets; the blend and lock handlers call it
 * after their request, so a refused change does not stay on screen. The opacity slider also shares
 * the opacityDown flag: eventFilter sets it on a press, changes made meanwhile go out as live
 * ones, and the release clears it and commits. Until connect has given a controller, the layer
 * widgets stay disabled.
 */
#include "VintorPicture/Panels/LayerControls.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <string>

namespace vintor {

namespace {

constexpr int controlSymbolSide = 13;

// 0.456 reads 46%: whole percents, halves away from zero.
QString percentText(double v) { return QString::number(static_cast<long long>(std::round(v * 100))) + "%"; }

struct LockEntry {
    const char* symbol;
    const char* tip;
    CommandId command;
};

// The order matters: showActive pairs these buttons by index with its own array of alpha, pixels
// and move flags. Reordering one without the other would show the wrong lock as checked.
const LockEntry lockEntries[] = {
    {"checkerboard.rectangle", "Lock transparency: paint only where there are pixels already", Cmd::lockAlpha},
    {"paintbrush", "Lock the pixels: no painting or erasing", Cmd::lockPixels},
    {"arrow.up.and.down.and.arrow.left.and.right", "Lock the position: no moving", Cmd::lockPosition},
};

struct CommandEntry {
    const char* symbol;
    // The tip without the key: the key in effect of keyOf (none: id) follows it.
    const char* tip;
    CommandId id;
    CommandId keyOf{};
};

const CommandEntry commandEntries[] = {
    {"link", "Link the picked layers, or unlink them (Layer > Link Layers)", Cmd::toggleLink},
    {"plus.square", "New Layer", Cmd::newLayer},
    {"folder.badge.plus", "New Group", Cmd::newGroup},
    // Layer via Copy duplicates the layer when nothing is selected: its key is the one to learn.
    {"plus.square.on.square", "Duplicate Layer", Cmd::duplicateLayer, Cmd::layerViaCopy},
    {"circle.square", "Add Layer Mask (from the selection when there is one)", Cmd::addMaskButton},
    {"arrow.up", "Bring Forward", Cmd::bringForward},
    {"arrow.down", "Send Backward", Cmd::sendBackward},
    {"trash", "Delete Layer", Cmd::deleteLayer},
};

// A field over 0 to 1 shown as whole percents. Its slider takes no keyboard focus, so a drag
// leaves the keys with the widget that had them.
SliderField* percentField(const QString& name, int sliderWidth) {
    auto* field = new SliderField(name, 1, 0, 1, false, sliderWidth, -1, percentText);
    field->slider->setFocusPolicy(Qt::NoFocus);
    return field;
}

} // namespace

LayerControls::LayerControls(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(4);

    blend = new QComboBox;
    blend->setFont(Theme::font(11));
    blend->setFocusPolicy(Qt::NoFocus);
    fillBlendMenu(blend, true);
    blend->setToolTip("How the layer mixes with what is under it");
    // activated fires for a choice made by the user, not for one set from code, so bringing the
    // pop-up in line in showActive is not taken for an edit.
    QObject::connect(blend, &QComboBox::activated, this, [this](int) { blendChanged(); });
    column->addWidget(blend);

    opacity = percentField("Opacity", 80);
    // The callbacks below are stored in child widgets and capture this guarded pointer, which
    // turns null once the controls are destroyed.
    QPointer<LayerControls> self(this);
    opacity->changed = [self](double value) {
        if (!self || !self->host || !self->host->layerHost) return;
        // While the button is down the change is live; the release commits it.
        self->host->layerHost->setOpacity(value, !self->opacityDown);
    };
    // The release commits the opacity the layer itself holds, not the position of the knob, so the
    // recorded value is the one the document ended up with.
    opacity->slider->released = [self] {
        if (!self) return;
        // Cleared before the host and layer are checked, so a release with neither still ends the
        // drag and showActive can move the knob again.
        self->opacityDown = false;
        if (!self->host || !self->host->layerHost) return;
        const LayerPtr active = self->host->doc().active;
        if (active) self->host->layerHost->setOpacity(active->opacity, true);
    };
    // Lets eventFilter see the press before the slider handles it, so even the first change a
    // press causes counts as live.
    opacity->slider->installEventFilter(this);
    column->addWidget(opacity);

    auto* lockRow = new QHBoxLayout;
    lockRow->setContentsMargins(0, 0, 0, 0);
    lockRow->setSpacing(3);
    for (const LockEntry& entry : lockEntries) {
        QToolButton* button = Theme::iconButton(entry.symbol, entry.tip);
        button->setIconSize(QSize(controlSymbolSide, controlSymbolSide));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFixedSize(26, 22);
        const CommandId command = entry.command;
        QObject::connect(button, &QToolButton::clicked, this, [self, command] {
            if (!self) return;
            if (self->host && self->host->commandHost) self->host->commandHost->runCommand(command);
            // The button's own toggle is only a guess: show what the layer holds.
            self->showActive();
        });
        lockButtons.push_back(button);
        lockRow->addWidget(button);
    }
    fillField = percentField("Fill", 70);
    fillField->setToolTip("Fill: fades the layer's own pixels but not its style (shadows, strokes, overlays)");
    fillField->changed = [self](double value) {
        if (self && self->host) self->host->setFill(value);
    };
    lockRow->addSpacing(3);
    lockRow->addWidget(fillField);
    lockRow->addStretch(1);
    column->addLayout(lockRow);

    // A child of the parent rather than of this widget, so that it can be laid out elsewhere.
    // Hiding this widget therefore does not hide the bar, and setTabShown has to switch both.
    commandBar = new QWidget(parent);
    auto* bar = new QHBoxLayout(commandBar);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(3);
    for (const CommandEntry& entry : commandEntries) {
        QToolButton* button = Theme::iconButton(entry.symbol, entry.tip);
        // The key shown may belong to another command than the one the click runs: Duplicate Layer
        // runs duplicateLayer but shows the key of layerViaCopy. An entry with an empty keyOf
        // shows its own key.
        keepCommandTip(button, entry.tip, entry.keyOf.action.empty() ? entry.id : entry.keyOf);
        button->setIconSize(QSize(controlSymbolSide, controlSymbolSide));
        button->setFixedSize(27, 24);
        const CommandId id = entry.id;
        QObject::connect(button, &QToolButton::clicked, this, [self, id] {
            if (self && self->host && self->host->commandHost) self->host->commandHost->performCommand(id);
        });
        buttons.push_back(button);
        bar->addWidget(button);
    }
    bar->addStretch(1);

    showActive();
}

// If the parent has already deleted the bar, the guarded pointer is null and the delete does
// nothing.
LayerControls::~LayerControls() {
    // The bar is the parent's child, not ours; it goes with this widget.
    delete commandBar.data();
}

// This name hides QObject::connect within the class, which is why the signal connections here
// spell out QObject::. A null controller is allowed and leaves the layer widgets disabled.
void LayerControls::connect(PictureWindowModel* controller) {
    host = controller;
    showActive();
}

void LayerControls::setTabShown(bool shown) {
    setVisible(shown);
    if (commandBar) commandBar->setVisible(shown);
}

// Does nothing without a selected tag, without a host, or for a tag that maps to no blend mode.
void LayerControls::blendChanged() {
    const int tag = selectedTag(blend);
    if (tag < 0 || !host || !host->layerHost) return;
    const auto mode = blendModeFromRaw(tag);
    if (!mode) return;
    host->layerHost->setBlend(*mode);
    // A refused choice (pass-through on a layer that is no group) makes no
    // reload: the pop-up goes back to the layer's own mode here.
    showActive();
}

// Safe to call at any time from a handler here: setChecked does not emit clicked, so updating the
// lock buttons runs no command. With no active layer the widgets are disabled and the locks
// unchecked, while the blend mode and percentages last shown stay in place.
void LayerControls::showActive() {
    const LayerPtr layer = host ? host->doc().active : nullptr;
    auto* list = qobject_cast<QListView*>(blend->view());
    if (!layer) {
        blend->setEnabled(false);
        for (SliderField* field : {opacity, fillField}) {
            field->slider->setEnabled(false);
            field->value->setEnabled(false);
        }
        for (QToolButton* button : lockButtons) {
            button->setEnabled(false);
            button->setChecked(false);
        }
        return;
    }
    const bool group = as<GroupLayer>(layer.get()) != nullptr;
    blend->setEnabled(true);
    opacity->slider->setEnabled(true);
    opacity->value->setEnabled(true);
    // A group has no fill to edit here: its field is disabled and reads 100%.
    fillField->slider->setEnabled(!group);
    fillField->value->setEnabled(!group);
    fillField->show(group ? 1.0 : layer->fill);
    // Same order as lockEntries.
    const bool locks[] = {layer->lockAlpha, layer->lockPixels, layer->lockMove};
    for (size_t i = 0; i < lockButtons.size() && i < std::size(locks); ++i) {
        lockButtons[i]->setEnabled(true);
        lockButtons[i]->setChecked(locks[i]);
    }
    // Pass-through and its separator are the first two items; only a group has them.
    if (list)
        for (int row = 0; row < 2 && row < blend->count(); ++row) list->setRowHidden(row, !group);
    {
        // Selecting the item would emit the index change signals of the combo box; they are held
        // back while the pop-up merely follows the layer.
        const QSignalBlocker quiet(blend);
        selectTag(blend, int(rawValue(layer->blend)));
    }
    // A drag in progress keeps its knob where the hand holds it.
    if (!opacityDown) opacity->show(layer->opacity);
}

// Watches without consuming: the event goes on to the slider in each case. Hiding the slider
// clears the flag too, since a drag cut short that way may never deliver its release, and
// showActive would then leave the knob alone for good.
bool LayerControls::eventFilter(QObject* watched, QEvent* event) {
    if (opacity && watched == opacity->slider) {
        const QEvent::Type type = event->type();
        // The second press of a quick pair arrives as a double click instead of a press, so both
        // types have to start a drag.
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            opacityDown = true;
        else if (type == QEvent::Hide)
            opacityDown = false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vintor
