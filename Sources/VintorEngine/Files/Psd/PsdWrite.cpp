#include "VintorEngine/Files/Psd/PsdWrite.hpp"

#include "VintorEngine/Files/Psd/Psd.hpp"

namespace vintor {

PsdSaver::PsdSaver(const Document& doc, bool psb, bool writeEffects) : doc(doc), psb(psb), writeEffects(writeEffects) {}

// No layered picture may be flattened into a Photoshop file, so until the
// writer exists every save is refused.
void PsdSaver::write(const std::filesystem::path&, const Bitmap32&) {
    throw PsdError("Photoshop files cannot be written yet.");
}

} // namespace vintor
