// The picture clipboard on QClipboard. X11 keeps no change count, so our own
// copy is recognised by our data object still being the clipboard's.

#include "VintorPicture/Window/PictureClipboard.hpp"

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QImage>

#include <cstring>
#include <exception>

namespace vintor {

namespace {

constexpr const char* pngMime = "image/png";
constexpr const char* tiffMime = "image/tiff";

struct Kept {
    std::shared_ptr<const Bitmap32> bitmap;
    int64_t x = 0, y = 0;
};

// The last copy, and the data object that offers it (owned by the clipboard;
// only compared, never read, once replaced).
std::optional<Kept> clip;
const QMimeData* clipProvider = nullptr;

// Our copy when the system clipboard still holds it.
const ClipProvider* ownCopy() {
    QClipboard* board = QGuiApplication::clipboard();
    const QMimeData* now = board ? board->mimeData() : nullptr;
    return now && now == clipProvider ? dynamic_cast<const ClipProvider*>(now) : nullptr;
}

std::optional<PictureClipboard::Picture> decoded(const QByteArray& bytes) {
    try {
        DecodedPicture picture = ImageFiles::decode(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                    size_t(bytes.size()), "The picture");
        if (!picture.bitmap) return std::nullopt;
        return PictureClipboard::Picture{std::move(picture.bitmap), 0, 0, false};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A picture the clipboard holds only as an image of the toolkit.
std::optional<PictureClipboard::Picture> fromImage(const QImage& image) {
    if (image.isNull() || int64_t(image.width()) * image.height() > ImageFiles::maxPixels) return std::nullopt;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    try {
        auto bitmap = std::make_shared<Bitmap32>(argb.width(), argb.height());
        for (int64_t y = 0; y < bitmap->h; ++y)
            std::memcpy(bitmap->row(y), argb.constScanLine(int(y)), size_t(bitmap->w) * 4);
        return PictureClipboard::Picture{std::move(bitmap), 0, 0, false};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

ClipProvider::ClipProvider(std::shared_ptr<const Bitmap32> bitmap) : bmp(std::move(bitmap)) {}

QStringList ClipProvider::formats() const { return {pngMime, tiffMime}; }

bool ClipProvider::hasFormat(const QString& mimeType) const { return mimeType == pngMime || mimeType == tiffMime; }

QVariant ClipProvider::retrieveData(const QString& mimeType, QMetaType) const {
    if (!hasFormat(mimeType)) return {};
    const bool asTiff = mimeType == tiffMime;
    QByteArray& cache = asTiff ? tiff : png;
    // Asked for again by every program that pastes: encoded once.
    if (cache.isEmpty()) cache = PictureClipboard::encoded(*bmp, asTiff);
    if (cache.isEmpty()) return {};
    return cache;
}

QByteArray PictureClipboard::encoded(const Bitmap32& bitmap, bool asTiff) {
    try {
        const std::vector<uint8_t> bytes = ImageFiles::encode(
            bitmap, std::string(asTiff ? FileTypes::tiff : FileTypes::png), 72, 90, 0xFFFFFFFFu, nullptr);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    } catch (const std::exception&) {
        return {};
    }
}

void PictureClipboard::putOnClipboard(std::shared_ptr<const Bitmap32> bitmap, const RectI& rect) {
    clip = Kept{bitmap, rect.x, rect.y};
    if (SelfCheck::active()) return;
    QClipboard* board = QGuiApplication::clipboard();
    if (!board) return;
    auto* provider = new ClipProvider(std::move(bitmap));
    clipProvider = provider;
    board->setMimeData(provider);
    // X11 loses a program's clipboard when it quits: the PNG is made ready so a
    // clipboard manager can keep it.
    static const bool atQuit = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        if (const ClipProvider* ours = ownCopy()) ours->data(pngMime);
    });
    (void)atQuit;
}

std::optional<PictureClipboard::Picture> PictureClipboard::heldCopy() {
    if (!clip) return std::nullopt;
    return Picture{clip->bitmap, clip->x, clip->y, true};
}

void PictureClipboard::setHeldCopy(const std::optional<Picture>& picture) {
    if (picture && picture->bitmap)
        clip = Kept{picture->bitmap, picture->x, picture->y};
    else
        clip.reset();
}

std::optional<PictureClipboard::Picture> PictureClipboard::clipboardPicture() {
    if (SelfCheck::active()) {
        if (!clip) return std::nullopt;
        return Picture{clip->bitmap, clip->x, clip->y, true};
    }
    if (clip && ownCopy()) return Picture{clip->bitmap, clip->x, clip->y, true};
    QClipboard* board = QGuiApplication::clipboard();
    const QMimeData* now = board ? board->mimeData() : nullptr;
    if (!now) return std::nullopt;
    if (now->hasFormat(pngMime)) {
        const QByteArray bytes = now->data(pngMime);
        if (!bytes.isEmpty()) return decoded(bytes);
    }
    if (now->hasFormat(tiffMime)) {
        const QByteArray bytes = now->data(tiffMime);
        if (!bytes.isEmpty()) return decoded(bytes);
    }
    if (now->hasImage()) return fromImage(qvariant_cast<QImage>(now->imageData()));
    return std::nullopt;
}

} // namespace vintor
