#include "VintorEngine/Files/Open/SmartDecode.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Svg/SvgRender.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <cstring>

namespace vintor {

// Defined here, where the readers are, so that the model never names them.
SmartSource::Decoder SmartSource::decoder = SmartObjects::decode;

namespace SmartObjects {

std::shared_ptr<Bitmap32> decode(const SmartSource& source) {
    const Bytes& data = source.data;
    if (data.size() < 8) return nullptr;
    try {
        if (source.fileType == "PDF ") return PdfPages::smart(source);
        if (source.fileType == "SVG ") return SvgReader::smart(source);
        if (std::memcmp(data.data(), "8BPS", 4) == 0) {
            // Its own sentences: this may run beside a file being opened.
            Psd::Said said;
            return Psd::load(data, said)->flatten();
        }
        return ImageFiles::decode(data, source.fileName).bitmap;
    } catch (...) {
        return nullptr;
    }
}

} // namespace SmartObjects

} // namespace vintor
