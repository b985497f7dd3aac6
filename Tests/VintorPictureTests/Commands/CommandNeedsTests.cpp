// What each need of a command asks of the picture.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/Window/CommandNeeds.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// The rectangles painted and selected below lie inside this width and height, and each selection
// is built with the same two numbers as the picture it is put on.
constexpr int64_t needW = 40;
constexpr int64_t needH = 30;

// Each call makes a new layer, so no two pictures share one and a case can lock, hide or link its
// layers without touching the next.
std::shared_ptr<RasterLayer> needPainted(const char* name) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    // The fill is what lets the "painted" case hold for Need::content, while a RasterLayer with
    // nothing drawn on it fails that need.
    layer->pixels->fill(RectI(2, 2, 10, 10), 0xFF336699u);
    return layer;
}

// Bottom, Middle and Top, painted; Top active.
std::shared_ptr<Document> needThree() {
    // The cases lean on the order of the adds: layers[0] is Bottom, layers[1] is Middle and
    // layers[2] is Top. Nothing here sets the active layer, so Top is active only because it is
    // added last.
    auto d = std::make_shared<Document>(needW, needH);
    for (const char* name : {"Bottom", "Middle", "Top"}) d->add(needPainted(name));
    return d;
}

// One row of the table: arrange changes a fresh three-layer picture, then need is asked of it and
// the answer must equal holds. The text in what is printed on failure, to tell which row broke.
struct NeedCase {
    const char* what;
    std::function<void(Document&)> arrange;
    Need need;
    bool holds;
};

} // namespace

// Runs a table of small changes to the same three-layer picture, many of them in pairs where one
// change turns a need's answer round. A new need is covered by adding one row that holds and one
// that does not.
TEST(CommandNeeds, EachNeedAsksOneThingOfThePicture) {
    // Returns a step that adds the given layer as a fourth one and makes it active. The inner
    // lambda holds the shared pointer by value, because it runs in the loop at the end, long after
    // this call has returned.
    const auto activeIs = [](LayerPtr layer) {
        return [layer](Document& d) {
            d.add(layer);
            // Set outright, so that these rows do not depend on which layer add leaves active.
            d.active = layer;
        };
    };
    // An artboard is a group whose frame has artboard set, so it is still a group to the other
    // needs: the "artboard" row fails Need::pixels just as the "group" row does.
    const auto board = [] {
        auto group = std::make_shared<GroupLayer>();
        group->frame = std::make_shared<FrameSpec>();
        group->frame->artboard = true;
        group->children = {needPainted("Inside")};
        return group;
    };
    // Leaves the picture as needThree made it: three painted, visible layers, Top active, with no
    // selection, mask, effects or guide.
    const auto none = [](Document&) {};
    const std::vector<NeedCase> cases = {
        {"active layer", none, Need::layer, true},
        {"no active layer", [](Document& d) { d.active = nullptr; }, Need::layer, false},
        {"three layers", none, Need::twoLayers, true},
        {"one layer",
         [](Document& d) {
             // Cuts the list down to Bottom. Top was active and is no longer in the list, so the
             // active layer has to be moved to the one that remains.
             d.layers.resize(1);
             d.active = d.layers[0];
         },
         Need::twoLayers, false},
        {"one group of two counts three",
         [](Document& d) {
             // The list holds a single entry, yet two layers are found: the group and its two
             // children make 1 + 2 = 3. Counting only the top level would give 1 and fail the row.
             auto group = std::make_shared<GroupLayer>();
             // A closed group, so the row also shows that children count while they are folded
             // away.
             group->expanded = false;
             group->children = {needPainted("A"), needPainted("B")};
             d.layers = {group};
             d.active = group;
         },
         Need::twoLayers, true},
        {"raster", none, Need::raster, true},
        {"text is raster", activeIs(std::make_shared<TextLayer>()), Need::raster, true},
        {"smart object is raster", activeIs(std::make_shared<SmartObjectLayer>()), Need::raster, true},
        {"group is not raster", activeIs(std::make_shared<GroupLayer>()), Need::raster, false},
        {"adjustment is not raster", activeIs(std::make_shared<AdjustmentLayer>()), Need::raster, false},
        {"smart object is raster, not vector", activeIs(std::make_shared<SmartObjectLayer>()), Need::rasterNotVector,
         true},
        {"text is vector", activeIs(std::make_shared<TextLayer>()), Need::rasterNotVector, false},
        {"shape is vector", activeIs(std::make_shared<ShapeLayer>()), Need::rasterNotVector, false},
        {"group is no adjustment", activeIs(std::make_shared<GroupLayer>()), Need::notAdjustment, true},
        {"adjustment", activeIs(std::make_shared<AdjustmentLayer>()), Need::notAdjustment, false},
        {"no layer is no adjustment either", [](Document& d) { d.active = nullptr; }, Need::notAdjustment, false},
        {"top is the top", none, Need::notTop, false},
        {"middle is not the top", [](Document& d) { d.active = d.layers[1]; }, Need::notTop, true},
        {"top is not the bottom", none, Need::notBottom, true},
        {"bottom is the bottom", [](Document& d) { d.active = d.layers[0]; }, Need::notBottom, false},
        {"no selection", none, Need::selection, false},
        {"a selection", [](Document& d) { d.selection = Select::rect(needW, needH, RectI(1, 1, 5, 5)); },
         Need::selection, true},
        {"an empty selection", [](Document& d) { d.selection = Select::rect(needW, needH, RectI(0, 0, 0, 0)); },
         Need::selection, false},
        {"no mask", none, Need::noMask, true},
        {"no layer has no mask", [](Document& d) { d.active = nullptr; }, Need::noMask, true},
        {"a mask", [](Document& d) { d.active->mask = std::make_shared<Tiles>(0xFFFFFFFFu); }, Need::noMask, false},
        {"a mask is a mask", [](Document& d) { d.active->mask = std::make_shared<Tiles>(0xFFFFFFFFu); }, Need::mask,
         true},
        {"no mask is none", none, Need::mask, false},
        {"no effects", none, Need::effects, false},
        {"effects", [](Document& d) { d.active->effects = std::make_shared<LayerEffects>(); }, Need::effects, true},
        {"no guide", none, Need::guide, false},
        {"a guide", [](Document& d) { d.guides.push_back(Guide{true, 10}); }, Need::guide, true},
        {"no artboard", none, Need::artboard, false},
        {"an artboard", activeIs(board()), Need::artboard, true},
        {"one picked", none, Need::twoPicked, false},
        {"two picked", [](Document& d) { d.picked.insert(d.layers[0]->id); }, Need::twoPicked, true},
        {"two picked are not three", [](Document& d) { d.picked.insert(d.layers[0]->id); }, Need::threePicked,
         false},
        {"three picked",
         [](Document& d) {
             // Only two ids are added for three picked layers, since the active Top counts as
             // well: 1 + 2 = 3. The rows above add one id and get two.
             d.picked.insert(d.layers[0]->id);
             d.picked.insert(d.layers[1]->id);
         },
         Need::threePicked, true},
        {"no picked layer linked", none, Need::pickedLinked, false},
        {"a picked layer linked",
         [](Document& d) {
             // The link is on Bottom, not on the active Top, so one linked layer among the picked
             // ones is enough. The "active unlinked" row sets the same link and fails, because
             // Need::activeLinked looks at the active layer alone.
             d.layers[0]->link = 2;
             d.picked.insert(d.layers[0]->id);
         },
         Need::pickedLinked, true},
        {"active unlinked", [](Document& d) { d.layers[0]->link = 2; }, Need::activeLinked, false},
        {"active linked", [](Document& d) { d.active->link = 2; }, Need::activeLinked, true},
        {"plain pixels", none, Need::pixels, true},
        {"locked pixels", [](Document& d) { d.active->lockPixels = true; }, Need::pixels, false},
        {"locked pixels, mask edited",
         [](Document& d) {
             // The lock by itself fails the need, as the row above shows. With a mask present and
             // editMask on, edits go to the mask, so the lock on the layer's pixels no longer
             // counts.
             d.active->lockPixels = true;
             d.active->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             d.editMask = true;
         },
         Need::pixels, true},
        {"text", activeIs(std::make_shared<TextLayer>()), Need::pixels, false},
        {"smart object", activeIs(std::make_shared<SmartObjectLayer>()), Need::pixels, false},
        {"group", activeIs(std::make_shared<GroupLayer>()), Need::pixels, false},
        {"artboard", activeIs(board()), Need::pixels, false},
        {"no layer", [](Document& d) { d.active = nullptr; }, Need::pixels, false},
        {"no layer, quick mask",
         [](Document& d) {
             // Without an active layer the need fails, but a quick mask is something to edit in
             // its own right and meets it.
             d.active = nullptr;
             d.quickMask = std::make_shared<Tiles>(0xFF000000u);
         },
         Need::pixels, true},
        {"smart object takes filters", activeIs(std::make_shared<SmartObjectLayer>()), Need::pixelsOrSmart, true},
        {"text takes no filter", activeIs(std::make_shared<TextLayer>()), Need::pixelsOrSmart, false},
        {"plain raster", none, Need::plainRaster, true},
        {"text is not plain", activeIs(std::make_shared<TextLayer>()), Need::plainRaster, false},
        {"plain raster is not rasterized", none, Need::rasterizable, false},
        {"text is rasterized", activeIs(std::make_shared<TextLayer>()), Need::rasterizable, true},
        {"group is rasterized", activeIs(std::make_shared<GroupLayer>()), Need::rasterizable, true},
        {"adjustment is not rasterized", activeIs(std::make_shared<AdjustmentLayer>()), Need::rasterizable, false},
        {"painted", none, Need::content, true},
        {"empty", activeIs(std::make_shared<RasterLayer>()), Need::content, false},
        {"two top layers not picked", none, Need::unpickedTop, true},
        {"every top layer picked",
         [](Document& d) {
             // Bottom and Middle are picked here and Top is active, which leaves no layer of the
             // top level over.
             d.picked.insert(d.layers[0]->id);
             d.picked.insert(d.layers[1]->id);
         },
         Need::unpickedTop, false},
        {"the only layer is the active one",
         [](Document& d) {
             // No id is added to the picked set, and still no layer is left over: the active layer
             // counts as picked by being active.
             d.layers.resize(1);
             d.active = d.layers[0];
         },
         Need::unpickedTop, false},
        {"a layer inside the only group",
         [](Document& d) {
             // The active layer is the child, not the group around it, so the group remains as a
             // top-level layer that is neither active nor picked.
             auto group = std::make_shared<GroupLayer>();
             group->children = {needPainted("Inside")};
             d.layers = {group};
             d.active = group->children[0];
         },
         Need::unpickedTop, true},
        {"three shown", none, Need::twoShown, true},
        {"one shown",
         [](Document& d) {
             // Hiding Bottom and Middle leaves Top alone visible, 3 - 2 = 1, one short of the
             // need.
             d.layers[0]->visible = false;
             d.layers[1]->visible = false;
         },
         Need::twoShown, false},
    };
    for (const NeedCase& k : cases) {
        // Every row gets its own picture, since arrange changes it and a leftover mask or
        // selection would alter later answers.
        auto d = needThree();
        k.arrange(*d);
        EXPECT_EQ(CommandNeeds::holds(k.need, *d), k.holds) << k.what;
        // A single need also converts to a set of one, and met must give the same answer for it as
        // holds does.
        EXPECT_EQ(CommandNeeds::met(k.need, *d), k.holds) << k.what;
    }
}

// Keeps one picture throughout and changes it step by step, so the order of the lines matters: the
// selection makes a failing set pass, then the mask makes the same set fail again through its
// other need.
TEST(CommandNeeds, EveryNeedOfASetMustHold) {
    auto d = needThree();
    // A command that needs nothing can run on any picture, so the empty set is met.
    EXPECT_TRUE(CommandNeeds::met(Needs(), *d)) << "no needs";
    EXPECT_TRUE(CommandNeeds::met(Need::layer | Need::notBottom, *d));
    EXPECT_FALSE(CommandNeeds::met(Need::layer | Need::notTop, *d)) << "the top layer";
    EXPECT_FALSE(CommandNeeds::met(Need::selection | Need::noMask, *d)) << "no selection";
    d->selection = Select::rect(needW, needH, RectI(1, 1, 5, 5));
    EXPECT_TRUE(CommandNeeds::met(Need::selection | Need::noMask, *d));
    d->active->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    EXPECT_FALSE(CommandNeeds::met(Need::selection | Need::noMask, *d)) << "a mask already";
    // The last need of the set counts too.
    EXPECT_FALSE(CommandNeeds::met(Need::layer | Need::twoShown | Need::pixelsOrSmart | Need::rasterizable, *d));
}
