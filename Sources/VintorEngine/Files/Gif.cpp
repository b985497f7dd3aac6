/*
 * Reads GIF files into full-canvas frames and writes frames or whole documents as GIF. Decoding
 * walks the file's blocks with a bounds-checked cursor, expands each image's LZW data and paints
 * it onto one canvas, which is copied for each frame; delay, transparent index and disposal
 * gathered before an image apply to that image alone. An animated file can become a document with
 * one layer a frame. Encoding asks for one frame at a time, reduces it to a palette, by exact
 * colours or by median cut, and packs the indices as LZW, into memory or piece by piece into a
 * file. Failures are thrown, except that animatedDocument answers them with null.
 */
#include "VintorEngine/Files/Gif.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace vintor {

namespace {

// Reading

[[noreturn]] void cannotRead(const char* sentence) {
    // Does not return, so code after a check that ends here may rely on what was checked.
    throw ImageFileError(ImageFileError::Case::cannotRead, sentence);
}

constexpr const char* cutShort = "This GIF file is cut short.";
constexpr const char* badSize = "This GIF's size cannot be right.";

// The reading position over the whole file.
struct Cursor {
    // Borrowed: the caller keeps the bytes alive while the cursor is in use.
    const uint8_t* data;
    size_t size;
    // Never moves past size, because each method checks or clamps before it advances.
    size_t pos = 0;

    bool atEnd() const { return pos >= size; }
    uint8_t u8() {
        if (pos >= size) cannotRead(cutShort);
        return data[pos++];
    }
    // Low byte first. The wide result lets callers multiply two sizes without overflow: 65,535 *
    // 65,535 does not fit in 32 bits.
    int64_t u16() {
        if (pos > size || size - pos < 2) cannotRead(cutShort);
        int64_t v = int64_t(data[pos]) | int64_t(data[pos + 1]) << 8;
        pos += 2;
        return v;
    }
    // Reserves n bytes and gives where they start.
    size_t need(int64_t n) {
        // Compares n with the bytes left instead of adding it to pos, so the sum cannot overflow.
        // A negative n is refused before the cast would turn it into a huge number.
        if (n < 0 || pos > size || uint64_t(n) > size - pos) cannotRead(cutShort);
        size_t start = pos;
        pos += size_t(n);
        return start;
    }
    // Skips sub-blocks up to a zero length; running out of data ends the file.
    void skipBlocks() {
        while (pos < size) {
            uint8_t length = data[pos++];
            if (length == 0) return;
            // Unlike need, this does not throw, so a file that ends inside a skipped extension
            // still gives the frames read before it.
            if (size - pos < length) {
                pos = size;
                return;
            }
            pos += length;
        }
    }
};

// count colours of RGB triples from start; the caller has checked that they are there.
std::vector<uint32_t> table(const uint8_t* data, size_t start, int64_t count) {
    std::vector<uint32_t> colours(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = data + start + size_t(i) * 3;
        // Stored as opaque ARGB: the bytes 255, 128, 0 become 0xFFFF8000.
        colours[size_t(i)] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
    }
    return colours;
}

// The palette of an image that has no colour table at all.
const std::vector<uint32_t>& grey() {
    static const std::vector<uint32_t> entries = [] {
        std::vector<uint32_t> v(256);
        for (uint32_t i = 0; i < 256; ++i) v[i] = 0xFF000000u | i << 16 | i << 8 | i;
        return v;
    }();
    return entries;
}

std::vector<uint32_t> colourTable(Cursor& in, uint8_t packed) {
    // The low three bits give the size: 0 means 2 colours in 6 bytes, 7 means 256 colours in 768
    // bytes.
    const int64_t count = int64_t(2) << (packed & 7);
    size_t start = in.need(3 * count);
    return table(in.data, start, count);
}

// The image rectangle clipped to the canvas; empty when it misses.
RectI clippedRect(int64_t left, int64_t top, int64_t w, int64_t h, const Bitmap32& canvas) {
    // Both edges are held to the canvas. On a canvas 100 wide, an image at 90 that is 20 wide
    // keeps 10 columns; one at 120 has both edges at 100, so its width is 0.
    const int64_t x0 = std::min(left, canvas.w), y0 = std::min(top, canvas.h);
    const int64_t x1 = std::min(left + w, canvas.w), y1 = std::min(top + h, canvas.h);
    return {x0, y0, std::max<int64_t>(x1 - x0, 0), std::max<int64_t>(y1 - y0, 0)};
}

// The caller must have made sure that 11 bytes are there; the names carry no terminator in the
// file.
bool isLoopingName(const uint8_t* p) {
    return std::memcmp(p, "NETSCAPE2.0", 11) == 0 || std::memcmp(p, "ANIMEXTS1.0", 11) == 0;
}

// Palettes

constexpr int64_t cacheKeys = 262'144;

// Keeps the top six bits of each channel, 18 bits in all, so keys run from 0 to 262,143 and fit
// cacheKeys exactly. The channels must lie in 0 to 255, or the key would point outside the cache.
int64_t cacheKey(int64_t r, int64_t g, int64_t b) { return (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2); }

// Finds the palette entry closest to a colour and remembers the answer for its cache cell. The
// palette is held by reference: it must outlive this object and stay unchanged, or remembered
// indices would go stale.
struct Nearest {
    const std::vector<uint32_t>& palette;
    // -1 marks a cell not looked up yet, which is why entries are wider than the byte an index
    // needs.
    std::vector<int16_t> cache = std::vector<int16_t>(cacheKeys, int16_t(-1));

    int64_t operator()(int64_t r, int64_t g, int64_t b) {
        // Colours that differ only in the lowest two bits of a channel share a slot, so the first
        // of them to be asked for decides for the others.
        int16_t& slot = cache[size_t(cacheKey(r, g, b))];
        if (slot >= 0) return slot;
        int64_t best = 0, bestDistance = INT64_MAX;
        for (size_t i = 0; i < palette.size(); ++i) {
            const uint32_t c = palette[i];
            const int64_t dr = r - int64_t(c >> 16 & 0xFF), dg = g - int64_t(c >> 8 & 0xFF), db = b - int64_t(c & 0xFF);
            // Weighted squares: green counts most and blue least. A difference of 10 costs 400 in
            // green, 300 in red and 200 in blue.
            const int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            // Strictly smaller, so the lowest index wins a tie.
            if (d < bestDistance) {
                bestDistance = d;
                best = int64_t(i);
            }
        }
        slot = int16_t(best);
        return best;
    }
};

// The colour histogram at H bits a channel, flat arrays by cell.
struct Histogram {
    int bits;
    // Besides the pixel count, each cell keeps the sums of the true channel values, so an average
    // colour loses nothing to the coarse cells.
    std::vector<int64_t> count, red, green, blue;

    Histogram(const Bitmap32& bitmap, int64_t see, int bits) : bits(bits) {
        // 5 bits a channel make 32,768 cells, 6 bits make 262,144.
        const size_t cells = size_t(1) << (3 * bits);
        count.assign(cells, 0);
        red.assign(cells, 0);
        green.assign(cells, 0);
        blue.assign(cells, 0);
        const int drop = 8 - bits;
        const int64_t n = bitmap.count();
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t p = bitmap.px[i];
            // Pixels below the alpha limit get the see-through slot later and must not pull
            // palette colours their way. A negative see counts all pixels.
            if (see >= 0 && int64_t(p >> 24) < see) continue;
            const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            // Red takes the high bits, blue the low ones. At 5 bits, (255, 128, 8) gives 31, 16
            // and 1, which is cell 32,257.
            const size_t cell = size_t(r >> drop) << (2 * bits) | size_t(g >> drop) << bits | size_t(b >> drop);
            ++count[cell];
            red[cell] += r;
            green[cell] += g;
            blue[cell] += b;
        }
    }

    std::vector<int32_t> occupied() const {
        std::vector<int32_t> cells;
        for (size_t i = 0; i < count.size(); ++i)
            if (count[i] > 0) cells.push_back(int32_t(i));
        return cells;
    }

    int64_t coordinate(int32_t cell, int channel) const {
        // Takes one channel back out of the cell number; channel 0 is red, 1 green, 2 blue.
        const int64_t mask = (int64_t(1) << bits) - 1;
        return int64_t(cell) >> ((2 - channel) * bits) & mask;
    }
};

// A group of occupied histogram cells that will end up as one palette colour.
struct Box {
    std::vector<int32_t> cells;
    int64_t n = 0;
    // Best score of the box and its channel; score 0 when it cannot be cut.
    double score = 0;
    int channel = 0;
};

// Brings count, score and channel in line with the cells; it has to run again whenever the cells
// change, as cut does for both halves.
void measure(Box& box, const Histogram& h) {
    box.n = 0;
    for (int32_t c : box.cells) box.n += h.count[size_t(c)];
    box.score = 0;
    box.channel = 0;
    if (box.cells.size() < 2) return;
    for (int channel = 0; channel < 3; ++channel) {
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (int32_t c : box.cells) {
            const int64_t v = h.coordinate(c, channel);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Spread times pixels, so a wide box with few pixels can lose to a narrower, busier one:
        // 30 steps * 100 pixels = 3,000 against 10 * 500 = 5,000.
        const double score = double(hi - lo) * double(box.n);
        if (score > box.score) {
            box.score = score;
            box.channel = channel;
        }
    }
}

// Cuts the box in two along its channel; gives the upper part.
Box cut(Box& box, const Histogram& h) {
    // Needs a score above 0, which means the cells differ along this channel; only then can both
    // halves come out non-empty.
    const int channel = box.channel;
    std::vector<int32_t>& cells = box.cells;
    // Equal coordinates are ordered by cell number, so the result does not depend on how the sort
    // treats ties.
    std::sort(cells.begin(), cells.end(), [&](int32_t a, int32_t b) {
        const int64_t ca = h.coordinate(a, channel), cb = h.coordinate(b, channel);
        return ca != cb ? ca < cb : a < b;
    });
    const size_t end = cells.size();
    size_t k = 0;
    int64_t running = 0;
    // Walks to the cell at which the running count reaches half of the box's pixels.
    for (; k < end; ++k) {
        running += h.count[size_t(cells[k])];
        if (running * 2 >= box.n) break;
    }
    // e is the first cell of the upper part and is moved past cells of equal coordinate, so that a
    // run is never split. With coordinates 1, 2, 2, 5 and 10 pixels each, half is reached at the
    // first 2, e starts at the second 2 and moves on to the 5.
    size_t e = std::min(k + 1, end - 1);
    auto same = [&](size_t i) { return h.coordinate(cells[i], channel) == h.coordinate(cells[i - 1], channel); };
    while (e < end && same(e)) ++e;
    if (e == end) {
        // The half fell in the last run of equal coordinates: that run goes alone.
        e = end - 1;
        while (e > 0 && same(e)) --e;
    }
    Box upper;
    // The upper cells are copied out before the resize drops them from the lower box.
    upper.cells.assign(cells.begin() + std::ptrdiff_t(e), cells.end());
    cells.resize(e);
    measure(box, h);
    measure(upper, h);
    return upper;
}

std::vector<uint32_t> medianCut(const Bitmap32& bitmap, int64_t see, int64_t max) {
    Histogram h(bitmap, see, 5);
    std::vector<int32_t> cells = h.occupied();
    // Too few occupied cells leave little to choose from, so finer cells are counted instead: for
    // 256 colours this happens below 512 cells.
    if (int64_t(cells.size()) < 2 * max) {
        h = Histogram(bitmap, see, 6);
        cells = h.occupied();
    }
    std::vector<Box> boxes(1);
    boxes[0].cells = std::move(cells);
    measure(boxes[0], h);
    // Each round cuts the box with the highest score and so adds one box. The palette can end up
    // shorter than max when no box can be cut any more.
    while (int64_t(boxes.size()) < max) {
        size_t chosen = boxes.size();
        double best = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].score > best) {
                best = boxes[i].score;
                chosen = i;
            }
        if (chosen == boxes.size()) break;
        // The lower part stays in the chosen box's place and the upper part goes to the end, so
        // palette order follows the order of the cuts.
        Box upper = cut(boxes[chosen], h);
        boxes.push_back(std::move(upper));
    }
    std::vector<uint32_t> palette;
    palette.reserve(boxes.size());
    for (const Box& box : boxes) {
        int64_t r = 0, g = 0, b = 0;
        for (int32_t c : box.cells) {
            r += h.red[size_t(c)];
            g += h.green[size_t(c)];
            b += h.blue[size_t(c)];
        }
        // The average is rounded by adding n / 2 first: a sum of 5 over 2 pixels gives (5 + 1) / 2
        // = 3. An empty box divides by 1 and gives black.
        const int64_t n = box.n > 0 ? box.n : 1;
        palette.push_back(0xFF000000u | uint32_t((r + n / 2) / n) << 16 | uint32_t((g + n / 2) / n) << 8 |
                          uint32_t((b + n / 2) / n));
    }
    return palette;
}

// Open addressing over the RGB word; enough slots that a full palette stays sparse.
struct ColourIndex {
    // quantise stores at most 256 colours, a quarter of the slots, so a search always meets either
    // its key or an empty slot and ends.
    static constexpr size_t slots = 1024;
    std::array<uint32_t, slots> keys{};
    std::array<uint8_t, slots> values{};

    // The slot of rgb: holding it, or empty (key 0).
    size_t find(uint32_t rgb) const {
        // The extra bit keeps black, whose RGB word is 0, apart from the 0 of an empty slot.
        const uint32_t key = rgb | 0x01000000u;
        // The top ten bits of the 32-bit product choose the first slot; collisions then move on
        // one slot at a time and wrap around.
        size_t i = size_t((rgb * 2654435761u) >> 22) & (slots - 1);
        while (keys[i] != 0 && keys[i] != key) i = (i + 1) & (slots - 1);
        return i;
    }
};

// Writing

[[noreturn]] void cannotWrite(const char* sentence) {
    throw ImageFileError(ImageFileError::Case::cannotWrite, sentence);
}

// Low byte first: 300 is written as 0x2C, 0x01. Higher bits are dropped, so callers pass values
// already limited to 65,535.
void u16(std::vector<uint8_t>& out, int64_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8 & 0xFF));
}

int64_t hundredths(double delay) {
    // Written as a negation so that NaN, for which every comparison fails, also gives 0.
    if (!(delay > 0) || !std::isfinite(delay)) return 0;
    // The file counts in hundredths of a second: 0.1 becomes 10, and the two-byte field caps the
    // delay at 655.35 seconds.
    return std::min<int64_t>(roundInt(delay * 100), 65'535);
}

// Codes packed least significant bit first into sub-blocks of at most 255 bytes.
struct CodeWriter {
    // Bytes wait in block until 255 are there, so a writer that is not finished with finish()
    // loses the last ones.
    std::vector<uint8_t>& out;
    std::array<uint8_t, 255> block{};
    size_t filled = 0;
    uint64_t buffer = 0;
    int bits = 0;

    void byte(uint8_t b) {
        block[filled++] = b;
        if (filled == block.size()) flush();
    }
    void flush() {
        // Writing an empty block would put down a zero length, which readers take as the end of
        // the image data.
        if (filled == 0) return;
        out.push_back(uint8_t(filled));
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(filled));
        filled = 0;
    }
    void code(uint32_t c, int size) {
        // New codes go above the bits still waiting. The 3-bit codes 4, 5 and 1 build 4 + 40 + 64
        // = 108 in nine bits: the byte 108 goes out and one bit stays behind.
        buffer |= uint64_t(c) << bits;
        bits += size;
        while (bits >= 8) {
            byte(uint8_t(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    }
    void finish() {
        // The last, partly filled byte goes out with zeros in its upper bits.
        if (bits > 0) byte(uint8_t(buffer & 0xFF));
        buffer = 0;
        bits = 0;
        flush();
        out.push_back(0);
    }
};

// Each index must be below 1 << minCodeSize; a larger one would read as the clear or end code.
// encodeFrames picks the size from the number of slots used, which ensures this.
void appendLzw(std::vector<uint8_t>& out, const uint8_t* indices, size_t count, int64_t minCodeSize) {
    const int m = int(std::clamp<int64_t>(minCodeSize, 1, 11));
    out.push_back(uint8_t(m));
    const uint32_t clear = 1u << m, end = clear + 1;
    // Codes below clear stand for single indices. With m = 8, clear is 256, end 257, the first
    // free code 258, and codes start 9 bits wide.
    uint32_t next = clear + 2;
    int size = m + 1;
    CodeWriter writer{out};
    writer.code(clear, size);
    if (count > 0) {
        // Indexed by prefix * 256 + index; a clear only moves to a new generation.
        constexpr size_t entries = size_t(1) << 20;
        // A prefix is below 4,096 and an index below 256, so a key stays below 2^20. An entry
        // counts only if its generation is the current one, which saves wiping a million entries
        // at each clear.
        std::vector<uint32_t> generation(entries, 0);
        std::vector<uint16_t> codes(entries, 0);
        // Starts at 1, so that the zeroed entries count as absent.
        uint32_t current = 1;
        uint32_t prefix = indices[0];
        for (size_t i = 1; i < count; ++i) {
            const uint32_t k = indices[i];
            const size_t key = size_t(prefix) << 8 | k;
            // The string seen so far plus k is already known, so nothing is written and the search
            // goes on with the longer string.
            if (generation[key] == current) {
                prefix = codes[key];
                continue;
            }
            writer.code(prefix, size);
            // All 4,096 codes are taken. The clear still goes out at the old width; after it, both
            // sides start again with short codes.
            if (next == 4096) {
                writer.code(clear, size);
                next = clear + 2;
                size = m + 1;
                ++current;
            } else {
                // The width grows only when the code being assigned no longer fits. With m = 8,
                // assigning 512 moves to 10 bits; the decoder runs one entry behind, has just
                // filled 511 and widens at the same point.
                if (next >= (1u << size)) ++size;
                generation[key] = current;
                codes[key] = uint16_t(next);
                ++next;
            }
            prefix = k;
        }
        // The loop writes a string only when the next index breaks it, so the last string is still
        // pending here.
        writer.code(prefix, size);
    }
    writer.code(end, size);
    writer.finish();
}

// The document's frame count as the GIF writers see it: its composite alone without an animation.
int64_t documentFrameCount(const Document& doc) {
    return doc.animation && !doc.animation->frames.empty() ? int64_t(doc.animation->frames.size()) : 1;
}

// One frame of the document as the GIF writers see it, rendered when asked.
Gif::Frame documentFrame(const Document& doc, int64_t i) {
    // i must be below documentFrameCount. A document without animation ignores it and gives its
    // composite with no delay.
    const int64_t w = doc.width(), h = doc.height();
    if (!doc.animation || doc.animation->frames.empty())
        return Gif::Frame(Compositor::render(doc.layers, RectI(0, 0, w, h)), 0.0);
    const Animation& animation = *doc.animation;
    // An empty frame pointer counts as a delay of 0.
    const double delay = animation.frames[size_t(i)] ? animation.frames[size_t(i)]->delay : 0;
    return Gif::Frame(animation.render(doc.layers, w, h, i), delay);
}

} // namespace

// Decoding

std::vector<int64_t> Gif::interlaced(int64_t height) {
    // Entry i is the image row that the i-th stored row belongs to. A height of 5 gives 0, 4, 2,
    // 1, 3; each row comes up exactly once.
    std::vector<int64_t> rows;
    if (height <= 0) return rows;
    rows.reserve(size_t(height));
    constexpr std::array<std::pair<int64_t, int64_t>, 4> passes{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
    for (auto [start, step] : passes)
        for (int64_t y = start; y < height; y += step) rows.push_back(y);
    return rows;
}

namespace {

// Fills out with the indices of the LZW data; false when the data or its end
// code came first, or a code could not be, leaving the rest 0.
bool unlzwInto(const uint8_t* data, size_t size, int64_t minCodeSize, std::vector<uint8_t>& out) {
    // decode asks for no indices when an image misses the canvas; that is no damage.
    if (out.empty()) return true;
    // The largest size, 11, starts with 12-bit codes, the widest the 4,096 entries allow for.
    if (minCodeSize < 1 || minCodeSize > 11) return false;
    const int m = int(minCodeSize);
    const uint32_t clear = 1u << m, end = clear + 1;
    uint32_t next = clear + 2;
    int codeSize = m + 1;

    // A string is stored as the code of its beginning plus its last byte. Following prefixes
    // therefore yields the bytes backwards, and the stack turns them round.
    std::vector<uint16_t> prefix(4096, 0);
    std::vector<uint8_t> suffix(4096, 0);
    std::vector<uint8_t> stack(4097, 0);
    for (uint32_t i = 0; i < clear; ++i) suffix[i] = uint8_t(i);

    const size_t total = out.size();
    size_t written = 0, pos = 0;
    uint32_t buffer = 0;
    int bits = 0;
    // -1 means that no code has come since the start or the last clear, so there is nothing to
    // extend yet.
    int64_t previous = -1;
    uint8_t first = 0;
    while (written < total) {
        while (bits < codeSize) {
            if (pos >= size) return false;
            buffer |= uint32_t(data[pos++]) << bits;
            bits += 8;
        }
        const uint32_t code = buffer & ((1u << codeSize) - 1);
        buffer >>= codeSize;
        bits -= codeSize;

        if (code == clear) {
            // Resetting next is enough to forget all strings: old entries cannot be reached before
            // they are overwritten, since codes above next are refused.
            codeSize = m + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return false;
        if (previous < 0) {
            // After a clear no strings exist, so only a single index can follow.
            if (code >= clear) return false;
            out[written++] = uint8_t(code);
            previous = code;
            first = uint8_t(code);
            continue;
        }
        if (code > next) return false;
        size_t depth = 0;
        uint32_t c = code;
        // The code being defined right now: its string is the previous one plus that string's own
        // first byte. With m = 2, three indices of 1 are stored as the codes 1 and 6; 6 is not in
        // the table yet and comes out as 1, 1.
        if (code == next) {
            stack[depth++] = first;
            c = uint32_t(previous);
        }
        while (c >= clear) {
            if (depth >= 4096) return false;
            stack[depth++] = suffix[c];
            c = prefix[c];
        }
        if (depth >= 4097) return false;
        stack[depth++] = uint8_t(c);
        const uint8_t head = uint8_t(c);
        while (depth > 0 && written < total) out[written++] = stack[--depth];
        // Once the table is full nothing more is added, and codes stay 12 bits wide until a clear.
        if (next <= 4095) {
            // The new entry is the previous string plus the first byte of the current one, the
            // same string the encoder added one step earlier.
            prefix[next] = uint16_t(previous);
            suffix[next] = head;
            ++next;
            if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
        first = head;
    }
    return true;
}

} // namespace

std::vector<uint8_t> Gif::unlzw(const uint8_t* data, size_t size, int64_t minCodeSize, int64_t count) {
    ImageCodecs::Damage ignored = ImageCodecs::Damage::none;
    return unlzw(data, size, minCodeSize, count, ignored);
}

std::vector<uint8_t> Gif::unlzw(const uint8_t* data, size_t size, int64_t minCodeSize, int64_t count,
                                ImageCodecs::Damage& damage) {
    // The result always has count bytes, and those the data never reached stay 0; a negative count
    // gives an empty result.
    std::vector<uint8_t> out(size_t(std::max<int64_t>(count, 0)), 0);
    if (!unlzwInto(data, size, minCodeSize, out)) ImageCodecs::note(damage, ImageCodecs::Damage::damaged);
    return out;
}

// Keeping one more than maxFrames means a file with too many frames reaches the size check and is
// refused, instead of having its tail quietly stepped over.
Gif::Decoded Gif::decode(const uint8_t* data, size_t size) { return decode(data, size, maxFrames + 1); }

// Decodes the first keep images and steps over the rest, which still count in images.
Gif::Decoded Gif::decode(const uint8_t* data, size_t size, int64_t keep) {
    // 13 bytes are the signature and the screen descriptor, so the fixed header fields below
    // cannot run out. The version digits are not checked.
    if (size < 13 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') cannotRead("This is not a GIF file.");
    Cursor in{data, size, 6};
    const int64_t width = in.u16(), height = in.u16();
    if (width < 1 || height < 1 || width * height > maxPixels) cannotRead(badSize);
    const uint8_t screenPacked = in.u8();
    // Background colour index and pixel aspect ratio are passed over; areas to be cleared become
    // transparent instead of taking the background colour.
    in.u8();
    in.u8();
    std::vector<uint32_t> global;
    if (screenPacked & 0x80) global = colourTable(in, screenPacked);

    Decoded result;
    // Made at the first image, so a file refused there never pays for it.
    std::unique_ptr<Bitmap32> screen;
    // What a graphic control block sets for the next image; reset after each image, kept or
    // skipped.
    double delay = 0;
    int64_t transparent = -1, disposal = 0;
    std::vector<uint8_t> compressed;

    while (!in.atEnd()) {
        const uint8_t introducer = in.u8();
        if (introducer == 0x2C) {
            ++result.images;
            const int64_t read = int64_t(result.frames.size());
            if (read >= keep) {
                // The skipped image is still walked field by field, rectangle, colour table, code
                // size and data blocks, because only that finds the next block. A cut here throws
                // just as in a kept image.
                in.need(8);
                const uint8_t packed = in.u8();
                if (packed & 0x80) in.need(3 * (int64_t(2) << (packed & 7)));
                in.u8();
                for (;;) {
                    const uint8_t length = in.u8();
                    if (length == 0) break;
                    in.need(length);
                }
                delay = 0;
                transparent = -1;
                disposal = 0;
                continue;
            }
            // Each kept frame is a whole canvas however small its image, so the limit counts
            // canvas pixels over all frames.
            if (read >= maxFrames || width * (read + 1) * height > maxTotalPixels)
                cannotRead("This animated GIF is too big to open as frames.");
            if (!screen) screen = std::make_unique<Bitmap32>(width, height);
            Bitmap32& canvas = *screen;
            const int64_t left = in.u16(), top = in.u16(), iw = in.u16(), ih = in.u16();
            // The rectangle may be larger than the canvas, so its own area needs a limit too.
            if (iw * ih > maxPixels) cannotRead(badSize);
            const uint8_t packed = in.u8();
            std::vector<uint32_t> local;
            if (packed & 0x80) local = colourTable(in, packed);
            // The image's own table wins, then the file's, then grey levels.
            const std::vector<uint32_t>& palette = (packed & 0x80) ? local : !global.empty() ? global : grey();

            const int64_t minCodeSize = in.u8();
            compressed.clear();
            for (;;) {
                const uint8_t length = in.u8();
                if (length == 0) break;
                const size_t start = in.need(length);
                compressed.insert(compressed.end(), data + start, data + start + length);
            }

            std::vector<int64_t> rows;
            if (packed & 0x40) {
                rows = interlaced(ih);
            } else {
                rows.resize(size_t(ih));
                for (int64_t y = 0; y < ih; ++y) rows[size_t(y)] = y;
            }
            // Only rows up to the last one that lands on the canvas need decoding; the
            // indices before it come out the same however many are asked for.
            const RectI area = clippedRect(left, top, iw, ih, canvas);
            // The number of stored rows to decode. An image of 4 plain rows at top 8 on a canvas
            // 10 high lands on rows 8 to 11, so 2 are needed.
            int64_t needed = 0;
            if (!area.isEmpty())
                for (int64_t i = ih - 1; i >= 0; --i) {
                    const int64_t y = rows[size_t(i)] + top;
                    if (y >= 0 && y < height) {
                        needed = i + 1;
                        break;
                    }
                }
            // Bad data does not stop the reading: missing indices come back as 0 and the damage is
            // noted in the result.
            const std::vector<uint8_t> indices =
                unlzw(compressed.data(), compressed.size(), minCodeSize, needed * iw, result.damage);

            // Disposal 3 restores what the image covers; nothing else changes.
            std::shared_ptr<Bitmap32> kept;
            if (disposal == 3 && !area.isEmpty()) {
                kept = std::make_shared<Bitmap32>(area.w, area.h);
                for (int64_t y = 0; y < area.h; ++y)
                    std::memcpy(kept->row(y), canvas.row(area.y + y) + area.x, size_t(area.w) * 4);
            }

            const int64_t paletteSize = int64_t(palette.size());
            for (int64_t i = 0; i < needed; ++i) {
                const int64_t y = rows[size_t(i)] + top;
                // Interlaced rows off the canvas can come before others that land on it, so each
                // row is checked again.
                if (y < 0 || y >= height) continue;
                uint32_t* target = canvas.row(y);
                const uint8_t* source = indices.data() + i * iw;
                for (int64_t x = 0; x < area.w; ++x) {
                    const int64_t v = source[x];
                    // Transparent pixels, and indices the palette does not have, leave what the
                    // canvas already shows.
                    if (v == transparent || v >= paletteSize) continue;
                    target[left + x] = palette[size_t(v)];
                }
            }

            // A copy, because the canvas goes on changing with the images that follow.
            result.frames.emplace_back(canvas.clone(), delay);

            // Disposal runs after the copy: it prepares the canvas for the next image and does not
            // touch the frame just stored.
            if (disposal == 2) {
                for (int64_t y = 0; y < area.h; ++y)
                    std::memset(canvas.row(area.y + y) + area.x, 0, size_t(area.w) * 4);
            } else if (disposal == 3 && kept) {
                for (int64_t y = 0; y < area.h; ++y)
                    std::memcpy(canvas.row(area.y + y) + area.x, kept->row(y), size_t(area.w) * 4);
            }
            delay = 0;
            transparent = -1;
            disposal = 0;
        } else if (introducer == 0x21) {
            if (in.atEnd()) cannotRead(cutShort);
            const uint8_t label = in.u8();
            if (label == 0xF9) {
                const uint8_t length = in.u8();
                const size_t start = in.need(length);
                if (length >= 4) {
                    const uint8_t* b = data + start;
                    // Bits 2 to 4 hold the disposal, bit 0 says whether the transparent index
                    // counts. The delay is in hundredths, low byte first: 10, 0 gives 0.1 seconds.
                    disposal = b[0] >> 2 & 7;
                    delay = double(int64_t(b[2]) << 8 | b[1]) / 100;
                    transparent = (b[0] & 1) ? int64_t(b[3]) : -1;
                }
                in.skipBlocks();
            } else if (label == 0xFF) {
                const uint8_t length = in.u8();
                const size_t start = in.need(length);
                // The length is tested first, so the name comparison never reads past the block.
                const bool looping = length == 11 && isLoopingName(data + start);
                for (;;) {
                    const uint8_t blockLength = in.u8();
                    if (blockLength == 0) break;
                    const size_t block = in.need(blockLength);
                    if (looping && blockLength >= 3 && data[block] == 1) {
                        const int64_t v = int64_t(data[block + 1]) | int64_t(data[block + 2]) << 8;
                        // The file stores repeats after the first showing, loops counts all
                        // showings: 2 becomes 3, while 0 stays 0 and means without end.
                        result.loops = v == 0 ? 0 : v + 1;
                    }
                }
            } else {
                in.skipBlocks();
            }
        } else if (introducer == 0x3B) {
            // Bytes after the trailer are ignored; a file that simply ends without one is accepted
            // as well.
            break;
        } else {
            cannotRead("This GIF file is damaged.");
        }
    }

    if (result.frames.empty()) cannotRead("This GIF file holds no picture.");
    if (result.frames.size() == 1) result.loops = 1;
    return result;
}

// Gives null for still images and for anything that throws, so a caller learns only that no
// animated document could be made, not why.
std::shared_ptr<Document> Gif::animatedDocument(const uint8_t* data, size_t size) {
    try {
        Decoded decoded = decode(data, size);
        const size_t count = decoded.frames.size();
        if (count < 2 || int64_t(count) > maxFrames) return nullptr;
        const Bitmap32& first = *decoded.frames[0].pixels;
        auto doc = std::make_shared<Document>(first.w, first.h, 72.0);

        auto source = std::make_shared<PictureSource>();
        source->kind = PictureSource::gifKind;
        doc->source = source;

        auto animation = std::make_shared<Animation>();
        animation->current = 0;
        animation->loops = decoded.loops;

        std::vector<int64_t> ids;
        ids.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            auto layer = std::make_shared<RasterLayer>();
            layer->id = doc->newId();
            layer->name = "Layer " + decimal(int64_t(k) + 1);
            // Matches the animation's current frame, which is the first.
            layer->visible = k == 0;
            layer->pixels->writeRect(0, 0, *decoded.frames[k].pixels);
            layer->pixels->trim();
            // The layer holds the pixels now; the frame's copy is not needed again.
            decoded.frames[k].pixels.reset();
            doc->layers.push_back(layer);
            ids.push_back(layer->id);
        }
        for (size_t i = 0; i < count; ++i) {
            // Each frame holds a look for each layer and shows only its own: of three frames, the
            // second hides the first and third layers.
            std::map<int64_t, LayerLook> looks;
            for (size_t j = 0; j < count; ++j) looks[ids[j]] = LayerLook{i == j, 1, 0, 0};
            animation->frames.push_back(std::make_shared<AnimFrame>(decoded.frames[i].delay, std::move(looks)));
        }
        doc->animation = animation;
        doc->active = doc->layers.front();
        if (decoded.damage != ImageCodecs::Damage::none)
            doc->lostOnOpening = ImageFiles::partlyRead(ImageCodecs::damageReason(decoded.damage));
        return doc;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Palettes

Gif::Quantised Gif::quantise(const Bitmap32& bitmap, int64_t see, int64_t max, bool dither) {
    // Indices are bytes, and the see-through slot comes after the palette.
    max = std::clamp<int64_t>(max, 1, see >= 0 ? 255 : 256);
    // Exact colours are tried first, so a picture with at most max of them keeps them unchanged.
    // Only when there are more does median cut choose a palette, and dither matters only then.
    const int64_t n = bitmap.count();
    Quantised result;
    result.index.assign(size_t(std::max<int64_t>(n, 0)), 0);
    auto seeThrough = [see](uint32_t p) { return see >= 0 && int64_t(p >> 24) < see; };

    // Exact colours, in the order they first appear.
    bool anySee = false, overflow = false;
    {
        ColourIndex map;
        uint32_t lastRgb = 0;
        // Neighbouring pixels are often equal, so the last colour is remembered and runs skip the
        // lookup; -1 means there is none yet.
        int64_t lastIndex = -1;
        std::vector<uint32_t>& palette = result.palette;
        int64_t i = 0;
        for (; i < n; ++i) {
            const uint32_t p = bitmap.px[i];
            if (seeThrough(p)) {
                anySee = true;
                continue;
            }
            const uint32_t rgb = p & 0x00FFFFFFu;
            if (lastIndex >= 0 && rgb == lastRgb) {
                result.index[size_t(i)] = uint8_t(lastIndex);
                continue;
            }
            const size_t slot = map.find(rgb);
            if (map.keys[slot] == 0) {
                if (int64_t(palette.size()) >= max) {
                    // The indices written so far are given up; the passes below assign each pixel
                    // again.
                    overflow = true;
                    break;
                }
                map.keys[slot] = rgb | 0x01000000u;
                map.values[slot] = uint8_t(palette.size());
                palette.push_back(0xFF000000u | rgb);
            }
            lastRgb = rgb;
            lastIndex = map.values[slot];
            result.index[size_t(i)] = uint8_t(lastIndex);
        }
        // The rest of the picture still has to be searched for a see-through pixel, because the
        // palette needs a slot after it if there is one.
        if (overflow)
            for (; i < n && !anySee; ++i) anySee = seeThrough(bitmap.px[i]);
    }
    if (!overflow) {
        // With no visible pixel there is no colour, yet callers count on at least one entry; the
        // see-through slot is then 1.
        if (result.palette.empty()) result.palette.push_back(0xFF000000u);
        if (anySee) {
            // The slot follows the colours: with 200 of them it is 200. Its place is known only
            // now, so see-through pixels are filled in afterwards.
            result.see = int64_t(result.palette.size());
            for (int64_t i = 0; i < n; ++i)
                if (seeThrough(bitmap.px[i])) result.index[size_t(i)] = uint8_t(result.see);
        }
        return result;
    }

    result.palette = medianCut(bitmap, see, max);
    result.see = anySee ? int64_t(result.palette.size()) : -1;
    // The mask changes the value only for 256 colours, which the clamp allows only when no pixel
    // can be see-through and the slot is unused.
    const uint8_t seeSlot = uint8_t(result.palette.size() & 0xFF);
    Nearest nearest{result.palette};
    const int64_t w = bitmap.w, h = bitmap.h;
    if (!dither) {
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t p = bitmap.px[i];
            result.index[size_t(i)] =
                seeThrough(p) ? seeSlot : uint8_t(nearest(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF));
        }
        return result;
    }

    // Floyd-Steinberg in sixteenths; slots 0 and w + 1 catch what falls off the sides.
    const size_t stride = size_t(w + 2) * 3;
    // Two rows of three channels that swap roles with each y. Errors stay in sixteenths until
    // used, so small shares are not lost to rounding.
    std::vector<int32_t> errors(stride * 2, 0);
    for (int64_t y = 0; y < h; ++y) {
        int32_t* now = errors.data() + size_t(y & 1) * stride;
        int32_t* below = errors.data() + size_t((y + 1) & 1) * stride;
        // This half still holds the errors of an earlier row and must be emptied before new ones
        // are added.
        std::fill(below, below + stride, 0);
        const uint32_t* row = bitmap.row(y);
        uint8_t* out = result.index.data() + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            // A see-through pixel passes no error on, and what its neighbours sent to it is
            // dropped.
            if (seeThrough(p)) {
                out[x] = seeSlot;
                continue;
            }
            const int32_t source[3] = {int32_t(p >> 16 & 0xFF), int32_t(p >> 8 & 0xFF), int32_t(p & 0xFF)};
            int32_t value[3];
            // The clamp is needed for the lookup, whose cache covers only 0 to 255 in each
            // channel.
            for (int c = 0; c < 3; ++c)
                value[c] = std::clamp(source[c] + now[size_t(x + 1) * 3 + size_t(c)] / 16, 0, 255);
            const int64_t chosen = nearest(value[0], value[1], value[2]);
            out[x] = uint8_t(chosen);
            const uint32_t colour = result.palette[size_t(chosen)];
            const int32_t got[3] = {int32_t(colour >> 16 & 0xFF), int32_t(colour >> 8 & 0xFF),
                                    int32_t(colour & 0xFF)};
            for (int c = 0; c < 3; ++c) {
                // With a value of 100 and a palette level of 84, e is 16: the next pixel gets 7,
                // the row below 3, 5 and 1, which adds up to 16 again.
                const int32_t e = value[c] - got[c];
                now[size_t(x + 2) * 3 + size_t(c)] += 7 * e;
                below[size_t(x) * 3 + size_t(c)] += 3 * e;
                below[size_t(x + 1) * 3 + size_t(c)] += 5 * e;
                below[size_t(x + 2) * 3 + size_t(c)] += e;
            }
        }
    }
    return result;
}

// Encoding

std::vector<uint8_t> Gif::lzw(const std::vector<uint8_t>& indices, int64_t minCodeSize) {
    std::vector<uint8_t> out;
    appendLzw(out, indices.data(), indices.size(), minCodeSize);
    return out;
}

std::vector<uint8_t> Gif::encode(const std::vector<Frame>& frames, int64_t loops, int64_t colours, bool dither,
                                 bool transparency, uint32_t matte) {
    return encode(int64_t(frames.size()), [&](int64_t i) { return frames[size_t(i)]; }, loops, colours, dither,
                  transparency, matte);
}

namespace {

// The GIF of count frames into out. With flush, out goes to it after the
// header and after each frame and is emptied, so only one frame's bytes are
// held; a cancel asked for stops before a frame is made and before it is
// encoded.
void encodeFrames(std::vector<uint8_t>& out, const std::function<void(std::vector<uint8_t>&)>& flush, int64_t count,
                  const std::function<Gif::Frame(int64_t)>& frameAt, int64_t loops, int64_t colours, bool dither,
                  bool transparency, uint32_t matte, const CancelToken* cancel) {
    if (count < 1) cannotWrite("No frames to save.");
    if (cancel) cancel->check();
    // Made before the header because its size becomes the size of the GIF.
    Gif::Frame frame = frameAt(0);
    const Bitmap32* first = frame.pixels.get();
    const int64_t width = first ? first->w : 0, height = first ? first->h : 0;
    if (width < 1 || width > 65'535 || height < 1 || height > 65'535)
        cannotWrite("A GIF can be at most 65,535 pixels wide and high.");
    // At least 2, so that one colour remains when a slot goes to see-through pixels.
    const int64_t budget = std::clamp<int64_t>(colours, 2, 256);

    const int64_t area = width * height;
    constexpr int64_t bigTotal = 134'215'681;
    // Divides instead of multiplying, so a large count cannot overflow the test.
    const bool big = count > bigTotal / area;
    out.reserve(size_t(flush ? area + 1'024 : big ? int64_t(64) << 20 : area * count / 2 + 1'024));

    out.insert(out.end(), {'G', 'I', 'F', '8', '9', 'a'});
    u16(out, width);
    u16(out, height);
    // The zero flags mean no shared colour table; each frame brings its own.
    out.insert(out.end(), {0, 0, 0});
    // A file without this block plays once, so one showing or a single frame needs none. Otherwise
    // repeats are stored, the reverse of decode: 3 showings are written as 2, and 0 as 0 for
    // without end.
    if (count > 1 && loops != 1) {
        out.insert(out.end(), {0x21, 0xFF, 0x0B});
        out.insert(out.end(), {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
        out.insert(out.end(), {0x03, 0x01});
        u16(out, loops < 1 ? 0 : std::min<int64_t>(loops - 1, 65'535));
        out.push_back(0);
    }
    auto flushed = [&] {
        if (!flush) return;
        flush(out);
        // Clearing keeps the memory, so the next frame reuses the same buffer.
        out.clear();
    };
    flushed();

    for (int64_t n = 0; n < count; ++n) {
        if (n > 0) {
            // The previous frame's pixels go before the next is made.
            frame = Gif::Frame();
            if (cancel) cancel->check();
            frame = frameAt(n);
        }
        if (cancel) cancel->check();
        if (!frame.pixels || frame.pixels->w != width || frame.pixels->h != height)
            cannotWrite("The frames of a GIF must all be the same size.");
        const Bitmap32& pixels = *frame.pixels;
        Gif::Quantised q;
        if (transparency) {
            bool anySee = false;
            // Only a frame that has see-through pixels, alpha below 128, gives up a slot; any
            // other can use the whole budget for colours.
            for (int64_t i = 0; i < area && !anySee; ++i) anySee = (pixels.px[i] >> 24) < 128;
            q = anySee ? Gif::quantise(pixels, 128, budget - 1, dither) : Gif::quantise(pixels, -1, budget, dither);
        } else {
            // Flattening writes into the pixels, so it works on a copy and the caller's frame
            // stays as it was.
            auto flat = pixels.clone();
            Ops::flattenOnto(*flat, matte);
            q = Gif::quantise(*flat, -1, budget, dither);
        }
        const int64_t used = int64_t(q.palette.size()) + (q.see >= 0 ? 1 : 0);
        // Table sizes are powers of two: 5 slots need 3 bits and so 8 entries.
        int bits = 1;
        while ((int64_t(1) << bits) < used) ++bits;

        out.insert(out.end(), {0x21, 0xF9, 0x04, uint8_t(q.see >= 0 ? 0x09 : 0x04)});
        u16(out, hundredths(frame.delay));
        out.push_back(uint8_t(q.see >= 0 ? q.see : 0));
        out.push_back(0);

        out.push_back(0x2C);
        u16(out, 0);
        u16(out, 0);
        u16(out, width);
        u16(out, height);
        // The high bit announces a colour table, the low bits its size as colourTable reads it: 3
        // bits are stored as 2, and 2 << 2 gives 8 entries.
        out.push_back(uint8_t(0x80 | (bits - 1)));
        const int64_t entries = int64_t(1) << bits;
        // Unused entries, the see-through slot among them, are filled with black to complete the
        // table.
        for (int64_t i = 0; i < entries; ++i) {
            const uint32_t c = i < int64_t(q.palette.size()) ? q.palette[size_t(i)] : 0;
            out.insert(out.end(), {uint8_t(c >> 16 & 0xFF), uint8_t(c >> 8 & 0xFF), uint8_t(c & 0xFF)});
        }
        // GIF starts at a code size of 2 even for two colours, though the table may have just 2
        // entries.
        appendLzw(out, q.index.data(), q.index.size(), std::max(bits, 2));
        flushed();
    }
    out.push_back(0x3B);
    flushed();
}

} // namespace

// frameAt is called once for each frame, in order from 0, and the previous frame is let go before
// the next is asked for.
std::vector<uint8_t> Gif::encode(int64_t count, const std::function<Frame(int64_t)>& frameAt, int64_t loops,
                                 int64_t colours, bool dither, bool transparency, uint32_t matte) {
    std::vector<uint8_t> out;
    encodeFrames(out, nullptr, count, frameAt, loops, colours, dither, transparency, matte, nullptr);
    return out;
}

void Gif::write(const std::filesystem::path& target, int64_t count, const std::function<Frame(int64_t)>& frameAt,
                int64_t loops, int64_t colours, bool dither, bool transparency, uint32_t matte,
                const CancelToken* cancel) {
    ImageFiles::writeFile(target, [&](const std::function<void(const std::vector<uint8_t>&)>& write) {
        // encodeFrames hands this buffer to write after the header and after each frame, then
        // empties it, so memory use does not grow with the number of frames.
        std::vector<uint8_t> piece;
        encodeFrames(piece, write, count, frameAt, loops, colours, dither, transparency, matte, cancel);
    });
}

std::vector<uint8_t> Gif::of(const Document& doc, int64_t colours, bool dither, bool transparency,
                             std::optional<int64_t> loops) {
    // This count is the number of showings, not of frames: the argument if given, else the
    // animation's own, else 0 for without end.
    const int64_t count = loops ? *loops : doc.animation ? doc.animation->loops : 0;
    return encode(documentFrameCount(doc), [&](int64_t i) { return documentFrame(doc, i); }, count, colours, dither,
                  transparency, 0xFFFFFFFFu);
}

void Gif::save(const Document& doc, const std::filesystem::path& target, int64_t colours, bool dither,
               bool transparency, std::optional<int64_t> loops, const CancelToken* cancel) {
    // Chosen as in of; the opaque white matte below matters only when transparency is off.
    const int64_t count = loops ? *loops : doc.animation ? doc.animation->loops : 0;
    write(target, documentFrameCount(doc), [&](int64_t i) { return documentFrame(doc, i); }, count, colours, dither,
          transparency, 0xFFFFFFFFu, cancel);
}

// Uses the full 256 colours with dithering and see-through pixels, and repeats as the document's
// animation says.
void ImageFiles::saveGif(const Document& doc, const std::filesystem::path& target) {
    // Frames go to the temporary file as they are made; a failure leaves the target as it was.
    Gif::save(doc, target, 256, true, true, std::nullopt);
}

} // namespace vintor
