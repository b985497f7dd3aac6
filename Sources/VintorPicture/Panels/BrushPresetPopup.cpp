#include "VintorPicture/Panels/BrushPresetPopup.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/BrushPresetPictures.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Tools/Presets.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace vintor {

namespace {

// What an item of the pop-up does, kept as its item data; the separator has none.
enum class PresetItem {
    preset = 1,
    settings,
    save,
    remove,
};

constexpr int presetThumbWidth = 132;
constexpr int presetThumbHeight = 40;

// What the user is told when a preset could not be stored; empty when it was.
std::string presetSaveTrouble(BrushPresets::SaveResult result) {
    switch (result) {
    case BrushPresets::SaveResult::stored: return {};
    case BrushPresets::SaveResult::notStorable: return "The brush preset was not saved: one of its values is not a number.";
    case BrushPresets::SaveResult::tooMany: return "The brush preset was not saved: there are too many presets.";
    case BrushPresets::SaveResult::notWritten: return "The brush preset was not saved: the settings could not be written.";
    }
    return {};
}

// What the item at index does; none for the separator or no item.
std::optional<PresetItem> presetItemAt(const QComboBox& popup, int index) {
    const QVariant role = popup.itemData(index);
    if (!role.isValid()) return std::nullopt;
    return PresetItem(role.toInt());
}

// What choosing the item at index, doing what role says, does to the tool's
// brush and the stored presets; an item without a role (the separator) does
// nothing. host, when there is one, hears of a save that stored nothing.
void choosePresetItem(int index, std::optional<PresetItem> role, const std::vector<BrushPresets::Preset>& list,
                      BrushSettings& brush, ToolHost* host) {
    if (role == PresetItem::preset) {
        if (index >= 0 && index < int(list.size())) BrushPresets::apply(list[size_t(index)], brush);
        return;
    }
    if (role == PresetItem::save) {
        std::optional<QString> name = TextDialog::run("Save Brush as Preset", "Name",
                                                      "My " + QString::fromStdString(brush.preset));
        if (name) {
            const std::string chosen = name->toStdString();
            const std::string trouble = presetSaveTrouble(BrushPresets::save(BrushPresets::from(chosen, brush)));
            // A brush named after a preset that was never stored would show no preset.
            if (trouble.empty())
                brush.preset = chosen;
            else if (host)
                host->toast(trouble, false);
        }
        return;
    }
    if (role == PresetItem::remove) {
        // Only the name changes: the brush keeps the shape it has.
        BrushPresets::remove(brush.preset);
        brush.preset = "Soft Round";
    }
}

} // namespace

QComboBox* presetPopup(const std::shared_ptr<PaintTool>& tool, std::function<void()> rebuild,
                       std::weak_ptr<ToolHost> host) {
    auto* popup = new QComboBox;
    popup->setFont(Theme::font(11));
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    std::vector<BrushPresets::Preset> list = BrushPresets::builtIn();
    for (BrushPresets::Preset& p : BrushPresets::user()) list.push_back(std::move(p));

    // Each preset with a stroke it paints, drawn at twice the size it shows.
    popup->setIconSize(QSize(presetThumbWidth / 2, presetThumbHeight / 2));
    for (const BrushPresets::Preset& p : list) {
        const QImage picture = BrushPresets::thumb(p, presetThumbWidth, presetThumbHeight);
        popup->addItem(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)),
                       QString::fromStdString(p.name) + (p.mine ? " (mine)" : ""), int(PresetItem::preset));
    }
    popup->insertSeparator(popup->count());
    popup->addItem("Brush Settings…", int(PresetItem::settings));
    popup->addItem("Save Brush as Preset…", int(PresetItem::save));
    const std::string& current = tool->brush.preset;
    for (const BrushPresets::Preset& p : list)
        if (p.mine && p.name == current) {
            popup->addItem(QString("Delete \u201C") + QString::fromStdString(p.name) + "\u201D",
                           int(PresetItem::remove));
            break;
        }

    int selected = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == current) {
            selected = int(i);
            break;
        }
    popup->setCurrentIndex(selected);
    popup->setToolTip("Brush presets: the brush's shape and how it behaves");

    QPointer<QComboBox> weak(popup);
    auto* handler = PopupHandler::attach(popup, [weak, list = std::move(list), tool, rebuild = std::move(rebuild),
                                                 host = std::move(host)] {
        if (!weak) return;
        // The rebuild below, or one during the modal name prompt, replaces
        // this pop-up and ends this closure's captures with it, so everything
        // used from here on is copied first.
        const std::vector<BrushPresets::Preset> presets = list;
        const std::shared_ptr<PaintTool> kept = tool;
        const std::function<void()> rebuildBar = rebuild;
        const std::weak_ptr<ToolHost> window = host;
        const int index = weak->currentIndex();
        const std::optional<PresetItem> role = presetItemAt(*weak, index);

        if (role == PresetItem::settings) {
            if (rebuildBar) rebuildBar();
            if (std::shared_ptr<ToolHost> h = window.lock()) h->runCommand(Cmd::brushSettings, 0);
            return;
        }
        choosePresetItem(index, role, presets, kept->brush, window.lock().get());
        // Even after a cancelled prompt, so the pop-up shows the brush's preset again.
        if (rebuildBar) rebuildBar();
        if (std::shared_ptr<ToolHost> h = window.lock()) h->refreshPointer();
    });
    QObject::connect(popup, &QComboBox::activated, handler, &PopupHandler::fire);
    return popup;
}

} // namespace vintor
