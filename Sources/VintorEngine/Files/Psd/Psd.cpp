#include "VintorEngine/Files/Psd/Psd.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdWrite.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPlatform/Memory.hpp"

namespace vintor::Psd {

const char* const profileKey = "psd.icc";
std::atomic<bool> writeEffects{true};

int64_t defaultAllowance() { return VintorFile::Budget::allowanceFor(platform::physicalMemory()); }

// Stand-ins until the reading body and the save driver land.
std::shared_ptr<Document> load(const uint8_t*, int64_t, std::shared_ptr<const void>, Said& said, int64_t) {
    said = {};
    throw PsdError("Photoshop files cannot be opened yet.");
}
std::shared_ptr<Document> load(const Bytes& data, Said& said, int64_t allowance) {
    return load(data.data(), int64_t(data.size()), nullptr, said, allowance);
}
std::shared_ptr<Document> load(const std::filesystem::path&, Said& said, int64_t allowance) {
    return load(nullptr, 0, nullptr, said, allowance);
}
std::shared_ptr<Document> load(const std::filesystem::path& file) {
    Said said;
    return load(file, said);
}
Said lastSaid() { return {}; }

void save(const Document& doc, const std::filesystem::path& file, std::vector<std::string>& warnings,
          const Saver& saver) {
    warnings.clear();
    saver(doc, false, writeEffects, file, Bitmap32(1, 1));
}
void save(const Document& doc, const std::filesystem::path& file, std::vector<std::string>& warnings) {
    save(doc, file, warnings, [](const Document& d, bool psb, bool effects, const std::filesystem::path& f,
                                 const Bitmap32& flat) {
        PsdSaver saver(d, psb, effects);
        saver.write(f, flat);
        return saver.warn;
    });
}
void save(const Document& doc, const std::filesystem::path& file) {
    std::vector<std::string> warnings;
    save(doc, file, warnings);
}

} // namespace vintor::Psd
