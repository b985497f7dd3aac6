#pragma once

// The save policy: whether a Save writes over the picture's file, asks for a
// new one or saves a copy; what writing over a flat file would lose; which
// types a picture may be saved in and which writer writes each; and the share
// of undo memory each open picture gets.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class Document;

namespace PictureSaving {

// The flat raster types, in the order the save panel lists them: PNG, JPEG,
// TIFF, HEIC, GIF, BMP.
const std::vector<std::string>& flatTypes();

// Bytes that replace a quarter of physical memory as the undo budget when set.
extern std::optional<int64_t> undoMemoryGiven;

// The lossy quality (1 to 100) of flat saves; 92 until the settings are connected.
extern std::function<int64_t()> jpegQuality;

// The answer for a Save.
struct Step {
    enum class Kind { save, copy, saveAs };
    Kind kind = Kind::save;
    // For copy: what writing over the file would lose, as a clause in lower case.
    std::string reason;

    bool operator==(const Step&) const = default;
};

// type: the document's type identifier; file: the document's file.
Step step(const Document& doc, const std::optional<std::string>& type, const std::optional<std::filesystem::path>& file);

// What writing over file would lose of the picture it was read from, or none.
std::optional<std::string> wouldLose(const Document& doc, const std::optional<std::filesystem::path>& file);

// The type identifier the file's extension stands for; the native type when none is known.
std::string typeIdentifier(const std::filesystem::path& file);

// The types the save panel offers for the picture, native first: those the
// file-type table offers for Save As that something writes now.
std::vector<std::string> writableTypes(const Document& doc);

// Writes the picture at target in the type through the writer the type (or a
// Photoshop name) needs; the warnings the writer gives. The target is replaced
// only by a finished file. quality: that of a flat save, the setting's when
// none (a batch gives its own). Throws the writer's error.
std::vector<std::string> write(const Document& doc, const std::filesystem::path& target, const std::string& type,
                               std::optional<int64_t> quality = std::nullopt);

// The notice after a layered picture was saved as a GIF copy named name.
std::string gifNotice(const Document& doc, const std::string& name);

// Whether saving as type writes only a GIF copy of a layered picture.
bool gifIsCopy(const Document& doc, const std::optional<std::string>& type);

// The undo memory of each of open pictures, never below 128 MiB.
int64_t historyLimit(int64_t open);

} // namespace PictureSaving

} // namespace vintor
