/*
 * Collects the tool rows that other files register into one sorted table, and builds a window's
 * set of tools from it. Registration has to end before the first read, because reading the table
 * closes it; lookups and finished tools then point into that table. The rest is the fallback
 * behaviour of a host without a window, which runs jobs at once on the calling thread, and helpers
 * that tools share for selections, layer limits, outlines and shortcut keys.
 */
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include "VintorPicture/Shared/Tools/TypingBox.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/View/CanvasKeys.hpp"

#include <algorithm>
#include <string>
#include <stdexcept>
#include <tuple>

namespace vintor {

std::unique_ptr<TypingBox> ToolHost::makeTypingBox(TypeTool&, const std::u16string&) { return nullptr; }

// The tool table

namespace {

// The rows as their files registered them, until the table is first read.
struct Registered {
    std::vector<ToolEntry> rows;
    bool read = false;
};

// The static inside the function is built on first use, so rows can register during program start
// whatever order the files initialise in.
Registered& registered() {
    static Registered r;
    return r;
}

// Toolbox slots in their order, each slot's rows by their places, then the
// rows without a slot.
bool standsBefore(const ToolEntry& a, const ToolEntry& b) {
    // False sorts before true, so negating inToolbox puts slotted rows first. By group alone,
    // noSlot (-1) would come ahead of slot 0.
    return std::make_tuple(!a.inToolbox(), a.group, a.place) < std::make_tuple(!b.inToolbox(), b.group, b.place);
}

} // namespace

ToolRegistration::ToolRegistration(std::initializer_list<ToolEntry> rows) {
    Registered& r = registered();
    // Every tool's file registers as the program starts, before any table is read.
    if (r.read) throw std::logic_error("A tool row came after the tool table was read.");
    r.rows.insert(r.rows.end(), rows);
}

const std::vector<ToolEntry>& toolTable() {
    static const std::vector<ToolEntry> table = [] {
        Registered& r = registered();
        r.read = true;
        std::vector<ToolEntry> rows = r.rows;
        // The stable sort keeps rows with equal slot and place in the order they registered.
        std::stable_sort(rows.begin(), rows.end(), standsBefore);
        return rows;
    }();
    return table;
}

const ToolEntry* findTool(ToolId tool) {
    const std::vector<ToolEntry>& table = toolTable();
    auto it = std::find_if(table.begin(), table.end(), [&](const ToolEntry& e) { return e.tool() == tool; });
    return it == table.end() ? nullptr : &*it;
}

const ToolEntry& toolRow(ToolId tool) {
    const ToolEntry* found = findTool(tool);
    if (!found) throw std::logic_error("The tool table has no " + std::string(tool.field) + ".");
    return *found;
}

ToolSet makeToolSet() {
    ToolSet set;
    for (const ToolEntry& e : toolTable()) {
        ToolPtr made = e.make(e);
        // The pointer stays valid because the table is static and const; toolAs reads it to check
        // a tool's class before casting.
        made->madeFrom = &e;
        set.fields.emplace(e.field, made);
        if (e.inToolbox()) set.toolbox.push_back(std::move(made));
    }
    return set;
}

// Host and tool

ToolHost::ToolHost() : self(std::make_shared<char>(0), this) {}

ToolHost::~ToolHost() = default;

bool ToolHost::confirm(const std::string& question, const std::string& /*informative*/,
                       const std::string& /*okTitle*/) {
    const std::optional<int64_t> prepared = UIAnswers::take(question);
    return prepared && UIAnswers::confirmFrom(*prepared);
}

// Done runs before this returns. A null pointer inside found means nothing was found, while an
// empty optional without an error means the job was stopped.
void ToolHost::findSelection(const std::string& /*title*/, SelectionJob job, SelectionDone done) {
    if (!job || !done) return;
    CancelToken cancel;
    std::optional<SelectionPtr> found;
    std::exception_ptr error;
    try {
        found = job(cancel, [](double) {});
    } catch (const CancelledError&) {
        found.reset();
    } catch (...) {
        error = std::current_exception();
    }
    // Called outside the try, so an exception from done reaches the caller instead of being
    // reported as the job's error.
    done(std::move(found), error);
}

// Unlike findSelection, a stopped job and one without a result look the same to done: both give
// null and no error.
void ToolHost::runPixelJob(const std::string& /*title*/, PixelJob job, PixelDone done) {
    if (!job || !done) return;
    CancelToken cancel;
    std::shared_ptr<Bitmap32> result;
    std::exception_ptr error;
    try {
        result = job(cancel, [](double) {});
    } catch (const CancelledError&) {
        result.reset();
    } catch (...) {
        error = std::current_exception();
    }
    done(std::move(result), error);
}

Tool::Tool(const ToolEntry& row) : Tool(row.id, row.name, row.symbol, row.key, row.hint, row.group) {}

Document* Tool::doc() const {
    auto h = host.lock();
    return h ? &h->document() : nullptr;
}

std::optional<std::vector<OptionItem>> Tool::options(const std::weak_ptr<ToolHost>&) { return std::nullopt; }

ToolPoint Tool::snapped(ToolPoint point) const {
    auto h = host.lock();
    if (!h) return point;
    return {h->snapValue(point.x, true, true), h->snapValue(point.y, false, true)};
}

// Selection and outlines

SelectMode SelectOptions::modeFor(const PointerInfo& press) const {
    if (press.shift && press.option) return SelectMode::intersect;
    if (press.shift) return SelectMode::add;
    if (press.option) return SelectMode::subtract;
    // Clamping keeps the cast within 0 to 3: a stored 7 becomes 3, and -1 becomes 0.
    return SelectMode(std::clamp<int64_t>(mode, 0, 3));
}

void joinSelection(ToolHost& host, const SelectOptions& options, SelectionPtr shape, SelectMode mode,
                   const std::string& title) {
    if (shape && options.feather > 0) shape = Select::feather(shape, options.feather);
    host.setSelection(Select::combine(host.document().selection, shape, mode), title);
}

bool roomForLayers(ToolHost& host, const std::string& title, int64_t layers, int64_t nesting) {
    const auto refused =
        VintorFile::refusal(title, host.document(), VintorFile::Added{.layers = layers, .nesting = nesting});
    if (!refused) return true;
    host.toast(*refused, false);
    return false;
}

bool roomToInsert(ToolHost& host, const std::string& title) {
    return roomForLayers(host, title, 1, host.document().insertionLevel());
}

void drawOutline(ToolOverlay& overlay, OverlayShape::Kind kind, std::vector<ToolPoint> points) {
    OverlayShape under;
    under.kind = kind;
    under.points = std::move(points);
    under.stroke = 0xFF000000;
    // Copied before under is moved away below, so both strokes have the same points.
    OverlayShape over = under;
    over.stroke = 0xFFFFFFFF;
    over.dashed = true;
    overlay.shapes.push_back(std::move(under));
    overlay.shapes.push_back(std::move(over));
}

uint32_t maskColour(uint32_t colour) { return Px::gray(Px::lum(colour)); }

namespace Tools {

Tool* toolForKey(const std::vector<ToolPtr>& toolbox, const Tool* active,
                 const std::map<std::string, Tool*>& lastByKey, const std::string& key, bool next) {
    const std::string wanted = CanvasKeys::keyText(key);
    if (wanted.empty()) return nullptr;
    std::vector<Tool*> keyed;
    for (const ToolPtr& t : toolbox)
        if (t && CanvasKeys::keyText(t->key) == wanted) keyed.push_back(t.get());
    if (keyed.empty()) return nullptr;
    // With three tools on a key and the last one active, next gives (2 + 1) % 3 = 0, the first
    // again.
    for (size_t i = 0; i < keyed.size(); ++i)
        if (keyed[i] == active) return next ? keyed[(i + 1) % keyed.size()] : keyed[i];
    auto last = lastByKey.find(wanted);
    // The remembered pointer is only compared with the toolbox's tools, and is returned only if it
    // is still among those with this key.
    if (last != lastByKey.end() && std::find(keyed.begin(), keyed.end(), last->second) != keyed.end())
        return last->second;
    return keyed.front();
}

} // namespace Tools

} // namespace vintor
