#pragma once

// The picture clipboard shared by every window: the last bitmap this program
// copied, with the document position of its top-left pixel, and the system
// clipboard that other programs read it from. Main thread only.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"

#include <QMimeData>

#include <cstdint>
#include <memory>
#include <optional>

namespace vintor {

// The data object a copy puts on the system clipboard: it promises PNG and
// TIFF and encodes only when another program asks for one of them.
class ClipProvider : public QMimeData {
public:
    explicit ClipProvider(std::shared_ptr<const Bitmap32> bitmap);
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    const std::shared_ptr<const Bitmap32> bmp;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    mutable QByteArray png, tiff;
};

namespace PictureClipboard {

struct Picture {
    std::shared_ptr<const Bitmap32> bitmap;
    int64_t x = 0;
    int64_t y = 0;
    // This program's own copy, still the clipboard's.
    bool mine = false;
};

// Keeps the bitmap with the rectangle's position and offers it to other
// programs; in self-check mode the system clipboard is left alone.
void putOnClipboard(std::shared_ptr<const Bitmap32> bitmap, const RectI& rect);
// Our own copy while nobody has replaced it (at its position, without
// encoding), else another program's picture at (0, 0); none when there is
// no picture or it cannot be read.
std::optional<Picture> clipboardPicture();
// Our own last copy as kept, whoever holds the system clipboard now, and
// putting one back (or none) without touching the system clipboard: the
// self-checks keep the user's copy across their own.
std::optional<Picture> heldCopy();
void setHeldCopy(const std::optional<Picture>& picture);
// PNG, or TIFF, bytes of the bitmap as other programs get them; empty when
// encoding fails.
QByteArray encoded(const Bitmap32& bitmap, bool asTiff);

} // namespace PictureClipboard

} // namespace vintor
