#include "VintorPicture/Shared/Actions/ActionsFile.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPlatform/SafeFile.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace vintor {

namespace fs = std::filesystem;

namespace {

// The member named exactly key (the last, should an object built in memory
// repeat it); members in another case are unknown ones.
const JSON* member(const JSON* object, std::string_view key) {
    const JSON* found = nullptr;
    if (object && object->kind() == JSON::Kind::object)
        for (const JSON::Member& pair : object->pairs())
            if (pair.first == key) found = &pair.second;
    return found;
}

std::string textOf(const JSON* object, std::string_view key, const char* otherwise) {
    return JRead::string(member(object, key)).value_or(otherwise);
}

bool flagOf(const JSON* object, std::string_view key, bool otherwise) {
    return JRead::boolean(member(object, key)).value_or(otherwise);
}

// The levels of the file around a step's params: the list of sets, a set, its
// actions, an action, its steps, the step.
constexpr int levelsAboveParams = 6;

// Whether value writes as JSON that the reader takes back: every number
// finite, and nested no deeper than levels.
bool writable(const JSON& value, int levels) {
    switch (value.kind()) {
    case JSON::Kind::real: return std::isfinite(value.doubleValue());
    case JSON::Kind::array:
        if (levels < 1) return false;
        for (const JSON& element : value.elements())
            if (!writable(element, levels - 1)) return false;
        return true;
    case JSON::Kind::object:
        if (levels < 1) return false;
        for (const JSON::Member& pair : value.pairs())
            if (!writable(pair.second, levels - 1)) return false;
        return true;
    case JSON::Kind::boolean:
    case JSON::Kind::integer:
    case JSON::Kind::string:
    case JSON::Kind::null: return true;
    }
    return false;
}

bool writableParams(const std::optional<JSON>& params) {
    return !params || writable(*params, JSON::maxDepth - levelsAboveParams);
}

std::vector<ActionSetPtr> defaultSets() {
    auto set = std::make_shared<ActionSet>();
    set->name = "My Actions";
    return {set};
}

// The whole file, its symbolic links followed as the safe writer follows them.
std::optional<std::string> readFile(const fs::path& file) {
    try {
        return ReleaseFiles::read(SafeFile::realTarget(file).string(), ActionStore::maxFileBytes);
    } catch (const SafeFileError&) {
        return std::nullopt;
    }
}

bool writeFile(const fs::path& file, std::string_view bytes) {
    try {
        writeSafely(file, bytes.data(), bytes.size());
        return true;
    } catch (const SafeFileError&) {
        return false;
    }
}

// What the last load and the last save had to tell.
std::optional<std::string> loadNotice, saveNotice;

std::string quoted(const fs::path& path) { return "\u201C" + path.string() + "\u201D"; }

void tellUnreadable(const fs::path& file, const std::string& why) {
    ActionStore::unreadable = true;
    loadNotice = "The actions file " + quoted(file) + " " + why +
                 ", so it is left as it is and changes to your actions are not saved until the editor starts again.";
}

// Keeps a file that is not an actions file, or one too long to be one, as
// "actions.damaged" beside it, in place of an older copy. Without that copy
// the next save would destroy the only one, so the file then counts as
// unreadable.
void keepDamaged(const fs::path& file) {
    fs::path copy = file;
    copy.replace_extension("damaged");
    std::error_code error;
    fs::remove(copy, error);
    const fs::path temporary = copy.string() + ".saving";
    fs::remove(temporary, error);
    error.clear();
    // Copied whole, however long: the file's own bytes are never read in for it.
    if (fs::copy_file(SafeFile::realTarget(file), temporary, error) && !error) {
        fs::rename(temporary, copy, error);
        if (!error) {
            loadNotice = "The actions file was damaged or larger than the editor can save, so your actions "
                         "start afresh; the old file is kept as " +
                         quoted(copy) + ".";
            return;
        }
    }
    fs::remove(temporary, error);
    tellUnreadable(file, "is damaged or larger than the editor can save and no copy of it could be kept");
}

// The parse of a short file may take this much besides its multiple of the length.
constexpr int64_t treeSlack = int64_t(1) << 20;

// Writes items as JSON::write lays out an array or object of them at level:
// one to a line, indented two blanks a level. False, with the rest left
// unwritten, as soon as an item is.
bool writeList(std::string& out, int level, bool isObject, size_t count, const std::function<bool(size_t)>& item) {
    if (count == 0) {
        out += isObject ? "{}" : "[]";
        return true;
    }
    out += isObject ? "{\n" : "[\n";
    for (size_t i = 0; i < count; ++i) {
        out.append(size_t(level) * 2 + 2, ' ');
        if (!item(i)) return false;
        out += i + 1 < count ? ",\n" : "\n";
    }
    out.append(size_t(level) * 2, ' ');
    out += isObject ? '}' : ']';
    return true;
}

// An object of members in their order, each value written by its part.
using Part = std::function<bool()>;
bool writeObject(std::string& out, int level, const std::vector<std::pair<std::string_view, Part>>& members) {
    return writeList(out, level, true, members.size(), [&](size_t i) {
        JSON::quote(members[i].first, out);
        out += ": ";
        return members[i].second();
    });
}

template <typename T> std::vector<const T*> present(const std::vector<std::shared_ptr<T>>& list) {
    std::vector<const T*> out;
    for (const std::shared_ptr<T>& item : list)
        if (item) out.push_back(item.get());
    return out;
}

// The file's text for the tree, the same as the text of its whole JSON tree,
// written a step at a time so that no such tree is built; with text null only
// its length is counted. None when it would pass maxFileBytes (it would read
// as damaged next time) or a step's params would not read back.
std::optional<int64_t> written(const std::vector<ActionSetPtr>& sets, std::string* text) {
    std::string counted;
    std::string& out = text ? *text : counted;
    int64_t before = 0;
    // Whether what is written so far still fits; a count keeps no text.
    auto fits = [&] {
        if (!text) {
            before += int64_t(counted.size());
            counted.clear();
        }
        return before + int64_t(out.size()) <= ActionStore::maxFileBytes;
    };
    const auto flag = [&out](bool value) {
        out += value ? "true" : "false";
        return true;
    };
    const std::vector<const ActionSet*> setList = present(sets);
    const bool whole = writeList(out, 0, false, setList.size(), [&](size_t s) {
        const ActionSet& set = *setList[s];
        return writeObject(out, 1, {
            {"Name", [&] { JSON::quote(set.name, out); return fits(); }},
            {"Open", [&] { return flag(set.open); }},
            {"Actions", [&] {
                const std::vector<const PictureAction*> actions = present(set.actions);
                return writeList(out, 2, false, actions.size(), [&](size_t a) {
                    const PictureAction& action = *actions[a];
                    return writeObject(out, 3, {
                        {"Name", [&] { JSON::quote(action.name, out); return fits(); }},
                        {"Open", [&] { return flag(action.open); }},
                        {"Steps", [&] {
                            const std::vector<const ActionStep*> steps = present(action.steps);
                            return writeList(out, 4, false, steps.size(), [&](size_t k) {
                                if (!writableParams(steps[k]->params)) return false;
                                steps[k]->json().write(out, 5);
                                return fits();
                            });
                        }},
                    });
                });
            }},
        });
    });
    if (!whole) return std::nullopt;
    out += "\n";
    if (!fits()) return std::nullopt;
    return before + int64_t(out.size());
}

// The steps of the file's tree, counted as the reader takes them.
int64_t stepsIn(const JSON::Array& list) {
    int64_t count = 0;
    for (const JSON& setObject : list) {
        if (setObject.kind() != JSON::Kind::object) continue;
        if (const JSON::Array* actions = JRead::array(member(&setObject, "Actions")))
            for (const JSON& actionObject : *actions) {
                if (actionObject.kind() != JSON::Kind::object) continue;
                if (const JSON::Array* steps = JRead::array(member(&actionObject, "Steps")))
                    for (const JSON& stepObject : *steps) count += stepObject.kind() == JSON::Kind::object ? 1 : 0;
            }
    }
    return count;
}

// The fewest bytes a step writes: every member at its shortest.
int64_t shortestStepBytes() {
    static const int64_t bytes = [] {
        ActionStep step;
        step.kind.clear();
        step.params = JSON::object({});
        step.on = true;
        step.dialog = true;
        std::string text;
        step.json().write(text, 5);
        return int64_t(text.size());
    }();
    return bytes;
}

} // namespace

// The tree

JSON ActionStep::json() const {
    const bool object = params && params->kind() == JSON::Kind::object;
    return JSON::object({
        {"Kind", JSON::string(kind)},
        {"Title", JSON::string(title)},
        {"Command", JSON::string(command)},
        {"Params", object ? *params : JSON::null()},
        {"On", JSON::boolean(on)},
        {"Dialog", JSON::boolean(dialog)},
        {"HasDialog", JSON::boolean(kind != "menu")},
    });
}

std::shared_ptr<ActionStep> ActionStep::from(const JSON& object) {
    auto step = std::make_shared<ActionStep>();
    step->kind = textOf(&object, "Kind", "menu");
    step->title = textOf(&object, "Title", "");
    step->command = textOf(&object, "Command", "");
    if (const JSON* params = member(&object, "Params"); params && params->kind() == JSON::Kind::object)
        step->params = *params;
    step->on = flagOf(&object, "On", true);
    step->dialog = flagOf(&object, "Dialog", false);
    return step;
}

namespace {

std::string shownPath(const std::string& command) {
    std::string out;
    for (char c : command) {
        if (c == '/') out += " > ";
        else out += c;
    }
    return out;
}

} // namespace

std::string ActionStep::detail() const { return kind == "menu" && !params ? shownPath(command) : std::string(); }

std::string ActionStep::say(double value) {
    std::string text = fixedDecimals(value, 2);
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) text.pop_back();
    return text == "-0" ? "0" : text;
}

std::shared_ptr<ActionStep> ActionStep::clone() const {
    auto step = std::make_shared<ActionStep>(*this);
    step->params = ActionStore::deepCopy(params);
    return step;
}

std::shared_ptr<ActionStep> ActionStep::make(std::string kind, std::string title, std::string command,
                                             std::optional<JSON> params) {
    auto step = std::make_shared<ActionStep>();
    step->kind = std::move(kind);
    step->title = std::move(title);
    step->command = std::move(command);
    step->params = std::move(params);
    return step;
}

// The actions file

namespace ActionStore {

bool unreadable = false;
std::optional<fs::path> testPath;
std::function<void()> retryWait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };

fs::path fileURL() {
    if (testPath) return *testPath;
    return fs::path(PictureRelease::supportFolder()) / "actions.json";
}

std::vector<ActionSetPtr> load() {
    unreadable = false;
    loadNotice.reset();
    saveNotice.reset();
    const fs::path file = fileURL();
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // A link to no file counts as none: the first save makes the file it names.
    if (status.type() == fs::file_type::not_found) return defaultSets();
    // Too long to be an actions file: reading it again would not help.
    if (const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(file, error) : 0;
        !error && size > std::uintmax_t(maxFileBytes)) {
        keepDamaged(file);
        return defaultSets();
    }
    std::optional<std::string> bytes;
    for (int attempt = 0; attempt < 3 && !bytes; ++attempt) {
        bytes = readFile(file);
        if (!bytes && retryWait) retryWait();
    }
    if (!bytes) {
        tellUnreadable(file, "could not be read");
        return defaultSets();
    }
    std::optional<std::vector<ActionSetPtr>> read = sets(*bytes);
    if (!read) {
        keepDamaged(file);
        return defaultSets();
    }
    return read->empty() ? defaultSets() : std::move(*read);
}

void save(const std::vector<ActionSetPtr>& sets) {
    if (unreadable) return;
    const std::optional<std::string> bytes = data(sets);
    if (!bytes) {
        saveNotice = "Your actions can no longer be saved: the actions file cannot hold them as they now are. "
                     "Delete the steps added last to save them again.";
        return;
    }
    const fs::path file = fileURL();
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    // The writer removes its temporary file on failure; the old file stays whole.
    if (writeFile(file, *bytes)) saveNotice.reset();
    else saveNotice = "Your actions could not be saved in " + quoted(file) + "; the file there is as it was.";
}

std::optional<std::string> notice() {
    if (loadNotice && saveNotice) return *loadNotice + " " + *saveNotice;
    return loadNotice ? loadNotice : saveNotice;
}

Notices notices() { return {loadNotice, saveNotice}; }

void setNotices(const Notices& kept) {
    loadNotice = kept.load;
    saveNotice = kept.save;
}

std::optional<std::vector<ActionSetPtr>> sets(std::string_view data) {
    if (int64_t(data.size()) > maxFileBytes) return std::nullopt;
    JSON::Limits limits;
    // What the tree of a file this long may take in memory, with room to
    // spare: the files written here take less than half of it.
    limits.bytes = std::min(16 * maxFileBytes, 16 * int64_t(data.size()) + treeSlack);
    const std::optional<JSON> root = JSON::parse(data, limits);
    const JSON::Array* list = root ? JRead::array(&*root) : nullptr;
    if (!list) return std::nullopt;
    // Steps written back take far more than "{}": what would not fit the
    // file is refused before any step is made.
    if (stepsIn(*list) > maxFileBytes / shortestStepBytes()) return std::nullopt;
    std::vector<ActionSetPtr> out;
    for (const JSON& setObject : *list) {
        if (setObject.kind() != JSON::Kind::object) continue;
        auto set = std::make_shared<ActionSet>();
        set->name = textOf(&setObject, "Name", "Actions");
        set->open = flagOf(&setObject, "Open", true);
        if (const JSON::Array* actions = JRead::array(member(&setObject, "Actions")))
            for (const JSON& actionObject : *actions) {
                if (actionObject.kind() != JSON::Kind::object) continue;
                auto action = std::make_shared<PictureAction>();
                action->name = textOf(&actionObject, "Name", "Action");
                action->open = flagOf(&actionObject, "Open", false);
                if (const JSON::Array* steps = JRead::array(member(&actionObject, "Steps")))
                    for (const JSON& stepObject : *steps)
                        if (stepObject.kind() == JSON::Kind::object) action->steps.push_back(ActionStep::from(stepObject));
                set->actions.push_back(std::move(action));
            }
        out.push_back(std::move(set));
    }
    // What could not be written back would be lost at the first save.
    if (!written(out, nullptr)) return std::nullopt;
    return out;
}

std::optional<std::string> data(const std::vector<ActionSetPtr>& sets) {
    std::string text;
    if (!written(sets, &text)) return std::nullopt;
    return text;
}

std::optional<JSON> deepCopy(const std::optional<JSON>& params) {
    if (!params || params->kind() != JSON::Kind::object || !writableParams(params)) return std::nullopt;
    std::optional<JSON> copy = JSON::parse(params->text());
    if (!copy || copy->kind() != JSON::Kind::object) return std::nullopt;
    return copy;
}

} // namespace ActionStore

} // namespace vintor
