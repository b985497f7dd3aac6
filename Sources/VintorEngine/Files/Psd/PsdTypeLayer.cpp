#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <exception>

namespace vintor {

namespace {

const char* const psdTypeWarpNote = "This text is warped in Photoshop; edited here, it is set straight.";

// The warp part after the text descriptor gives a style other than none. Damage
// there costs only the note.
bool psdTypeWarped(PsdReader& r) {
    try {
        if (r.remaining() < 7 || r.u16() != 1 || r.remaining() < 4 || r.u32() != 16) return false;
        const std::optional<std::string> style = Psd::readDesc(r, 0)->str("warpStyle");
        return style && *style != "warpNone";
    } catch (...) {
        if (!PsdFail::soft(std::current_exception())) throw;
        return false;
    }
}

} // namespace

std::shared_ptr<TextSpec> PsdLoader::text(const std::vector<uint8_t>& bytes, const std::string& name,
                                          std::vector<std::string>& editNotes) {
    PsdReader b(bytes.data(), int64_t(bytes.size()), nullptr);
    if (b.u16() != 1) return nullptr;
    std::vector<double> transform(6);
    for (double& v : transform) v = b.f64();
    if (b.u16() != 50) return nullptr;
    if (b.u32() != 16) return nullptr;
    const std::shared_ptr<PsdDesc> d = Psd::readDesc(b, 0);

    const PsdValue* engine = d->item("EngineData");
    std::vector<std::string> local;
    std::shared_ptr<TextSpec> spec = PsdText::read(transform, d->str("Txt ").value_or(""),
                                                   engine ? engine->bytes() : nullptr, name, local);
    if (!spec) return nullptr;
    // Vertical type stays vertical here, so it needs no note; the layer's own
    // orientation stands when the engine data does not say so.
    if (d->str("Ornt") == "Vrtc") spec->vertical = true;
    if (psdTypeWarped(b)) local.emplace_back(psdTypeWarpNote);

    for (const std::string& note : local) {
        if (std::find(editNotes.begin(), editNotes.end(), note) == editNotes.end()) editNotes.push_back(note);
        notes.push_back("Text layer '" + name + "': " + note);
    }
    return spec;
}

} // namespace vintor
