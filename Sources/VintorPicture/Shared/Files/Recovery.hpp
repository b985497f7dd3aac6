#pragma once

// Recovery copies of unsaved pictures, and bringing them back after a run that
// ended badly. A 5-second tick copies at most one changed picture, only after
// 2 seconds without input and while nothing is busy; each picture then waits
// max(20 s, 30 x the write's duration). The files live in the Recovery folder
// (RecoveryFiles); the writing runs on one idle-priority thread
// (RecoveryWriter). Main thread only.

#include "VintorPicture/Shared/Files/RecoveryDocument.hpp"
#include "VintorPicture/Shared/Files/RecoveryFiles.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QTimer;

namespace vintor {

class DocState;

namespace Recovery {

using Clock = std::chrono::steady_clock;

// The recovery state of one open picture.
struct Copy {
    explicit Copy(std::string id) : id(std::move(id)) {}
    // Names the copy's two files.
    const std::string id;
    // The history state the last successful copy holds.
    std::shared_ptr<const DocState> written;
    Clock::time_point nextAllowed = Clock::time_point::min();
    // Let go of while its own write may still run.
    bool gone = false;
    // Expires with the picture.
    std::weak_ptr<const void> document;
};
using CopyPtr = std::shared_ptr<Copy>;

// The time the pacing reads: clocks().recovery, which tests set.
Clock::time_point now();
// The moment of the last mouse, key or wheel input.
extern Clock::time_point lastInput;
extern bool writing;
extern CopyPtr inFlight;
// One entry per picture that needed a copy and has not let go of it.
extern std::map<const RecoveryDocument*, CopyPtr> copies;
extern QTimer* timer;
// When set, the pictures copied in place of the open ones.
extern std::optional<std::vector<RecoveryDocument*>> only;

// What the desktop side supplies; tests put their own in. Each member unset
// means no pictures, never busy, no reopening, no report, and the question
// answered 2, which leaves the copies for a later start.
struct Desktop {
    // The open pictures in the document controller's order.
    std::function<std::vector<RecoveryDocument*>()> pictureList;
    // Whether a drag, tool action, modal window or sheet is in progress.
    std::function<bool()> busyTest;
    // Opens a picture in a window of its own as unsaved.
    std::function<void(std::shared_ptr<Document> picture, const std::string& name)> reopen;
    // Reports a copy that could not be brought back.
    std::function<void(const std::string& message, const std::string& informative)> tellNotBroughtBack;
    // Asks the question and returns the chosen button's place.
    std::function<int64_t(const std::string& title, const std::string& text)> ask;
};
Desktop& desktop();
std::vector<RecoveryDocument*> openPictures();
bool appBusy();

// The Recovery folder, fixed at first use.
std::filesystem::path folder();
// Points this run at another folder (tests); only while nothing is written.
void useFolder(const std::filesystem::path& folder);

// Installs the input watch (never removed) and tidies what killed runs left.
void start();
// The repeating 5-second tick; outside the self-check mode.
void startTicking();
// One pacing step; true when it started a write. force skips only the
// idleness and busy tests.
bool tick(bool force);
// Copies at once every picture changed since its last copy, one after
// another, then calls then.
void copyAll(std::set<const RecoveryDocument*> skipping, std::function<void()> then);
// The picture's entry, made when missing.
CopyPtr copy(const RecoveryDocument& picture);
// Writes state as the picture's copy in the background; then runs on the
// main thread when the write has ended, whether it succeeded or not.
void write(const RecoveryDocument& picture, const CopyPtr& copy, const std::shared_ptr<const DocState>& state,
           std::function<void()> then);
// The picture no longer needs a copy.
void forget(const RecoveryDocument* picture);
// Removes the copy's two files, ignoring errors.
void deleteCopy(const Copy& copy);
// At quit: waits at most 5 s for a running write and tidies after it.
void waitForWriting();
// Waits at most limit for a running write and completes it at once; true
// when none is left running.
bool finishWriting(std::chrono::milliseconds limit);

// Bringing pictures back

inline const std::array<std::string, 3> offerButtons = {"Bring Back", "Delete", "Later"};
// Where copies that could not be read are kept.
inline constexpr const char* notBroughtBackFolder = "Not brought back";

// The copies earlier runs left, oldest first; none of this run's.
std::vector<Found> left();
// The question's title and text.
std::pair<std::string, std::string> offerWords(const std::vector<Found>& found);
// Gathers the copies and acts on all of them; without an answer it asks.
void offer(std::optional<int64_t> answer = std::nullopt);
// 0 brings back, 1 deletes, anything else leaves the copies for next time.
void take(int64_t answer, const std::vector<Found>& found);
// The copy as a picture ready to reopen; throws the reader's error.
std::shared_ptr<Document> load(const Found& found);
// Moves a copy that could not be read, with its note, into the "Not brought
// back" folder; the folder, or none when they could not be moved.
std::optional<std::filesystem::path> setAside(const Found& found);

} // namespace Recovery

} // namespace vintor
