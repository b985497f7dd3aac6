#include "VintorPicture/Shared/Tools/TypeTool.hpp"

#include "VintorEngine/Vector/Render.hpp"

#include <QMetaObject>

namespace vintor {

TypeTool::TypeTool() : TypeTool(toolRow("text")) {}

TypeTool::TypeTool(const ToolEntry& row) : Tool(row) {
    style.size = 72;
    style.font = "Arial";
}

TypeTool::~TypeTool() = default;

void TypeTool::barControlMade(const std::string& itemId, QObject* control) {
    if (itemId == "type.bold") barBold = control;
    else if (itemId == "type.italic") barItalic = control;
    else if (itemId == "type.underline") barUnderline = control;
    else if (itemId == "type.vertical") verticalButton = control;
    else if (itemId == "type.panels") characterButton = control;
}

bool TypeTool::keyDown(const ToolKey& key) {
    if (key.command || key.option || key.control) return false;
    if (key.code == ToolKey::Code::space) return editing != nullptr;
    if (key.code != ToolKey::Code::other || key.text.empty()) return false;
    for (const unsigned char c : key.text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

TextLayer* TypeTool::activeText() const {
    auto h = host.lock();
    return h ? as<TextLayer>(h->document().active.get()) : nullptr;
}

TextSpec TypeTool::current() const {
    if (editing && editing->text) return *editing->text;
    if (const TextLayer* layer = activeText(); layer && layer->text) return *layer->text;
    return style;
}

void TypeTool::change(const std::string& title, const std::function<void(TextSpec&)>& edit) {
    edit(style);
    if (editing) {
        // The typing view shows the edit itself; the step comes when typing ends.
        if (editing->text) edit(*editing->text);
        return;
    }
    auto h = host.lock();
    TextLayer* layer = activeText();
    if (!h || !layer || !layer->text) return;
    edit(*layer->text);
    // Type data kept from a file no longer says what the layer shows.
    layer->photoshop = nullptr;
    Vector::render(*layer);
    h->document().invalidateAll();
    h->commitSoon(title);
}

void TypeTool::syncBar() {
    const TextSpec now = current();
    const std::pair<QObject*, bool> boxes[] = {
        {barBold.data(), now.bold}, {barItalic.data(), now.italic}, {barUnderline.data(), now.underline}};
    for (const auto& [box, on] : boxes)
        if (box) QMetaObject::invokeMethod(box, "setChecked", Q_ARG(bool, on));
}

void TypeTool::commit() {
    if (!editing) return;
    editing = nullptr;
    if (auto h = host.lock()) {
        h->commit("Edit Type");
        // Cancel and Done leave the bar with the typing.
        h->rebuildOptions();
    }
}

bool TypeTool::commitKey(const KeyStroke& key, TypeTool* tool, const std::function<void()>& endFieldEditing) {
    if (!key.keyDown || !key.returnKey) return false;
    if (!key.command || key.shift || key.control || key.option) return false;
    if (!tool || !tool->editing) return false;
    const auto h = tool->host.lock();
    if (!h || h->currentTool() != tool) return false;
    if (endFieldEditing) endFieldEditing();
    // Ending a field's editing may itself have ended the typing.
    if (tool->editing) tool->commit();
    return true;
}

void TypeTool::close() {
    if (!editing) return;
    editing = nullptr;
    if (auto h = host.lock()) h->rebuildOptions();
}

void TypeTool::warpText() {}

void TypeTool::openCharacterPanel(QObject*) {}

// Typing on the canvas is not built yet: these are its honest stand-ins.
std::string TypeTool::currentHint() const { return hint; }
void TypeTool::down(const PointerInfo&) {}
void TypeTool::move(const PointerInfo&, bool) {}
void TypeTool::up(const PointerInfo&) {}
void TypeTool::finish() { commit(); }
void TypeTool::draw(ToolOverlay&, const OverlayView&) const {}
void TypeTool::viewChanged() {}
void TypeTool::begin(const std::shared_ptr<TextLayer>&) {}
void TypeTool::cancel() {}
void TypeTool::refreshEditing() {}
void TypeTool::dress() {}
void TypeTool::renderUnwarped(TextLayer&) {}
bool TypeTool::typingKey(const ToolKey&) { return false; }
bool TypeTool::styleKey(const ToolKey&) { return false; }
bool TypeTool::command(TypingCommand, bool) { return false; }
bool TypeTool::pick(const PointerInfo&) { return false; }
void TypeTool::drag(const PointerInfo&) {}
std::optional<int64_t> TypeTool::indexAt(ToolPoint) const { return std::nullopt; }
std::optional<std::pair<std::vector<double>, double>> TypeTool::pathUnder(const Document&, const PointerInfo&) const {
    return std::nullopt;
}
void TypeTool::alongLines(TypingBox&, const TextSpec&, int64_t, bool) {}
void TypeTool::choose(TypingBox&, int64_t, int64_t) {}
std::vector<ToolPoint> TypeTool::typingFrame(const TextSpec&, double) { return {}; }
bool TypeTool::hits(const TextSpec&, ToolPoint) { return false; }
std::vector<RectD> TypeTool::highlights(const std::vector<Vector::Caret>&, TypingRange, bool, double) { return {}; }
int64_t TypeTool::nearestCaret(const std::vector<Vector::Caret>&, ToolPoint, bool, double) { return 0; }
RectD TypeTool::typedBox(const TextSpec& spec) { return Vector::textBox(spec); }
std::pair<int64_t, int64_t> TypeTool::word(const std::u16string&, int64_t index) { return {index, 0}; }
std::string TypeTool::nameFor(const std::string& text) { return text; }

} // namespace vintor
