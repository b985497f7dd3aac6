// How the Fill and Stroke dialogs read their typed opacity and width.
#include "VintorPicture/Shared/Commands/FillStrokeEntry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace vintor;

// A full 100 % is 255, so 20 gives 51. 12.5 is 31.875 and comes out as 32, while 50 is 127.5 and
// must give 127, not 128. Unreadable text means fully opaque, but a readable -5 is clamped to 0.
TEST(FillStrokeEntry, OpacityIsAPercentageHeldWithinRange) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"100", 255},  {"50", 127},    {"150", 255},  {"-5", 0},   {"0", 0},      {"0.9", 0},   {"1", 3},
        {"", 255},     {"abc", 255},   {"5x", 255},   {"inf", 255}, {"nan", 255}, {"1e2", 255}, {" 50\t", 127},
        // Decimals and a trailing percent sign are read, not taken for 100 %.
        {"12.5", 32},  {"12,5", 32},   {"50%", 127},  {"50 %", 127}, {"%", 255},  {"+20", 51},  {"1.2.3", 255},
        {"99999999999999999999999", 255},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(FillStrokeEntry::opacity(text), expected) << text;
}

// Readable numbers are clamped, so 0.2 and -4 give 1 and 999 gives 250, while text that does not
// parse gives 3. An exponent is read here: 1e1 is 10.
TEST(FillStrokeEntry, WidthFallsBackToThreeAndStaysWithinOneTo250) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"3", 3},     {"2,5", 2.5}, {" 2.5 ", 2.5}, {"0.2", 1},  {"999", 250}, {"-4", 1},  {"a", 3},
        {"", 3},      {"inf", 3},   {"nan", 3},     {"12px", 3}, {"+7", 7},    {"250", 250}, {"1e1", 10},
    };
    for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(FillStrokeEntry::width(text), expected) << text;
}
