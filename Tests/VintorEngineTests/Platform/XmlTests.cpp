#include "VintorPlatform/Xml.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor::platform::Xml {

namespace xmlTests {

// Records the elements it meets and throws what it is given at the nth.
template <typename Thrown>
class Throwing final : public Events {
public:
    explicit Throwing(int at) : at(at) {}
    std::vector<std::string> seen;

    void startElement(std::string_view name, std::span<const Attribute>) override {
        seen.emplace_back(name);
        if (int(seen.size()) == at) throw Thrown();
    }
    void endElement(std::string_view) override {}
    void characters(std::string_view text) override {
        seen.push_back("text " + std::string(text));
        if (int(seen.size()) == at) throw Thrown();
    }
    void cdata(std::string_view) override {}

private:
    int at;
};

struct Refused : std::runtime_error {
    Refused() : std::runtime_error("refused") {}
};

TEST(Xml, WhatAnEventThrowsEndsTheParseAndIsThrownOn) {
    const std::string document = "<a><b/>x<c/><d/></a>";
    for (int at = 1; at <= 4; ++at) {
        Throwing<Refused> events(at);
        EXPECT_THROW(parse(document, events), Refused) << at;
        // Nothing after the event that threw reaches the handler.
        EXPECT_EQ(int(events.seen.size()), at) << at;
    }
    Throwing<std::bad_alloc> memory(2);
    EXPECT_THROW(parse(document, memory), std::bad_alloc);
    // Without a throw the whole document is met, and parsing after a throw works as ever.
    Throwing<Refused> whole(0);
    EXPECT_EQ(parse(document, whole).kind, Outcome::Kind::finished);
    EXPECT_EQ(whole.seen, (std::vector<std::string>{"a", "b", "text x", "c", "d"}));
}

} // namespace xmlTests

} // namespace vintor::platform::Xml
