#pragma once

// A 3D colour look-up table: n x n x n grid points each holding an output
// RGB colour, read from ".cube" text or from the compact binary form kept in
// native documents. Tables never change once made and are shared by reference.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

struct Lut3D {
    // The largest grid a file may give: 256^3 points of three floats is 192 MiB.
    static constexpr int64_t maxSize = 256;

    // Stores the fields as given: n >= 2 and exactly 3 n^3 values.
    Lut3D(std::string name, int64_t n, std::vector<float> data)
        : name(std::move(name)), n(n), data(std::move(data)) {}

    // Display name: the file's, the look's, or the one a document kept.
    std::string name;
    // Grid points a side.
    int64_t n;
    // 3 n^3 values in 0...1, red index fastest, then green, then blue: point
    // (r, g, b) starts at 3 (r + n (g + n b)).
    std::vector<float> data;

    // n as a signed 32-bit integer, then every value as a 32-bit float, all
    // little-endian. The name is not part of it.
    std::vector<uint8_t> toBytes() const;
    // The table of the given name from toBytes' form; none unless 2 <= n <= 256
    // and size is exactly 4 + 12 n^3. Values are clamped to 0...1, and those
    // that are not finite become 0.
    static std::shared_ptr<const Lut3D> fromBytes(const uint8_t* bytes, size_t size, std::string name);

    // One read of ".cube" text, fed line by line.
    struct CubeReader {
        // The grid size of the last size line.
        int64_t n = 0;
        // Input domain per channel (R, G, B).
        std::array<float, 3> mn{0, 0, 0};
        std::array<float, 3> mx{1, 1, 1};
        // Data values in file order.
        std::vector<float> values;
        // Set when a line made the text invalid.
        bool bad = false;

        // Consumes one line (without its line end); false stops the read.
        bool take(std::string_view line);
        // Ends the read (the values move into the table): the table, rescaled
        // from the domain and clamped to 0...1; none when the text was invalid
        // or the size and value count do not agree.
        std::shared_ptr<const Lut3D> finish(std::string name);
    };

    // The table ".cube" text describes, or none.
    static std::shared_ptr<const Lut3D> parseCube(std::string_view text, std::string name);
    // The table of a ".cube" file, read in 1 MiB chunks; none when the file
    // cannot be read, holds a line longer than 1 MiB or is not a valid table.
    static std::shared_ptr<const Lut3D> parseCubeFile(const std::filesystem::path& file, std::string name);
    // The ".cube" text of the table, numbers written the same in any locale.
    std::string toCube() const;

    // A table of n >= 2 points a side sampling fn at (r, g, b) = grid index /
    // (n - 1); its results are clamped to 0...1.
    static std::shared_ptr<const Lut3D> from(std::string name, int64_t n,
                                             const std::function<std::array<double, 3>(double, double, double)>& fn);

    // The pixel (0xAARRGGBB, straight alpha) mapped through the table by
    // trilinear interpolation; alpha kept. Safe from many threads. A table
    // whose n and value count disagree leaves pixels as they are.
    uint32_t apply(uint32_t pixel) const;
    // The same for a run of pixels in place, as a pixel function does it.
    void apply(uint32_t* pixels, int64_t count) const;

    // One built-in look: its name and how it is made.
    struct Look {
        std::string name;
        std::function<std::shared_ptr<const Lut3D>()> make;
    };
    // The nine built-in looks in menu order.
    static const std::vector<Look>& builtIn();
    // Built-in look i (clamped into 0...8), made once and shared.
    static std::shared_ptr<const Lut3D> look(int64_t i);
};

} // namespace vintor
