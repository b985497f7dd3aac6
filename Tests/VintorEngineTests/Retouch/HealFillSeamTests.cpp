// Content-Aware Fill of large boxes in photo-like pictures: the fill must go on
// with the brightness and the texture round it, with no edge along the box. Each
// number is held to the same measure taken one band further out, in the picture
// itself, where nothing was filled.

#include "VintorEngine/Retouch/Heal.hpp"

#include "Bench/FillScene.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vintor {

TEST(HealFillSeams, LargeBoxesMeetTheirSurroundWithoutAStepOrAnEdge) {
    struct Picture {
        int64_t w, h;
        uint32_t seed;
    };
#ifdef VINTOR_SANITIZED
    // The sanitizers look for memory faults, which the smallest picture meets as
    // well as the largest, at a tenth of the time.
    const Picture pictures[] = {{960, 540, 3}};
#else
    const Picture pictures[] = {{1920, 1080, 1}, {1280, 720, 2}, {960, 540, 3}};
#endif
    const CancelToken go;
    for (const Picture& picture : pictures) {
        const Bitmap32 image(picture.w, picture.h, bench::fillScene(picture.w, picture.h, picture.seed));
        for (const int percent : {10, 20, 30}) {
            SCOPED_TRACE(std::to_string(picture.w) + " x " + std::to_string(picture.h) + ", " + std::to_string(percent) +
                         " % removed");
            const bench::FillBox box = bench::fillSceneBox(picture.w, picture.h, percent);
            ASSERT_TRUE(bench::fillSeamsFit(picture.w, picture.h, box, bench::fillSeamDepth));
            const auto filled = Heal::fill(image, bench::fillSceneMask(picture.w, picture.h, box), nullptr, 1, go, {});
            const bench::FillSeams s = bench::fillSeams(box, bench::fillSeamDepth, [&](int64_t x, int64_t y) {
                return bench::fillBrightness(filled->px[y * picture.w + x]);
            });
            // No darker or lighter than its surround, beyond what the scene itself changes by.
            EXPECT_LE(s.shift, s.ringShift + 1.5);
            // No edge along the box: the step across it is about the scene's own.
            EXPECT_LE(s.seam, 3.0 * s.ringSeam);
            // Not flatter: the leaves and the grain go on inside.
            EXPECT_GE(s.texture, 0.75 * s.ringTexture);
        }
    }
}

} // namespace vintor
