/*
 * Copies changed pictures in the background and brings back the copies that earlier runs left. On
 * the main thread, tick or copyAll finds a picture whose current history state is not the one last
 * written and gives it to write, which snapshots it and starts a job on the writer thread. The job
 * stores its outcome and queues complete, which settles the pacing and the written state back on
 * the main thread. One write is in flight at a time, tracked by writing, inFlight and flight,
 * which are set and cleared together. For earlier copies, offer gathers what left finds and passes
 * the answer to take.
 */
#include "VintorPicture/Shared/Files/Recovery.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/RecoveryWriter.hpp"
#include "VintorPicture/Shared/Settings/Clocks.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>

namespace vintor::Recovery {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Clock::time_point now() { return clocks().recoveryNow(); }
// Read straight from the steady clock during static initialisation; start sets it again through
// now().
Clock::time_point lastInput = Clock::now();
bool writing = false;
CopyPtr inFlight;
// Keyed by address, which a later picture can reuse, so an entry counts only while its document
// token has not expired.
std::map<const RecoveryDocument*, CopyPtr> copies;
QTimer* timer = nullptr;
std::optional<std::vector<RecoveryDocument*>> only;

Desktop& desktop() {
    static Desktop side;
    return side;
}

namespace {

constexpr auto idleBefore = 2s;
constexpr auto leastWait = 20s;
// A write of 2 s makes its picture wait 60 s; below about 0.67 s the 20 s minimum decides.
constexpr int waitPerWriteTime = 30;
// Also bounds the waits in useFolder and before the second start attempt in write.
constexpr auto quitWait = 5s;

// The write in progress.
struct Flight {
    // Checked by complete, so a queued completion that arrives after finishWriting has settled the
    // same write does nothing.
    uint64_t number = 0;
    CopyPtr copy;
    // The state as it was when the write began. It becomes the copy's written state, so edits made
    // during the write still leave the picture due for another copy.
    std::shared_ptr<const DocState> state;
    Clock::time_point started;
    std::function<void()> then;
    // 0 while running, then 1 written or 2 failed.
    std::shared_ptr<std::atomic<int>> outcome;
};
std::optional<Flight> flight;
uint64_t flights = 0;

std::optional<fs::path>& chosenFolder() {
    static std::optional<fs::path> where;
    return where;
}

// Jobs hold a reference of their own, so resetting this one does not release the run's lock under
// a write still going on.
std::shared_ptr<Run>& theRun() {
    static std::shared_ptr<Run> run;
    return run;
}

// Made at the first write; none while the folder cannot be made or locked.
std::shared_ptr<Run> runNow() {
    std::shared_ptr<Run>& run = theRun();
    // A failure leaves the pointer empty, so the next write tries again.
    if (!run) try {
            run = std::make_shared<Run>(folder());
        } catch (const std::exception&) {
        }
    return run;
}

// Never destroyed: a write still running at exit must not hold the exit up.
Writer& writer() {
    static Writer* one = new Writer;
    return *one;
}

class InputWatch : public QObject {
public:
    using QObject::QObject;
    // Only notes the time and lets the event go on to its receiver. Pointer movement without a
    // pressed button counts as input too.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            lastInput = now();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A set but empty list means no pictures at all, not the open ones.
std::vector<RecoveryDocument*> pictures() { return only ? *only : openPictures(); }

// Lets go of a copy: its files go now, or when its own running write ends.
void letGo(const CopyPtr& copy) {
    // The mark is for the copy in flight: its files cannot go yet, since the running write would
    // make them again, so complete sees the mark and deletes them afterwards.
    copy->gone = true;
    if (copy != inFlight) deleteCopy(*copy);
}

// Copies whose picture was freed without letting go.
void sweep() {
    for (auto it = copies.begin(); it != copies.end();) {
        if (it->second->document.expired()) {
            letGo(it->second);
            it = copies.erase(it);
        } else {
            ++it;
        }
    }
}

// A picture of the state alone, sharing its tiles, so the background never
// touches the live picture.
std::shared_ptr<Document> detached(const Document& live, const DocState& state) {
    // Layers, channels and the animation are cloned from the state, while the name, meta, kept
    // entries and nextId come from the live picture as it is now. Must run on the main thread,
    // before the live picture can change again.
    auto d = std::make_shared<Document>(state.width, state.height, state.dpi);
    d->name = live.name;
    d->layers.reserve(state.layers.size());
    for (const LayerPtr& layer : state.layers) d->layers.push_back(layer->clone());
    d->guides = state.guides;
    d->paths = state.paths;
    d->setWorkPath(state.workPath);
    // The paths are in place before an index into them is used; with 3 paths, an index of -1 or 3
    // is passed over.
    if (state.activePath >= 0 && state.activePath < int64_t(d->paths.size())) d->showPath(state.activePath);
    d->channels.reserve(state.channels.size());
    for (const AlphaChannelPtr& channel : state.channels) d->channels.push_back(channel->clone());
    d->active = d->find(state.activeId);
    // When the state's active id finds no layer, the last layer stands in; active stays null only
    // for a picture without layers.
    if (!d->active && !d->layers.empty()) d->active = d->layers.back();
    if (state.animation) d->animation = state.animation->clone();
    d->meta = live.meta;
    d->keptJSON = live.keptJSON;
    d->keptEntries = live.keptEntries;
    d->nextId = live.nextId;
    return d;
}

// Settles one write on the main thread, called by the job's queued call, by finishWriting, or by
// write when no job could be started.
void complete(uint64_t number) {
    if (!flight || flight->number != number) return;
    // Moved out and cleared before anything else, because then may start the next write, as
    // copyAll's does, and that fills flight again.
    Flight done = std::move(*flight);
    flight.reset();
    writing = false;
    inFlight = nullptr;
    if (!done.copy->gone && !done.copy->document.expired()) {
        const Clock::time_point t = now();
        // The wait runs from now, the end of the write, and is set after a failure too, so a
        // failing picture is not tried again at each tick. A write of 1 s gives 30 s, one of 0.1 s
        // gives 20 s. After a failure written keeps its old state, so the picture stays due.
        done.copy->nextAllowed = t + std::max<Clock::duration>(leastWait, waitPerWriteTime * (t - done.started));
        if (done.outcome->load() == 1) done.copy->written = done.state;
    } else {
        deleteCopy(*done.copy);
    }
    // Pictures freed during the write are found here; with inFlight cleared, their files can be
    // deleted at once.
    sweep();
    if (done.then) done.then();
}


} // namespace

std::vector<RecoveryDocument*> openPictures() {
    return desktop().pictureList ? desktop().pictureList() : std::vector<RecoveryDocument*>{};
}

bool appBusy() { return desktop().busyTest && desktop().busyTest(); }

fs::path folder() {
    std::optional<fs::path>& where = chosenFolder();
    if (!where) where = defaultFolder();
    return *where;
}

void useFolder(const fs::path& path) {
    // The running write gets a chance to settle while folder() still leads to its files. Dropping
    // the run afterwards makes the next write create and lock a new one in the new folder.
    if (writing) finishWriting(std::chrono::milliseconds(quitWait));
    chosenFolder() = path;
    theRun().reset();
}

// A repeated call tidies again but adds no second filter. Without an application object nothing is
// installed, and a later call can still do it.
void start() {
    static InputWatch* watch = nullptr;
    lastInput = now();
    tidy(folder());
    if (watch || !QCoreApplication::instance()) return;
    watch = new InputWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

void startTicking() {
    // A second call replaces the timer instead of adding another.
    delete timer;
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5000);
    QObject::connect(timer, &QTimer::timeout, [] { tick(false); });
    timer->start();
}

// The first due picture in the list gets the write and the others wait for later ticks. They get
// their turn because complete pushes the written picture's nextAllowed ahead.
bool tick(bool force) {
    if (writing) return false;
    sweep();
    const std::vector<RecoveryDocument*> list = pictures();
    // Copies no longer needed go whatever the user is doing.
    for (RecoveryDocument* picture : list)
        if (picture && picture->doc && picture->doc->history().current() && !picture->doc->history().modified())
            forget(picture);
    if (!force && (now() - lastInput < idleBefore || appBusy())) return false;
    for (RecoveryDocument* picture : list) {
        if (!picture || !picture->doc) continue;
        const History& history = picture->doc->history();
        const std::shared_ptr<const DocState> current = history.current();
        if (!current || !history.modified()) continue;
        const CopyPtr entry = copy(*picture);
        // States are compared by pointer: the same object means no change since the last copy. A
        // new entry has no written state and the clock's minimum as nextAllowed, so it is due at
        // once. Even a forced tick keeps to the wait.
        if (entry->written == current || now() < entry->nextAllowed) continue;
        write(*picture, entry, current, nullptr);
        return true;
    }
    return false;
}

// Works through the pictures by calling itself from the end of each write. It ignores nextAllowed,
// and skipping lets each picture be written at most once, so the chain ends even when writes fail.
void copyAll(std::set<const RecoveryDocument*> skipping, std::function<void()> then) {
    if (writing) {
        // A write started elsewhere is not interrupted; this looks again every 50 ms until it has
        // been settled.
        QTimer::singleShot(50, [skipping = std::move(skipping), then = std::move(then)] { copyAll(skipping, then); });
        return;
    }
    sweep();
    for (RecoveryDocument* picture : pictures()) {
        if (!picture || !picture->doc || skipping.contains(picture)) continue;
        const History& history = picture->doc->history();
        const std::shared_ptr<const DocState> current = history.current();
        if (!current) continue;
        if (!history.modified()) {
            forget(picture);
            continue;
        }
        const CopyPtr entry = copy(*picture);
        if (entry->written == current) continue;
        // Inserted before the lambda copies the set, so the next round passes this picture over.
        skipping.insert(picture);
        write(*picture, entry, current, [skipping, then] { copyAll(skipping, then); });
        return;
    }
    if (then) then();
}

CopyPtr copy(const RecoveryDocument& picture) {
    auto it = copies.find(&picture);
    // A freed picture's entry under the same address is not this picture's.
    if (it != copies.end() && it->second->document.expired()) {
        letGo(it->second);
        copies.erase(it);
        it = copies.end();
    }
    if (it != copies.end()) return it->second;
    // The id stays for the life of the entry, so each later write goes to the same two file names.
    auto made = std::make_shared<Copy>(freshId());
    made->document = picture.lifetime();
    copies.emplace(&picture, made);
    return made;
}

// Call only while writing is false, since flight and inFlight are overwritten here.
void write(const RecoveryDocument& picture, const CopyPtr& copy, const std::shared_ptr<const DocState>& state,
           std::function<void()> then) {
    std::shared_ptr<const Document> picture2 = detached(*picture.doc, *state);
    Note note;
    note.name = picture.recoveryName();
    // Whole seconds, the unit offerWords later passes to fromSecsSinceEpoch.
    note.when = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (const std::optional<fs::path> url = picture.recoveryURL()) {
        note.path = url->string();
        note.loss = PictureSaving::wouldLose(*picture.doc, url);
    }
    // May be null when the folder cannot be made or locked; the job then reports a failure and the
    // picture waits like after any other.
    const std::shared_ptr<Run> run = runNow();
    auto outcome = std::make_shared<std::atomic<int>>(0);
    writing = true;
    inFlight = copy;
    flight = Flight{++flights, copy, state, now(), std::move(then), outcome};
    const uint64_t number = flight->number;
    // The job owns or shares all it uses and takes only the id of the entry, so the live picture
    // and the entry are changed by the main thread alone.
    auto job = [run, picture2, note, id = copy->id, outcome, number] {
        bool written = false;
        try {
            if (run) {
                run->write(id, *picture2, note);
                written = true;
            }
        } catch (...) {
            // Silent: the picture is tried again after its wait.
        }
        // Stored before the completion is queued, so complete reads 1 or 2 and not 0.
        outcome->store(written ? 1 : 2);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [number] { complete(number); }, Qt::QueuedConnection);
    };
    // The last job may have handed over its completion a moment before the
    // thread let go of it.
    if (writer().start(job)) return;
    if (writer().waitFor(std::chrono::milliseconds(quitWait)) && writer().start(job)) return;
    // Neither attempt started the job, so the write is settled as failed here; otherwise writing
    // would stay true and then would never run.
    outcome->store(2);
    complete(number);
}

void forget(const RecoveryDocument* picture) {
    const auto it = copies.find(picture);
    if (it == copies.end()) return;
    // Held by value, because erasing the entry drops the map's reference while letGo still needs
    // the copy.
    const CopyPtr entry = it->second;
    copies.erase(it);
    letGo(entry);
}

// Missing files are no error here, since an entry may be let go of before its first write.
void deleteCopy(const Copy& copy) {
    std::error_code ignored;
    const fs::path where = folder();
    fs::remove(where / (copy.id + ".vinpic"), ignored);
    fs::remove(where / (copy.id + ".json"), ignored);
}

bool finishWriting(std::chrono::milliseconds limit) {
    if (!writing || !flight) return true;
    // On a timeout nothing is settled: the write stays in flight for its queued completion.
    if (!writer().waitFor(limit)) return false;
    // The thread let go of the job only after its outcome was stored.
    complete(flight->number);
    return true;
}

void waitForWriting() {
    if (!writing || !inFlight) return;
    finishWriting(std::chrono::milliseconds(quitWait));
}

// Bringing pictures back

std::vector<Found> left() {
    std::set<std::string> mine;
    for (const auto& entry : copies) mine.insert(entry.second->id + ".vinpic");
    // This run's copies that no picture holds any more count as left.
    const std::shared_ptr<Run>& run = theRun();
    // This process holds its own run's lock, which would hide that run's copies. Passing the id
    // lets them through, and the ones still in copies are taken out next.
    std::vector<Found> found = left(folder(), run ? run->id() : std::string());
    std::erase_if(found, [&](const Found& f) { return mine.contains(f.file.filename().string()); });
    return found;
}

// Expects at least one copy. With 11 found, the title asks about 11 pictures and the text lists 8
// names, then "and 3 more".
std::pair<std::string, std::string> offerWords(const std::vector<Found>& found) {
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    std::string list;
    const size_t shown = std::min<size_t>(found.size(), 8);
    for (size_t i = 0; i < shown; ++i) {
        if (i) list += '\n';
        list += "\u2022  " + found[i].name;
        if (const auto& when = found[i].when) {
            const QDateTime local = QDateTime::fromSecsSinceEpoch(when->time_since_epoch().count());
            list += "  (" + british.toString(local, "d MMM, HH:mm").toStdString() + ")";
        }
    }
    if (found.size() > 8) list += "\n\u2026 and " + std::to_string(found.size() - 8) + " more";
    std::string title = VintorFile::appName + " did not close properly last time. Bring back ";
    title += found.size() == 1 ? "\u201c" + found[0].name + "\u201d?" : std::to_string(found.size()) + " pictures?";
    const char* tail = found.size() == 1
                           ? "\n\nIt opens with its changes not yet saved, so you can save it where you like."
                           : "\n\nThey open with their changes not yet saved, so you can save them where you like.";
    return {title, list + tail};
}

// The given answer comes first, then one prepared under the question's title, then the desktop's
// question; without that, 2 leaves the copies alone.
void offer(std::optional<int64_t> answer) {
    const std::vector<Found> found = left();
    if (found.empty()) return;
    if (answer) {
        take(*answer, found);
        return;
    }
    const auto [title, text] = offerWords(found);
    if (const std::optional<int64_t> prepared = UIAnswers::take(title)) {
        take(*prepared, found);
        return;
    }
    take(desktop().ask ? desktop().ask(title, text) : 2, found);
}

void take(int64_t answer, const std::vector<Found>& found) {
    if (answer == 1) {
        for (const Found& f : found) discard(f);
        return;
    }
    // Without a window to open them in, the copies wait for a start that has one.
    if (answer != 0 || !desktop().reopen) return;
    for (const Found& f : found) {
        std::shared_ptr<Document> picture;
        std::string failure;
        // Each copy is tried on its own, so one that fails does not keep the rest from opening.
        try {
            picture = load(f);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "the copy could not be read";
        }
        if (picture) {
            desktop().reopen(picture, f.name);
            // Loading and handing over come first, so an exception from either leaves the files in
            // place.
            discard(f);
            continue;
        }
        // An unreadable copy may still be saved by hand: it is set aside, never deleted.
        const std::optional<fs::path> kept = setAside(f);
        // When setting aside failed, the copy is still in the recovery folder, so the message
        // names that one.
        const std::string where = kept ? kept->string() : folder().string();
        if (desktop().tellNotBroughtBack)
            desktop().tellNotBroughtBack("\u201c" + f.name + "\u201d could not be brought back: " + failure,
                                         "Its copy is kept in \u201c" + where + "\u201d.");
    }
}

std::shared_ptr<Document> load(const Found& found) {
    std::shared_ptr<Document> picture = VintorFile::load(found.file);
    picture->name = found.name;
    if (found.path) {
        const fs::path url(*found.path);
        std::string extension = url.extension().string();
        // Drops the dot: "/a/Cat.PSD" gives ".PSD", then "PSD", then "psd". A path with another
        // ending, such as .jpg, is not taken over.
        if (!extension.empty()) extension.erase(0, 1);
        extension = asciiLower(extension);
        if (VintorFile::isOwn(extension) || extension == "psd" || extension == "psb") {
            picture->fileURL = url;
            if (found.loss) {
                auto source = std::make_shared<PictureSource>();
                source->kind = PictureSource::kindOf(url);
                source->note = found.loss;
                picture->source = source;
            }
        }
    }
    History& history = picture->history();
    history.reset("Recovered");
    // Cleared after the reset, so no saved state remains whatever the reset left there.
    history.saved = nullptr;
    return picture;
}

std::optional<fs::path> setAside(const Found& found) {
    const fs::path aside = found.file.parent_path() / notBroughtBackFolder;
    std::error_code error;
    fs::create_directories(aside, error);
    if (error) return std::nullopt;
    // The copy moves first, as its move decides the result. The scan in left does not enter
    // subfolders, so it is not offered again; a note that fails to follow is removed by that scan
    // as one without a copy.
    fs::rename(found.file, aside / found.file.filename(), error);
    if (error) return std::nullopt;
    std::error_code ignored;
    fs::rename(found.note, aside / found.note.filename(), ignored);
    return aside;
}

} // namespace vintor::Recovery
