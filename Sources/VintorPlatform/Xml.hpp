#pragma once

// The XML parser (expat) as a stream of events: elements, character data and
// CDATA sections, with entity and character references resolved. Nothing is
// ever fetched from outside the bytes: external entities and the external DTD
// are not read, parameter entities are not parsed, and expat's guard against
// entity amplification stays on. Namespaces are not processed: names come as
// written ("svg:rect", "xlink:href").

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vintor::platform::Xml {

struct Attribute {
    std::string_view name;
    std::string_view value;
};

// What the parser meets, in document order; text is UTF-8. A run of text may
// come in several pieces. Every CDATA section gives at least one cdata event,
// an empty one too.
class Events {
public:
    virtual ~Events() = default;
    virtual void startElement(std::string_view name, std::span<const Attribute> attributes) = 0;
    virtual void endElement(std::string_view name) = 0;
    virtual void characters(std::string_view text) = 0;
    virtual void cdata(std::string_view text) = 0;

    // Ends the parse after the current event; it then ends as stopped.
    void stop() { stopAsked = true; }
    bool stopped() const { return stopAsked; }

private:
    bool stopAsked = false;
};

struct Outcome {
    enum class Kind { finished, stopped, failed };
    Kind kind = Kind::finished;
    // Where the parser was when it failed, from 1.
    uint64_t line = 0;
    // The parser's description of the failure; empty when it gives none.
    std::string message;
};

// Parses the whole document, feeding the parser a piece at a time so that no
// second copy of a large file is made. What an event throws ends the parse
// and is thrown on; the parser running out of memory throws std::bad_alloc. Besides the encodings expat knows
// (UTF-8, UTF-16, ISO-8859-1, US-ASCII) it reads windows-1252.
Outcome parse(std::string_view bytes, Events& events);

// The character a windows-1252 byte stands for. The five bytes the code page
// leaves undefined stand for the Latin-1 character of the same number, as
// browsers read them, so that a stray one does not make the file unreadable.
char32_t windows1252(unsigned char byte);

} // namespace vintor::platform::Xml
