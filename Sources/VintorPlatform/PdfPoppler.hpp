#pragma once

// PDF documents read by poppler inside this process. Only the PDF worker
// program (and the fuzz target of its requests) links this: a hostile page can
// make poppler grow without bound, so the editor asks the worker instead
// (Pdf.hpp). poppler-cpp opens a file and reads its page boxes and turns;
// poppler-glib draws a page with Cairo. Neither is enough alone: poppler-cpp's
// renderer gives opaque pixels (transparent parts would turn white),
// poppler-glib knows neither the bleed, trim and art boxes nor a page's turn.
// Every poppler call is made under one lock: poppler's process-wide state is
// not known to be safe between threads.

#include "VintorPlatform/Pdf.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace vintor::platform::Pdf {

class Poppler {
public:
    enum class Drawn { ok, failed, noMemory };

    // A document over bytes that stay alive and unchanged for as long as it
    // lives (they are not copied). Null, with how set to damaged or locked,
    // when poppler cannot read them or they need a password (the empty one is
    // tried).
    static std::unique_ptr<Poppler> open(std::span<const uint8_t> bytes, Document::Opened& how);

    ~Poppler();
    Poppler(const Poppler&) = delete;
    Poppler& operator=(const Poppler&) = delete;

    int pages() const;
    std::optional<Page> page(int index) const;
    // As Document::draw, but over what the pixels hold; noMemory when Cairo
    // ran out of memory.
    Drawn draw(int index, uint32_t* pixels, int width, int height, int64_t stride, double scaleX, double scaleY,
               double offsetX, double offsetY) const;

private:
    struct Parts;
    explicit Poppler(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts;
};

} // namespace vintor::platform::Pdf
