#pragma once

// The files the final audit's check opens, exports and saves, made by the run
// itself through the project's own writers: a broken picture, a camera JPEG
// lying on its side, a scanned TIFF with its artist, a PNG with its text, a
// two-page TIFF and a 16-bit PNG. Each maker gives the file's bytes, or none
// when a writer fails; the check that opens the file judges what is missing.

#include "VintorEngine/Core/Bitmap.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vintor::AuditFiles {

using Bytes = std::vector<uint8_t>;

// Every flat fixture but the 16-bit one shows this picture: 300 x 200 in one colour.
inline constexpr int64_t cameraWidth = 300;
inline constexpr int64_t cameraHeight = 200;
inline constexpr uint32_t cameraColour = 0xFF806040;
Bitmap32 cameraPicture();

// What the files carry, by the keys ImageMetadata reads.
inline constexpr const char* dateTakenKey = "Exif.Photo.DateTimeOriginal";
inline constexpr const char* makeKey = "Exif.Image.Make";
inline constexpr const char* orientationKey = "Exif.Image.Orientation";
inline constexpr const char* artistKey = "Exif.Image.Artist";
inline constexpr const char* dateTaken = "2026:11:20 10:30:00";
inline constexpr const char* make = "Vintor Camera";
inline constexpr const char* artist = "Vintor Scanner";
inline constexpr const char* note = "A note kept in the PNG";

// "Broken.png": five bytes that are no picture.
Bytes broken();
// "Camera.jpg": the camera picture stored 300 x 200 with orientation 6 (to be
// turned a quarter clockwise), its date taken and its camera's make.
Bytes cameraJpeg();
// "Scan.tif": the camera picture with its artist.
Bytes scanTiff();
// "Notes.png": the camera picture with its text note (its Description).
Bytes notesPng();
// "Pages.tif": the camera picture twice, as two pages.
Bytes pagesTiff();
// "Deep.png": 40 x 30 at 16 bits a colour, all red 0.2, green 0.4, blue 0.6, opaque.
inline constexpr int64_t deepWidth = 40;
inline constexpr int64_t deepHeight = 30;
Bytes deepPng();

// Writes the bytes through the safe writer; false, and nothing said, when
// there are none or the writing fails.
bool write(const std::filesystem::path& file, const Bytes& bytes);
// A file's bytes; none when it cannot be read or is above 64 MB.
Bytes read(const std::filesystem::path& file);

// What a file's bytes say of themselves as stored.
struct Details {
    // The header could be read.
    bool readable = false;
    int64_t images = 0;
    int64_t width = 0; // as stored, before orientation
    int64_t height = 0;
    int bits = 0;
    // The stored orientation tag; none when the file has none.
    std::optional<int64_t> orientation;
};
Details details(const Bytes& bytes);
// One value by its ImageMetadata key, as stored; none when missing.
std::optional<std::string> text(const Bytes& bytes, const std::string& key);

} // namespace vintor::AuditFiles
