#pragma once

// The PSD and PSB writer.

#include <filesystem>
#include <string>
#include <vector>

namespace vintor {

class Bitmap32;
class Document;

class PsdSaver {
public:
    PsdSaver(const Document& doc, bool psb, bool writeEffects);

    const Document& doc;
    bool psb;
    bool writeEffects;
    // What the file could not keep, after writing.
    std::vector<std::string> warn;

    void write(const std::filesystem::path& file, const Bitmap32& flat);
};

} // namespace vintor
