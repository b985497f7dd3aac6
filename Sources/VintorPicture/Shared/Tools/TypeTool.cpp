#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <utility>
#include <cmath>
#include <numbers>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration typeToolRows{
    {Tools::type, "Type", "textformat", "T",
     "Click where the text should start, or click a text to edit it.", ToolSlots::type, 0, makeTool<TypeTool>},
};

} // namespace

TypeTool::TypeTool() : TypeTool(toolRow(Tools::type)) {}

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
        // The change joins the typing's own step when it ends.
        if (editing->text) edit(*editing->text);
        refreshEditing();
        dress();
        if (typingBox) typingBox->takeKeyboard();
        return;
    }
    auto h = host.lock();
    TextLayer* layer = activeText();
    if (!h || !layer || !layer->text) return;
    const TextSpec before = *layer->text;
    edit(*layer->text);
    if (PsdText::sameText(before, *layer->text) && before.x == layer->text->x && before.y == layer->text->y) return;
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

namespace {

const char* const typeToolTypingHint = "Type your text.  Ctrl+Return or a click outside: done  \xC2\xB7  Esc: cancel";

std::u16string typeUtf16(const std::string& text) { return QString::fromStdString(text).toStdU16String(); }
std::string typeUtf8(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

// Hundredths, halves away from zero.
double typeRound2(double v) { return std::round(v * 100) / 100; }

// p turned by degrees about centre, clockwise on the y-down screen.
ToolPoint typeTurned(ToolPoint p, ToolPoint centre, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    return {centre.x + dx * std::cos(a) - dy * std::sin(a), centre.y + dx * std::sin(a) + dy * std::cos(a)};
}

constexpr uint32_t typeBlue = 0xFF6F9CF2u;
constexpr uint32_t typeSelectionFill = 0x596F9CF2u; // alpha 0.35
constexpr uint32_t typeHoverStroke = 0xAB6F9CF2u;   // alpha 0.67

// In vertical text the arrows walk a column with up and down; the next column stands to the left.
constexpr std::pair<TypingCommand, TypingCommand> verticalKeys[] = {
    {TypingCommand::moveUp, TypingCommand::moveLeft},
    {TypingCommand::moveDown, TypingCommand::moveRight},
    {TypingCommand::moveLeft, TypingCommand::moveDown},
    {TypingCommand::moveRight, TypingCommand::moveUp},
    {TypingCommand::moveUpAndModifySelection, TypingCommand::moveLeftAndModifySelection},
    {TypingCommand::moveDownAndModifySelection, TypingCommand::moveRightAndModifySelection},
    {TypingCommand::moveLeftAndModifySelection, TypingCommand::moveDownAndModifySelection},
    {TypingCommand::moveRightAndModifySelection, TypingCommand::moveUpAndModifySelection},
};

// move: 0 the line above, 1 below, 2 the line's start, 3 its end.
struct LineKey {
    TypingCommand command;
    int64_t move;
    bool extend;
};
constexpr LineKey lineKeys[] = {
    {TypingCommand::moveUp, 0, false},
    {TypingCommand::moveUpAndModifySelection, 0, true},
    {TypingCommand::moveDown, 1, false},
    {TypingCommand::moveDownAndModifySelection, 1, true},
    {TypingCommand::moveToBeginningOfLine, 2, false},
    {TypingCommand::moveToBeginningOfLineAndModifySelection, 2, true},
    {TypingCommand::scrollToBeginningOfDocument, 2, false},
    {TypingCommand::moveToEndOfLine, 3, false},
    {TypingCommand::moveToEndOfLineAndModifySelection, 3, true},
    {TypingCommand::scrollToEndOfDocument, 3, false},
};

} // namespace

std::u16string TypeTool::typed() const {
    if (typingBox) return typingBox->text();
    return editing && editing->text ? typeUtf16(editing->text->text) : std::u16string();
}

std::string TypeTool::currentHint() const { return editing ? typeToolTypingHint : hint; }

void TypeTool::renderUnwarped(TextLayer& layer) {
    if (!layer.text) return;
    TextSpec& spec = *layer.text;
    const int64_t warp = std::exchange(spec.warp, 0);
    std::optional<std::vector<double>> onPath;
    onPath.swap(spec.onPath);
    Vector::render(layer);
    spec.warp = warp;
    spec.onPath.swap(onPath);
}

void TypeTool::begin(const std::shared_ptr<TextLayer>& layer) {
    auto h = host.lock();
    if (!h || !layer || !layer->text) return;
    // A delayed option step is recorded first, so reverting this typing keeps it.
    h->flushCommit();
    Document& d = h->document();
    editing = layer;
    old = *layer->text;
    if (Vector::perLetter(*layer->text)) renderUnwarped(*layer);
    else layer->pixels = std::make_shared<Tiles>(0u);
    d.invalidateAll();
    h->reloadLayers();
    typingBox = h->makeTypingBox(*this, typeUtf16(layer->text->text));
    if (typingBox) {
        dress();
        typingBox->takeKeyboard();
        typingBox->setSelection({static_cast<int64_t>(typingBox->text().size()), 0});
    }
    h->rebuildOptions();
    h->showHint(typeToolTypingHint);
    if (isNew) return;
    std::vector<std::string> notes = layer->editNotes.value_or(std::vector<std::string>{});
    const std::string& font = layer->text->font;
    if (font != Vector::systemFontName && !PsdText::fontInstalled(font)) {
        const std::string missing = PsdText::missingFont(font);
        if (std::find(notes.begin(), notes.end(), missing) == notes.end()) notes.insert(notes.begin(), missing);
    }
    if (notes.empty() || !told.insert(layer->id).second) return;
    std::string message;
    for (const std::string& note : notes) message += (message.empty() ? "" : "  ") + note;
    h->toast(message, false);
}

void TypeTool::commit() {
    if (!editing) return;
    auto h = host.lock();
    if (!h) return;
    const std::string words = typeUtf8(typed());
    const std::shared_ptr<TextLayer> layer = editing;
    const bool wasNew = isNew;
    const std::optional<TextSpec> before = old;
    close();
    Document& d = h->document();
    TextSpec& spec = *layer->text;
    if (!wasNew && before && words == before->text && PsdText::sameText(spec, *before) && spec.x == before->x &&
        spec.y == before->y) {
        h->revertHistory();
        h->reloadLayers();
        return;
    }
    if (QString::fromStdString(words).trimmed().isEmpty()) {
        if (wasNew) {
            h->revertHistory();
        } else {
            d.remove(*layer);
            d.invalidateAll();
            h->commit("Delete Text");
        }
        h->reloadLayers();
        return;
    }
    const bool rename = wasNew || layer->name == "Text" || (before && layer->name == nameFor(before->text));
    spec.text = words;
    if (rename) layer->name = nameFor(words);
    Vector::render(*layer);
    style = spec;
    d.invalidateAll();
    h->commit(wasNew ? "Text" : "Edit Type");
    h->reloadLayers();
}

void TypeTool::cancel() {
    if (!editing) return;
    auto h = host.lock();
    close();
    if (!h) return;
    h->revertHistory();
    h->reloadLayers();
}

void TypeTool::close() {
    if (!editing) return;
    if (typingBox) {
        typingBox->retire();
        // Keypad Enter in the view ends the typing inside the view's own key event.
        if (QObject* view = typingBox->view()) {
            static_cast<void>(typingBox.release());
            view->deleteLater();
        }
        typingBox.reset();
    }
    editing = nullptr;
    selecting = false;
    boxFrom = std::nullopt;
    if (auto h = host.lock()) {
        h->rebuildOptions();
        h->showHint(hint);
        h->redrawCanvas();
    }
}

void TypeTool::refreshEditing() {
    if (!editing || !editing->text) return;
    if (Vector::perLetter(*editing->text)) {
        editing->text->text = typeUtf8(typed());
        renderUnwarped(*editing);
    } else {
        editing->pixels = std::make_shared<Tiles>(0u);
    }
    if (auto h = host.lock()) h->document().invalidateAll();
}

void TypeTool::dress() {
    if (!typingBox || !editing || !editing->text) return;
    auto h = host.lock();
    if (!h) return;
    const TextSpec& spec = *editing->text;
    const double z = h->viewScale();
    const bool letterByLetter = Vector::perLetter(spec);
    TypingLook look;
    look.spec = spec;
    look.fontSize = std::max(spec.size * z, 1.0);
    look.colour = spec.color | 0xFF000000u;
    look.lettersShown = !letterByLetter;
    look.alignment = spec.align == 1 || spec.align == 2 ? spec.align : 0;
    look.lineHeight = Vector::layout(spec).lineHeight * z;
    if (letterByLetter) look.kern = spec.tracking / 1000 * spec.size * z;
    const bool boxText = spec.boxWidth > 0;
    if (boxText) look.wrapWidth = spec.boxWidth * z + 4;
    const TypingMetrics used = typingBox->dress(look);
    const double w = boxText ? spec.boxWidth * z + 4 : std::max(used.usedWidth + 6, 0.4 * spec.size * z);
    const double ht = std::max(used.usedHeight + 2, used.fontHeight);
    const ToolPoint v = h->toView({spec.x, spec.y});
    double left = v.x - 2;
    if (!boxText && spec.align == 2) left = v.x - w + 2;
    else if (!boxText && spec.align == 1) left = v.x - w / 2;
    const double a = std::isfinite(spec.angle) ? spec.angle : 0;
    ToolPoint centre{left + w / 2, v.y + ht / 2};
    if (std::abs(a) > 0.001) centre = typeTurned(centre, v, a);
    double r = 0;
    if (const ViewState* view = h->canvasView()) {
        r = view->angle;
        if (r != 0) centre = typeTurned(centre, {view->boundsWidth / 2, view->boundsHeight / 2}, r);
    }
    boxAngle = a;
    typingBox->place(centre, w, ht, r + a);
    h->redrawCanvas();
}

void TypeTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    if (editing) {
        if (!pick(info)) commit();
        return;
    }
    // A delayed option step is recorded before the new layer joins the picture.
    h->flushCommit();
    Document& d = h->document();
    for (const Document::WalkEntry& entry : d.walk(true)) {
        auto text = as<TextLayer>(entry.layer);
        if (!text || !text->text || !d.isShown(*text) || !hits(*text->text, info.doc)) continue;
        h->activate(entry.layer);
        isNew = false;
        begin(text);
        return;
    }
    if (!roomToInsert(*h, "Text")) return;
    TextSpec spec = style;
    spec.text.clear();
    spec.color = h->foreground();
    spec.angle = 0;
    spec.boxWidth = 0;
    spec.mirror = false;
    spec.warp = 0;
    spec.warpBend = spec.warpH = spec.warpV = 0;
    spec.warpVertical = false;
    spec.onPath = std::nullopt;
    spec.pathStart = 0;
    // The click lies 0.65 of the size below the text's top.
    spec.x = std::round(info.doc.x);
    spec.y = std::round(info.doc.y - 0.65 * spec.size);
    if (auto path = pathUnder(d, info)) {
        spec.onPath = std::move(path->first);
        spec.pathStart = path->second;
        spec.vertical = false;
        spec.warp = 0;
    }
    auto layer = std::make_shared<TextLayer>();
    layer->name = "Text";
    layer->text = std::make_shared<TextSpec>(std::move(spec));
    d.add(layer);
    isNew = true;
    boxFrom = info.doc;
    begin(layer);
}

void TypeTool::move(const PointerInfo& info, bool pressed) {
    if (selecting) {
        if (pressed) drag(info);
        else selecting = false;
        return;
    }
    if (!pressed) {
        boxFrom = std::nullopt;
        return;
    }
    if (!boxFrom || !isNew || !editing || !editing->text || !typed().empty()) return;
    auto h = host.lock();
    if (!h) return;
    const double dx = std::abs(info.doc.x - boxFrom->x);
    if (dx <= 8 / std::max(h->viewScale(), 0.000001)) return;
    // Only the drag's width counts; the text's top goes to the drag's top.
    TextSpec& spec = *editing->text;
    spec.boxWidth = std::round(dx);
    spec.x = std::round(std::min(info.doc.x, boxFrom->x));
    spec.y = std::round(std::min(info.doc.y, boxFrom->y));
    dress();
}

void TypeTool::up(const PointerInfo&) {
    boxFrom = std::nullopt;
    selecting = false;
    if (typingBox) typingBox->takeKeyboard();
}

void TypeTool::finish() { commit(); }

void TypeTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    auto h = host.lock();
    if (!h) return;
    if (editing && editing->text) {
        const TextSpec& spec = *editing->text;
        const bool letterByLetter = Vector::perLetter(spec);
        const auto carets = letterByLetter ? Vector::carets(spec) : std::nullopt;
        if (carets && !carets->empty()) {
            const TypingRange sel = typingBox ? typingBox->selection() : TypingRange{};
            for (const RectD& r : highlights(*carets, sel, spec.vertical, spec.size)) {
                OverlayShape fill;
                fill.kind = OverlayShape::Kind::polygon;
                fill.stroke = 0;
                fill.fill = typeSelectionFill;
                for (const ToolPoint corner :
                     {ToolPoint{r.x, r.y}, ToolPoint{r.x + r.w, r.y}, ToolPoint{r.x + r.w, r.y + r.h},
                      ToolPoint{r.x, r.y + r.h}})
                    fill.points.push_back(fromLocal(spec, corner));
                overlay.shapes.push_back(std::move(fill));
            }
            const auto n = static_cast<int64_t>(carets->size());
            const int64_t k = std::clamp<int64_t>(sel.location, 0, n - 1);
            const Vector::Caret& c = (*carets)[static_cast<size_t>(k)];
            OverlayShape caret;
            caret.kind = OverlayShape::Kind::line;
            caret.stroke = typeBlue;
            caret.width = 1.5;
            const ToolPoint end = spec.vertical ? ToolPoint{c.x + 0.8 * spec.size, c.y} : ToolPoint{c.x, c.y + c.h};
            caret.points = {fromLocal(spec, {c.x, c.y}), fromLocal(spec, end)};
            overlay.shapes.push_back(std::move(caret));
            std::vector<ToolPoint> frame;
            for (const ToolPoint& corner : typingFrame(spec, view.scale)) frame.push_back(fromLocal(spec, corner));
            drawOutline(overlay, OverlayShape::Kind::polygon, std::move(frame));
        } else if (!letterByLetter && typingBox) {
            // The view's own frame, 4 and 2 points wider on each side, with rounded corners.
            ToolPoint centre = typingBox->centre();
            if (const ViewState* v = h->canvasView(); v && v->angle != 0)
                centre = typeTurned(centre, {v->boundsWidth / 2, v->boundsHeight / 2}, -v->angle);
            const double hw = (typingBox->width() + 8) / 2, hh = (typingBox->height() + 4) / 2;
            const double radius = std::min({3.0, hw, hh});
            const ToolPoint corners[] = {{hw - radius, hh - radius},
                                         {-hw + radius, hh - radius},
                                         {-hw + radius, -hh + radius},
                                         {hw - radius, -hh + radius}};
            std::vector<ToolPoint> outline;
            for (int q = 0; q < 4; ++q)
                for (int step = 0; step <= 4; ++step) {
                    const double t = (q * 90 + step * 22.5) * std::numbers::pi / 180;
                    const ToolPoint p{corners[q].x + radius * std::cos(t), corners[q].y + radius * std::sin(t)};
                    const ToolPoint turned = typeTurned(p, {0, 0}, boxAngle);
                    outline.push_back(h->toDoc({centre.x + turned.x, centre.y + turned.y}));
                }
            drawOutline(overlay, OverlayShape::Kind::polygon, std::move(outline));
        }
        return;
    }
    if (!view.pointer) return;
    const Document& d = h->document();
    for (const Document::WalkEntry& entry : d.walk(true)) {
        const TextLayer* text = as<TextLayer>(entry.layer.get());
        if (!text || !text->text || !d.isShown(*text) || !hits(*text->text, *view.pointer)) continue;
        const RectD b = Vector::textBox(*text->text);
        OverlayShape frame;
        frame.kind = OverlayShape::Kind::polygon;
        frame.stroke = typeHoverStroke;
        frame.width = 1;
        for (const ToolPoint corner :
             {ToolPoint{b.x, b.y}, ToolPoint{b.x + b.w, b.y}, ToolPoint{b.x + b.w, b.y + b.h}, ToolPoint{b.x, b.y + b.h}})
            frame.points.push_back(fromLocal(*text->text, corner));
        overlay.shapes.push_back(std::move(frame));
        return;
    }
}

bool TypeTool::keyDown(const ToolKey& key) {
    if (!editing) return false;
    if (key.code == ToolKey::Code::escape) {
        cancel();
        return true;
    }
    if (key.command || key.option || key.control) return false;
    const bool space = key.code == ToolKey::Code::space;
    if (!space && (key.code != ToolKey::Code::other || key.text.empty())) return false;
    for (const unsigned char c : key.text)
        if (c < 0x20 || c == 0x7F) return false;
    // The canvas had the keyboard: the character goes into the text, and the
    // typing view takes the keys that follow.
    if (typingBox) {
        typingBox->takeKeyboard();
        typingBox->insert(space ? std::u16string(u" ") : typeUtf16(key.text));
    }
    return true;
}

void TypeTool::viewChanged() { dress(); }

bool TypeTool::typingKey(const ToolKey& key) {
    if (!editing) return false;
    const bool plain = !key.shift && !key.control && !key.option && !key.command;
    const bool optionOnly = key.option && !key.shift && !key.control && !key.command;
    if (key.code == ToolKey::Code::enter && plain) {
        commit();
        return true;
    }
    if (!optionOnly) return false;
    switch (key.code) {
    case ToolKey::Code::left:
        change("Tracking", [](TextSpec& s) { s.tracking = std::max(s.tracking - 20, -100.0); });
        return true;
    case ToolKey::Code::right:
        change("Tracking", [](TextSpec& s) { s.tracking = std::min(s.tracking + 20, 800.0); });
        return true;
    case ToolKey::Code::down:
        change("Line Spacing", [](TextSpec& s) { s.leading = std::min(typeRound2(s.leading + 0.05), 3.0); });
        return true;
    case ToolKey::Code::up:
        change("Line Spacing", [](TextSpec& s) { s.leading = std::max(typeRound2(s.leading - 0.05), 0.5); });
        return true;
    default:
        return false;
    }
}

bool TypeTool::styleKey(const ToolKey& key) {
    if (!editing || !key.command || !key.shift || key.option || key.control) return false;
    struct StyleKey {
        const char* characters;
        const char* title;
        void (*flip)(TextSpec&);
    };
    static constexpr StyleKey styleKeys[] = {
        {"b", "Bold", [](TextSpec& s) { s.bold = !s.bold; }},
        {"i", "Italic", [](TextSpec& s) { s.italic = !s.italic; }},
        {"u", "Underline", [](TextSpec& s) { s.underline = !s.underline; }},
        {"k", "Caps", [](TextSpec& s) { s.caps = s.caps == 1 ? 0 : 1; }},
        {"/", "Strikethrough", [](TextSpec& s) { s.strike = !s.strike; }},
        {"?", "Strikethrough", [](TextSpec& s) { s.strike = !s.strike; }},
    };
    for (const StyleKey& row : styleKeys) {
        if (key.text != row.characters) continue;
        change(row.title, row.flip);
        syncBar();
        return true;
    }
    return false;
}

bool TypeTool::command(TypingCommand command, bool commandHeld) {
    if (command == TypingCommand::cancel) {
        cancel();
        return true;
    }
    if (editing && editing->text && typingBox && Vector::perLetter(*editing->text)) {
        if (editing->text->vertical) {
            for (const auto& [received, performed] : verticalKeys) {
                if (received != command) continue;
                typingBox->perform(performed);
                if (auto h = host.lock()) h->redrawCanvas();
                return true;
            }
        } else {
            for (const LineKey& row : lineKeys) {
                if (row.command != command) continue;
                alongLines(*typingBox, *editing->text, row.move, row.extend);
                return true;
            }
        }
    }
    if (command == TypingCommand::insertNewline && commandHeld && editing) {
        commit();
        return true;
    }
    return false;
}

void TypeTool::warpText() {
    if (editing) commit();
    auto h = host.lock();
    if (!h) return;
    auto layer = as<TextLayer>(h->document().active);
    if (!layer || !layer->text) {
        h->toast("Choose a text layer to warp (or click into a text with the Type tool).", false);
        return;
    }
    h->flushCommit();
    const std::shared_ptr<const TextSpec> before = layer->text->clone();
    const std::shared_ptr<Tiles> saved = layer->pixels->snapshot();
    const std::shared_ptr<TextSpec> edited = layer->text;
    const std::weak_ptr<ToolHost> weakHost = host;
    // The layer's look from before, on fresh copies so that a later preview
    // never draws into what was kept.
    const auto giveBack = [layer, before, saved] {
        layer->text = std::make_shared<TextSpec>(*before);
        layer->pixels = saved->snapshot();
    };
    ToolHost::WarpTextCalls calls;
    calls.preview = [layer, edited, weakHost] {
        auto h = weakHost.lock();
        if (!h) return;
        layer->text = edited;
        Vector::render(*layer);
        h->document().invalidateAll();
    };
    calls.restore = [giveBack, weakHost] {
        auto h = weakHost.lock();
        if (!h) return;
        giveBack();
        h->document().invalidateAll();
    };
    calls.done = [layer, edited, before, giveBack, weakHost](bool ok) {
        auto h = weakHost.lock();
        if (!h) return;
        if (!ok || PsdText::sameText(*edited, *before)) {
            giveBack();
            h->document().invalidateAll();
        } else {
            layer->text = edited;
            Vector::render(*layer);
            h->document().invalidateAll();
            h->commit("Warp Text");
        }
        h->reloadLayers();
    };
    h->runWarpText(*this, *edited, std::move(calls));
}

void TypeTool::openCharacterPanel(QObject* anchor) {
    if (auto h = host.lock()) h->openCharacterPanel(*this, anchor);
}

// The options bar's items

namespace ToolOptions {

namespace {

void addTypeItems(std::vector<OptionItem>& list, const std::shared_ptr<TypeTool>& tool,
                  const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("type.font", "Font",
                        OptionItem::Font{[tool] { return tool->current().font; },
                                         [tool](const std::string& font) {
                                             tool->change("Font", [&font](TextSpec& t) { t.font = font; });
                                         }}));
    list.push_back(item("type.size", "Size",
                        OptionItem::Slider{4, 1000, true, truncatedPixels, [tool] { return tool->current().size; },
                                           [tool](double v) {
                                               tool->change("Text Size", [v](TextSpec& t) { t.size = v; });
                                           }}));
    struct Style {
        const char* id;
        const char* title;
        bool TextSpec::*field;
    };
    static const Style styles[] = {
        {"type.bold", "Bold", &TextSpec::bold},
        {"type.italic", "Italic", &TextSpec::italic},
        {"type.underline", "Underline", &TextSpec::underline},
    };
    for (const Style& s : styles) {
        const auto field = s.field;
        const std::string step = s.title;
        list.push_back(item(s.id, s.title,
                            OptionItem::Check{[tool, field] { return tool->current().*field; },
                                              [tool, field, step](bool v) {
                                                  tool->change(step, [field, v](TextSpec& t) { t.*field = v; });
                                              }}));
    }
    list.push_back(item("type.align", "Left, Centre, Right",
                        OptionItem::Choice{{"Left", "Centre", "Right"},
                                           [tool] {
                                               // The justified alignments have no segment.
                                               const int64_t a = tool->current().align;
                                               return a >= 0 && a <= 2 ? a : int64_t(-1);
                                           },
                                           [tool](int64_t i) {
                                               if (i < 0 || i > 2) return;
                                               tool->change("Align Text", [i](TextSpec& t) { t.align = i; });
                                           }}));
    list.push_back(item("type.vertical", "Vertical type: letters down the page, lines from right to left",
                        OptionItem::Toggle{"character.textbox", [tool] { return tool->current().vertical; },
                                           [tool](bool v) {
                                               tool->change("Text Orientation", [v](TextSpec& t) { t.vertical = v; });
                                           }}));
    list.push_back(item("type.panels", "Character & Paragraph", OptionItem::Button{[tool, host] {
                            if (!host.lock() || !tool->characterButton) return;
                            tool->openCharacterPanel(tool->characterButton.data());
                        }},
                        90,
                        "Character and Paragraph: spacing, kerning, baseline shift, caps, indents, paragraph "
                        "spacing, justify"));
    list.push_back(item("type.warp", "Warp", OptionItem::Button{[tool] { tool->warpText(); }}, 90,
                        "Warp Text: bend the text into an arc, a flag, a wave \u2026"));
    // The active layer is a text layer; false without a window.
    auto textActive = [host] {
        auto h = host.lock();
        return h && as<TextLayer>(h->document().active.get()) != nullptr;
    };
    list.push_back(item("type.colour", "Text colour",
                        OptionItem::Colour{[tool, host, textActive]() -> uint32_t {
                                               if (tool->editing || textActive()) return tool->current().color;
                                               auto h = host.lock();
                                               return h ? h->foreground() : 0xFF000000u;
                                           },
                                           [tool, host, textActive](uint32_t c) {
                                               tool->change("Text Colour", [c](TextSpec& t) { t.color = c; });
                                               // With no text to colour it is the colour the next text takes.
                                               if (tool->editing || textActive()) return;
                                               if (auto h = host.lock()) h->setForeground(c | 0xFF000000u);
                                           }}));
    if (!tool->editing) return;
    list.push_back(item("type.cancel", "Cancel", OptionItem::Button{[tool, host] {
                            tool->close();
                            if (auto h = host.lock()) {
                                h->revertHistory();
                                h->reloadLayers();
                            }
                        }}));
    list.push_back(item("type.done", "Done", OptionItem::Button{[tool] { tool->commit(); }}));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> TypeTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addTypeItems(list, ToolOptions::held(*this), host);
    return list;
}

} // namespace vintor
