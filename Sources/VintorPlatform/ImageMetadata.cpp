/*
 * Turns the metadata of a picture file into a Record, an in-memory set of EXIF, XMP, IPTC and
 * comment values, and puts such a record into another file's bytes. read() opens the bytes through
 * openBytes(), copies the values out and prunes them with keepForUprightSRGB(); withSize() and
 * withText() then work on copies, so a record already handed out does not change, and writeInto()
 * replaces the target file's values with the record's. Records come from makeRecord(), whose
 * deleter type is what of() recognises. exiv2 exceptions end here as a null, an empty optional or
 * a WriteError.
 */
#include "VintorPlatform/ImageMetadata.hpp"

#include <algorithm>
#include <climits>
#include <mutex>

// exiv2 0.27 still names std::auto_ptr in its interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

namespace vintor::ImageMetadata {

class Record {
public:
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    // The file's own comment: a PNG's Description text, a JPEG's comment.
    std::string comment;

    bool empty() const { return exif.empty() && xmp.empty() && iptc.empty() && comment.empty(); }
};

namespace {

// Records are made with this deleter, so that a type-erased pointer can be
// recognised as one of them.
struct Deleter {
    // The type itself is the mark: std::get_deleter finds it even after the pointer has become a
    // shared_ptr<const void>.
    void operator()(const Record* r) const { delete r; }
};

std::shared_ptr<Record> makeRecord() { return std::shared_ptr<Record>(new Record, Deleter()); }

// A null record gives an empty one. The copy goes through makeRecord(), so of() recognises it too.
std::shared_ptr<Record> copyOf(const Record* record) {
    auto r = makeRecord();
    if (record) {
        r->exif = record->exif;
        r->xmp = record->xmp;
        r->iptc = record->iptc;
        r->comment = record->comment;
    }
    return r;
}

// The XMP parser's set-up is not thread-safe, so it runs under call_once; threads arriving
// meanwhile wait until it is done.
void start() {
    static std::once_flag once;
    std::call_once(once, [] {
        // exiv2 prints its complaints about damaged files unless told not to.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        Exiv2::XmpParser::initialize();
    });
}

// Main-image fields that describe the stored pixels or their colours: the
// file written here describes its own.
bool describesStoredPixels(uint16_t tag) {
    static constexpr uint16_t tags[] = {
        0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x010A, 0x0111, 0x0115, 0x0116, 0x0117,
        0x0118, 0x0119, 0x011A, 0x011B, 0x011C, 0x0128, 0x012D, 0x013D, 0x013E, 0x013F, 0x0140, 0x0142,
        0x0143, 0x0144, 0x0145, 0x014A, 0x0150, 0x0152, 0x0153, 0x0201, 0x0202, 0x0211, 0x0212, 0x0214,
        0x8773,
    };
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// Thumbnails and further images belong to the old file's pictures.
bool belongsToOtherImages(const std::string& group) {
    if (group.rfind("Thumbnail", 0) == 0 || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0)
        return true;
    // "Image1" to "Image9" match. Plain "Image", the main picture, has five characters and fails
    // the length test, so its fields are judged one by one by describesStoredPixels().
    return group.size() == 6 && group.rfind("Image", 0) == 0 && group[5] >= '1' && group[5] <= '9';
}

void keepForUprightSRGB(Record& r) {
    // erase() returns the entry after the removed one, so the iterator is advanced by hand only
    // when the entry stays.
    for (auto it = r.exif.begin(); it != r.exif.end();) {
        const std::string group = it->groupName();
        if (belongsToOtherImages(group) || (group == "Image" && describesStoredPixels(it->tag())))
            it = r.exif.erase(it);
        else
            ++it;
    }
    // operator[] creates a missing entry, so without this test a file with no EXIF would gain a
    // block and its record would no longer count as empty.
    if (!r.exif.empty()) {
        r.exif["Exif.Image.Orientation"] = uint16_t(1);
        r.exif["Exif.Photo.ColorSpace"] = uint16_t(1);
    }
    // XMP values are corrected where they exist and are not added where they don't.
    for (const char* key : {"Xmp.tiff.Orientation", "Xmp.exif.ColorSpace"}) {
        auto it = r.xmp.findKey(Exiv2::XmpKey(key));
        if (it != r.xmp.end()) it->setValue("1");
    }
    for (const char* key : {"Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength", "Xmp.tiff.XResolution",
                            "Xmp.tiff.YResolution", "Xmp.tiff.ResolutionUnit", "Xmp.photoshop.ICCProfile"}) {
        auto it = r.xmp.findKey(Exiv2::XmpKey(key));
        if (it != r.xmp.end()) r.xmp.erase(it);
    }
}

// Only the still-picture kinds whose details a save carries; exiv2's video
// readers (a HEIF file's "ftyp" box sends it to QuickTime) can loop for
// minutes on a damaged file.
bool carriesDetails(int type) {
    return type == Exiv2::ImageType::jpeg || type == Exiv2::ImageType::png || type == Exiv2::ImageType::tiff ||
           type == Exiv2::ImageType::webp;
}

Exiv2::Image::AutoPtr openBytes(const uint8_t* data, size_t size) {
    // exiv2 takes the length as a long, so a larger size could not be passed on intact. The empty
    // pointer tells callers that the bytes are refused.
    if (!data || size == 0 || size > size_t(LONG_MAX)) return Exiv2::Image::AutoPtr();
    // The kind is judged from the bytes before open() is called, so a refused kind never reaches
    // its reader.
    if (!carriesDetails(Exiv2::ImageFactory::getType(data, long(size)))) return Exiv2::Image::AutoPtr();
    return Exiv2::ImageFactory::open(data, long(size));
}

// The key's prefix chooses the set to search. exiv2's key constructors throw on a malformed or
// unknown key, so callers must catch; an empty comment counts as absent.
std::optional<std::string> find(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp,
                                const Exiv2::IptcData& iptc, const std::string& comment, const std::string& key) {
    if (key == commentKey) {
        if (!comment.empty()) return comment;
    } else if (key.rfind("Exif.", 0) == 0) {
        auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it != exif.end()) return it->toString();
    } else if (key.rfind("Xmp.", 0) == 0) {
        auto it = xmp.findKey(Exiv2::XmpKey(key));
        if (it != xmp.end()) return it->toString();
    } else if (key.rfind("Iptc.", 0) == 0) {
        auto it = iptc.findKey(Exiv2::IptcKey(key));
        if (it != iptc.end()) return it->toString();
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<const Record> read(const uint8_t* data, size_t size) {
    try {
        start();
        auto image = openBytes(data, size);
        if (!image.get()) return nullptr;
        image->readMetadata();
        auto r = makeRecord();
        r->exif = image->exifData();
        r->xmp = image->xmpData();
        r->iptc = image->iptcData();
        r->comment = image->comment();
        keepForUprightSRGB(*r);
        // Tested after the pruning: a file whose EXIF held nothing but, say, thumbnail fields ends
        // up here with an empty record and gives null.
        if (r->empty()) return nullptr;
        return r;
    } catch (...) {
        return nullptr;
    }
}

const Record* of(const std::shared_ptr<const void>& held) {
    if (!held || !std::get_deleter<Deleter>(held)) return nullptr;
    // The cast holds because the deleter found above is attached in makeRecord() and nowhere else
    // here.
    return static_cast<const Record*>(held.get());
}

std::shared_ptr<const Record> withSize(const Record& record, int64_t width, int64_t height) {
    try {
        auto r = copyOf(&record);
        if (!r->exif.empty()) {
            // Out-of-range sizes are clamped to what the 32-bit field holds: -5 becomes 0 and
            // 5,000,000,000 becomes 4,294,967,295.
            r->exif["Exif.Photo.PixelXDimension"] = uint32_t(std::clamp<int64_t>(width, 0, UINT32_MAX));
            r->exif["Exif.Photo.PixelYDimension"] = uint32_t(std::clamp<int64_t>(height, 0, UINT32_MAX));
        }
        return r;
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<const Record> withText(const Record* record, const std::string& key, const std::string& text) {
    try {
        start();
        auto r = copyOf(record);
        // An unknown prefix returns null below, while a known prefix with a key or text that exiv2
        // rejects throws and ends as null in the handler.
        if (key == commentKey)
            r->comment = text;
        else if (key.rfind("Exif.", 0) == 0)
            r->exif[key] = text;
        else if (key.rfind("Xmp.", 0) == 0)
            r->xmp[key] = text;
        else if (key.rfind("Iptc.", 0) == 0)
            r->iptc[key] = text;
        else
            return nullptr;
        return r;
    } catch (...) {
        return nullptr;
    }
}

std::vector<uint8_t> writeInto(const std::vector<uint8_t>& file, const Record& record) {
    try {
        start();
        auto image = openBytes(file.data(), file.size());
        if (!image.get()) throw WriteError("the file's type takes no metadata");
        // Reading first loads what the file already holds. The three sets below replace their part
        // even when the record's is empty, but an empty record comment leaves the file's own
        // comment in place.
        image->readMetadata();
        image->setExifData(record.exif);
        image->setXmpData(record.xmp);
        image->setIptcData(record.iptc);
        // TIFF files hold no comment of their own.
        if (!record.comment.empty() && image->supportsMetadata(Exiv2::mdComment)) image->setComment(record.comment);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        // writeMetadata() changes the image's in-memory stream, not the vector passed in, so the
        // result is fetched from that stream.
        if (io.open() != 0) throw WriteError("the written file cannot be read back");
        const long size = io.size();
        std::vector<uint8_t> out(size_t(std::max<long>(size, 0)));
        io.seek(0, Exiv2::BasicIo::beg);
        const long got = out.empty() ? 0 : io.read(out.data(), long(out.size()));
        io.close();
        // A short read and an empty result both count as failure, so a caller never gets a
        // truncated file.
        if (got != size || out.empty()) throw WriteError("the written file cannot be read back");
        return out;
    } catch (const WriteError&) {
        // WriteError is a std::exception as well, so its handler has to come before the general
        // one to pass it on unchanged.
        throw;
    } catch (const std::exception& e) {
        throw WriteError(e.what());
    } catch (...) {
        throw WriteError("exiv2 failed");
    }
}

std::optional<std::string> value(const Record& record, const std::string& key) {
    try {
        return find(record.exif, record.xmp, record.iptc, record.comment, key);
    } catch (...) {
        return std::nullopt;
    }
}

// Skips keepForUprightSRGB(), so a file stored with orientation 6 answers "6" here, while a record
// from read() answers "1".
std::optional<std::string> valueIn(const uint8_t* data, size_t size, const std::string& key) {
    try {
        start();
        auto image = openBytes(data, size);
        if (!image.get()) return std::nullopt;
        image->readMetadata();
        return find(image->exifData(), image->xmpData(), image->iptcData(), image->comment(), key);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vintor::ImageMetadata

#pragma GCC diagnostic pop
