#include "VintorPlatform/Xml.hpp"

#include "VintorBase/Ascii.hpp"

// The amplification guard's setters are declared only for a library built with
// DTD support, as Debian's is (without it the program would not link).
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>
#include <vector>

namespace vintor::platform::Xml {

namespace {

// The pieces the parser is fed. Expat before 2.6 scans a token that spans
// pieces again with every piece, so a piece that brought no event (one long
// attribute or comment) is followed by one twice as long: the rescans of a
// long token then add up to about twice its length.
constexpr size_t firstPiece = size_t(256) << 10;
constexpr size_t largestPiece = size_t(1) << 30;

// Expat's own defaults, written out so that a later library cannot loosen them:
// past 8 MiB of output, entities may give at most 100 times the input they read.
constexpr float maximumAmplification = 100.0f;
constexpr unsigned long long amplificationThreshold = 8ull << 20;

// Bytes 0x80 to 0x9F of windows-1252; the rest are Latin-1.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool sameAsciiName(const char* name, std::string_view wanted) { return asciiLower(name) == wanted; }

int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (!sameAsciiName(name, "windows-1252") && !sameAsciiName(name, "cp1252")) return XML_STATUS_ERROR;
    for (int b = 0; b < 256; ++b) info->map[b] = int(windows1252((unsigned char)b));
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

struct Session {
    Events& events;
    XML_Parser parser;
    std::vector<Attribute> attributes;
    bool inCdata = false;
    bool cdataReported = false;
    bool sawEvent = false;
    // What an event threw; it is thrown again once expat has returned, as
    // an exception may not pass through expat's own frames.
    std::exception_ptr error = nullptr;

    // Whether events may still be delivered; expat may report a few more
    // after it was asked to stop.
    bool open() const { return !events.stopped() && !error; }
    void after() {
        sawEvent = true;
        if (events.stopped()) XML_StopParser(parser, XML_FALSE);
    }
    template <typename Deliver>
    void deliver(Deliver&& deliverEvent) {
        if (!open()) return;
        try {
            deliverEvent();
        } catch (...) {
            error = std::current_exception();
            XML_StopParser(parser, XML_FALSE);
            return;
        }
        after();
    }
};

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& s = *static_cast<Session*>(data);
    s.deliver([&] {
        s.attributes.clear();
        for (size_t i = 0; attrs[i]; i += 2) s.attributes.push_back({attrs[i], attrs[i + 1]});
        s.events.startElement(name, s.attributes);
    });
}

void XMLCALL endElement(void* data, const XML_Char* name) {
    auto& s = *static_cast<Session*>(data);
    s.deliver([&] { s.events.endElement(name); });
}

void XMLCALL characters(void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<Session*>(data);
    s.deliver([&] {
        const std::string_view piece(text, size_t(length));
        if (s.inCdata) {
            s.cdataReported = true;
            s.events.cdata(piece);
        } else {
            s.events.characters(piece);
        }
    });
}

void XMLCALL cdataStart(void* data) {
    auto& s = *static_cast<Session*>(data);
    s.inCdata = true;
    s.cdataReported = false;
}

void XMLCALL cdataEnd(void* data) {
    auto& s = *static_cast<Session*>(data);
    s.inCdata = false;
    if (s.cdataReported) return;
    s.deliver([&] { s.events.cdata({}); });
}

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

} // namespace

char32_t windows1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? char32_t(windows1252High[byte - 0x80]) : char32_t(byte);
}

Outcome parse(std::string_view bytes, Events& events) {
    std::unique_ptr<XML_ParserStruct, ParserFree> owner(XML_ParserCreate(nullptr));
    if (!owner) throw std::bad_alloc();
    XML_Parser p = owner.get();
    // No external entity handler is set: external entities are never read.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, maximumAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(p, amplificationThreshold);
#endif
    XML_SetUnknownEncodingHandler(p, unknownEncoding, nullptr);

    Session session{events, p, {}};
    XML_SetUserData(p, &session);
    XML_SetElementHandler(p, startElement, endElement);
    XML_SetCharacterDataHandler(p, characters);
    XML_SetCdataSectionHandler(p, cdataStart, cdataEnd);

    size_t at = 0, piece = firstPiece;
    for (;;) {
        const size_t n = std::min(piece, bytes.size() - at);
        const bool last = at + n == bytes.size();
        session.sawEvent = false;
        const XML_Status status = XML_Parse(p, bytes.data() + at, int(n), last);
        if (session.error) std::rethrow_exception(session.error);
        Outcome outcome;
        if (events.stopped()) {
            outcome.kind = Outcome::Kind::stopped;
            return outcome;
        }
        if (status != XML_STATUS_OK) {
            // Memory that could not be had is no fault of the file.
            if (XML_GetErrorCode(p) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
            const XML_LChar* description = XML_ErrorString(XML_GetErrorCode(p));
            outcome.kind = Outcome::Kind::failed;
            outcome.line = uint64_t(XML_GetCurrentLineNumber(p));
            outcome.message = description ? description : "";
            return outcome;
        }
        if (last) return outcome;
        at += n;
        piece = session.sawEvent ? firstPiece : std::min(piece * 2, largestPiece);
    }
}

} // namespace vintor::platform::Xml
