#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/Lanes.hpp"
#include "VintorEngine/Develop/Pixel.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vintor {
namespace {

uint32_t pixelBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The same bits, or NaN on both sides (a NaN's payload is the processor's choice).
::testing::AssertionResult samePixelBits(float four, float one) {
    if (pixelBits(four) == pixelBits(one) || (std::isnan(four) && std::isnan(one))) return ::testing::AssertionSuccess();
    const auto hex = [](float v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", unsigned(pixelBits(v)));
        return std::string(text);
    };
    return ::testing::AssertionFailure() << "four lanes give " << four << " (" << hex(four) << "), one pixel " << one
                                         << " (" << hex(one) << ")";
}

TEST(DevelopPixel, ClarityAndTextureGiveTheSameBitsOnOnePixelAndOnFour) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Tones, luminances, bases and texture bases: the ends of the range, just past them,
    // negatives, a negative zero, tiny and large values, and differences that take the
    // tanh table's span, its end (10 units of 0.05) and past it.
    const std::vector<float> values = {0.0f,  -0.0f, 1.0f,   0.5f,  0.25f, -0.3f, 1.7f,  1e-30f, 1e4f,
                                       -1e4f, 0.2f,  0.7f,   0.45f, 0.55f, 0.9f,  0.05f, 0.5005f,
                                       inf,   nan};
    const size_t n = values.size();
    // Amounts of 0 take the clarity step's shortcut; negative and positive ones its two sides.
    const std::vector<double> amounts = {-100, -37, 0, 23, 100};
    int64_t compared = 0;
    for (const double clarity : amounts)
        for (const double texture : amounts) {
            DevelopSettings settings;
            settings.clarity = clarity;
            settings.texture = texture;
            const Develop::Amounts k(settings, DevelopContext());
            for (const bool texturePlane : {false, true})
                for (size_t a = 0; a < n; ++a)
                    for (size_t b = 0; b < n; ++b) {
                        // Each lane a different pixel, so lanes that mixed their inputs would show.
                        std::array<float, 4> v, pn, base, plane;
                        for (size_t l = 0; l < 4; ++l) {
                            v[l] = values[(a + l) % n];
                            pn[l] = values[(b + 3 * l) % n];
                            base[l] = values[(a + b + 5 * l) % n];
                            plane[l] = values[(a * 7 + b + l) % n];
                        }
                        const Develop::F4 out = Develop::detail::clarityAndTexture(
                            k, Develop::load4(v.data()), Develop::load4(pn.data()), Develop::load4(base.data()),
                            texturePlane ? plane.data() : nullptr);
                        for (size_t l = 0; l < 4; ++l) {
                            const float one = Develop::detail::clarityAndTexture(
                                k, v[l], pn[l], base[l], texturePlane ? &plane[l] : nullptr);
                            ASSERT_TRUE(samePixelBits(out[l], one))
                                << "clarity " << clarity << ", texture " << texture << ", plane " << texturePlane
                                << ", v " << v[l] << ", pn " << pn[l] << ", base " << base[l] << ", plane value "
                                << plane[l];
                            ++compared;
                        }
                    }
        }
    EXPECT_EQ(compared, int64_t(amounts.size() * amounts.size() * 2 * n * n * 4));
}

TEST(DevelopPixel, ClarityAndTextureMoveTheTone) {
    // Not a no-op: each step changes the tone it is given, and with both off only the
    // detail pn - base is added back.
    DevelopSettings off;
    const Develop::Amounts plain(off, DevelopContext());
    const float texture = 0.4f;
    EXPECT_FLOAT_EQ(Develop::detail::clarityAndTexture(plain, 0.5f, 0.6f, 0.5f, &texture), 0.6f);
    DevelopSettings clear;
    clear.clarity = 50;
    const Develop::Amounts clarity(clear, DevelopContext());
    EXPECT_GT(Develop::detail::clarityAndTexture(clarity, 0.5f, 0.6f, 0.5f, nullptr), 0.6f);
    EXPECT_LT(Develop::detail::clarityAndTexture(clarity, 0.5f, 0.4f, 0.5f, nullptr), 0.4f);
    DevelopSettings fine;
    fine.texture = -50;
    const Develop::Amounts smooth(fine, DevelopContext());
    EXPECT_LT(Develop::detail::clarityAndTexture(smooth, 0.5f, 0.5f, 0.5f, &texture), 0.5f);
    fine.texture = 50;
    const Develop::Amounts sharp(fine, DevelopContext());
    EXPECT_GT(Develop::detail::clarityAndTexture(sharp, 0.5f, 0.5f, 0.5f, &texture), 0.5f);
}

} // namespace
} // namespace vintor
