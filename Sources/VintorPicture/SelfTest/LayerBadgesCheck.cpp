// The layers panel's badge words come from the shared LayerBadges: a styled
// layer shows its clipping, blend mode, opacity and lock, a text layer the one
// word "text" and no frame tip; and a guide is grabbed within 4 points.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/LayerBadges.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"

#include <array>

namespace vintor::SelfTest {

void portability192(CheckDriver&) {
    section("Layer badges from the shared words (1.92)");
    const std::shared_ptr<Document> picture = SharedChecks::layered(400, 300);
    if (!picture || !picture->active) return;

    Layer& layer = *picture->active;
    layer.opacity = 0.5;
    layer.blend = BlendMode::multiply;
    layer.lockMove = true;
    layer.clip = true;
    const std::vector<std::string> expected = {"clipped", "Multiply", "50%", "\U0001F512 position"};
    check(LayerBadges::words(layer) == expected, "a layer's badges: clipped, its blend mode, its opacity, its locks (" +
                                                     list(LayerBadges::words(layer)) + ")");

    TextLayer text;
    text.text->text = "Hi";
    check(LayerBadges::words(text) == std::vector<std::string>{"text"} && !text.frame && !LayerBadges::tip(text),
          "a text layer says text");

    // A guide at 0 with the view unpanned: 4 points off still grabs it, 4.5 do not.
    const std::array<Guide, 1> guides = {Guide{true, 0}};
    const ViewState view;
    const bool reach = guideAt(view, guides, ViewPoint{4, 0}, true) == 0 &&
                       guideAt(view, guides, ViewPoint{-4, 0}, true) == 0 &&
                       guideAt(view, guides, ViewPoint{4.5, 0}, true) == -1;
    check(reach, "the guides' reach is this computer's 4 points (touchReach 1)");
}

} // namespace vintor::SelfTest
