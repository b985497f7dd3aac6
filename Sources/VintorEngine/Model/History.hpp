#pragma once

// The snapshot undo history: each step is an unchangeable record of the
// document whose layer planes share tiles copy-on-write, so a step costs only
// the tiles written after it was taken.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

// One undo step. Never changed once made: restoring clones its contents again.
class DocState {
public:
    std::string title;
    int64_t width = 0;
    int64_t height = 0;
    double dpi = 72.0;
    std::vector<LayerPtr> layers;
    SelectionPtr selection;
    std::vector<Guide> guides;
    std::optional<PathData> workPath;
    std::vector<NamedPath> paths;
    int64_t activePath = -1;
    std::shared_ptr<Tiles> quickMask;
    // 0 when there was no active layer.
    int64_t activeId = 0;
    bool editMask = false;
    std::vector<AlphaChannelPtr> channels;
    std::shared_ptr<Animation> animation;
};

using DocStatePtr = std::shared_ptr<const DocState>;

class Snapshot {
public:
    Snapshot(std::string name, DocStatePtr state) : name(std::move(name)), state(std::move(state)) {}

    std::string name;
    const DocStatePtr state;
};

using SnapshotPtr = std::shared_ptr<Snapshot>;

class History {
public:
    // Made by Document::history; the document owns the history.
    explicit History(Document* doc);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    Document* const doc;
    // The most steps kept; 0 or less keeps one.
    int64_t maxSteps = 60;
    // Bytes; 0 or less means no budget.
    int64_t memoryLimit = 0;
    // The fewest steps trimming for memory leaves; 0 or less means one.
    int64_t minSteps = 4;
    // The state last saved to a file, compared by identity.
    DocStatePtr saved;
    std::vector<std::function<void()>> onChanged;

    // Reading

    const std::vector<DocStatePtr>& stateList() const { return states; }
    int64_t position() const { return pos; }
    const std::vector<SnapshotPtr>& snapshots() const { return snaps; }
    // -1 while the document stands at a step.
    int64_t shownSnapshot() const { return shown; }
    // Running estimate of the bytes the steps hold.
    int64_t estimate() const { return est; }

    DocStatePtr current() const;
    bool canUndo() const;
    bool canRedo() const;
    std::string undoTitle() const;
    std::string redoTitle() const;
    bool modified() const;

    // Recording

    void commit(const std::string& title);
    // Forgets the steps after the current one, as the next commit will: an edit sure to
    // be committed calls it first, so the memory those steps held serves the new one.
    void dropRedo();
    // Replaces the current step by a fresh record under the same title.
    void amend();
    // Forgets everything and records the document as its only, saved step.
    void reset(const std::string& title);
    void markSaved();
    // A new state of the document; the history is not changed.
    DocStatePtr capture(const std::string& title);
    // The same contents (by reference) under another title.
    static DocStatePtr titled(const DocStatePtr& state, const std::string& title);

    // Moving

    bool go(int64_t index);
    bool undo();
    bool redo();
    // Drops uncommitted changes but keeps the active layer and the shown path.
    void revert();
    // Deletes the current step and every later one.
    bool deleteStep();
    // Puts a state into the document and calls the document's callbacks.
    void restore(const DocStatePtr& state);

    // Snapshots

    SnapshotPtr takeSnapshot(const std::string& name);
    bool showSnapshot(int64_t index);
    void deleteSnapshot(int64_t index);
    void renameSnapshot(int64_t index, const std::string& name);

    // Limits and memory

    void applyLimits();
    void keepWithinMemory();
    // Drops the oldest steps until they fit 90% of the budget.
    void trimOldest(const DocStatePtr& keep);
    // All steps, each shared item counted once.
    int64_t bytes() const;
    // Each memory item of a state: its identity and size in bytes.
    static void each(const DocState& state, const std::function<void(const void*, int64_t)>& body);
    // Where two layer lists render differently; none when that cannot be told cheaply.
    static std::optional<RectI> difference(const std::vector<LayerPtr>& old, const std::vector<LayerPtr>& now);

private:
    void changed();
    void dropOldest();

    std::vector<DocStatePtr> states;
    int64_t pos = -1;
    std::vector<SnapshotPtr> snaps;
    int64_t shown = -1;
    int64_t est = 0;
};

} // namespace vintor
