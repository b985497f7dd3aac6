// Camera Raw through its widget-free session: the panel table, settings by
// name and as JSON, the tone curve and the histogram, a developed raw file's
// picture; then Filter > Camera Raw Filter live on a ramp picture: background
// previews, Before and Before / After, the keys, 100 % with its full-size
// detail, the white balance, resets, Default and Auto, OK as one step Undo
// takes back, and Cancel.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <cmath>
#include <set>

namespace vintor::SharedChecks {

// Averages Px::lum over every seventh pixel in storage order, starting with the first, so a
// picture that isn't empty gives at least one sample. A null or empty picture gives 0 and never
// reaches the division. A 1600 × 800 preview gives 182,858 samples; since 1600 is not a multiple
// of 7, the sampled columns shift from row to row instead of forming stripes.
double sampledMeanLuminance(const Bitmap32* picture) {
    if (!picture || picture->count() == 0) return 0;
    double sum = 0;
    int64_t n = 0;
    for (int64_t i = 0; i < picture->count(); i += 7) {
        sum += Px::lum(picture->px[size_t(i)]);
        ++n;
    }
    return sum / double(n);
}

namespace {

// Takes the shared pointer as the session holds it; a null one reads as 0, as in
// sampledMeanLuminance.
double developMeanLum(const std::shared_ptr<const Bitmap32>& b) { return sampledMeanLuminance(b.get()); }

// A missing picture or a place outside it reads as 0. Two missing pictures would therefore compare
// equal, so a check comparing pixels must also test that the pictures are there.
uint32_t developPixelAt(const std::shared_ptr<const Bitmap32>& b, int64_t x, int64_t y) {
    return b && x >= 0 && y >= 0 && x < b->w && y < b->h ? (*b)(x, y) : 0;
}

// The ids keep the order of the panel's rows, which the checks compare against written-out lists.
// Rows of other kinds are passed over: Basic is expected to have 17 rows but only 13 slider ids.
std::vector<std::string> developSliderIds(const DevelopPanel& panel) {
    std::vector<std::string> ids;
    for (const DevelopRow& row : panel.rows)
        if (row.kind == DevelopRow::Kind::slider) ids.push_back(row.id);
    return ids;
}

// The session's observer told what changed, as the session's own keys tell it.
void developTell(DevelopSession& session, DevelopSession::Change::Kind kind) {
    // Needed where a check writes a field such as mode or mixMode directly, because a plain
    // assignment tells the observer nothing. A session without an observer is left alone, since
    // calling an empty std::function would throw.
    if (session.shows) session.shows(DevelopSession::Change{kind, {}});
}

// The session's static model: no window.
void developModelChecks() {
    const std::vector<DevelopPanel>& panels = DevelopPanels::panels();

    // Panels.
    {
        // Four parallel lists are gathered, one entry a panel, so that names, folding and row
        // counts are each compared whole, order included. The described list serves only the
        // report's text.
        std::vector<std::string> described, names;
        std::vector<bool> folded;
        std::vector<size_t> rows;
        for (const DevelopPanel& p : panels) {
            described.push_back(p.name + " " + std::to_string(p.rows.size()));
            names.push_back(p.name);
            folded.push_back(p.folds);
            rows.push_back(p.rows.size());
        }
        std::vector<std::string> buttons;
        // Without this test an empty panel table would be indexed at 0 instead of failing the
        // check below.
        if (!panels.empty())
            for (const DevelopButton& b : panels[0].buttons) buttons.push_back(b.title);
        const bool ok = names == std::vector<std::string>{"Basic", "Tone Curve", "Detail", "Color Mixer"} &&
                        folded == std::vector<bool>{false, true, true, true} &&
                        buttons == std::vector<std::string>{"Auto", "Default"} &&
                        rows == std::vector<size_t>{17, 5, 8, 9};
        SelfTest::check(ok, "Camera Raw's panels: Basic (with Auto and Default), then Tone Curve, Detail and Color "
                            "Mixer folded away (" +
                                SelfTest::list(described) + ")");
    }

    // Settings by name.
    {
        const std::vector<std::string> basic = panels.empty() ? std::vector<std::string>{}
                                                              : developSliderIds(panels[0]);
        std::vector<std::string> all, mix;
        // rfind with position 0 matches only at the start of the id, so Mix4 goes to the mixer's
        // list and Tint to the other. The mixer's ids are kept apart because they are compared
        // with Mix0 to Mix7, while the rest must equal keys().
        for (const DevelopPanel& p : panels)
            for (const std::string& id : developSliderIds(p)) (id.rfind("Mix", 0) == 0 ? mix : all).push_back(id);
        std::vector<std::string> eight;
        for (int i = 0; i < 8; ++i) eight.push_back("Mix" + std::to_string(i));
        std::set<std::string> seen;
        bool unique = true;
        // The insert stands before unique in the condition, so it still runs after a duplicate has
        // been found and seen ends up holding every id. A second insert of the same id returns
        // false and makes unique false for good.
        for (const DevelopPanel& p : panels)
            for (const std::string& id : developSliderIds(p)) unique = seen.insert(id).second && unique;
        bool everyPath = true;
        // Each key must also have an entry in paths(), so a key added to one table and forgotten
        // in the other fails here.
        for (const std::string& key : DevelopPanels::keys()) everyPath = everyPath && DevelopPanels::paths().count(key);
        const std::vector<std::string> basicIds = {"Temperature", "Tint",       "Exposure", "Contrast", "Highlights",
                                                   "Shadows",     "Whites",     "Blacks",   "Texture",  "Clarity",
                                                   "Dehaze",      "Vibrance",   "Saturation"};
        const std::vector<std::string> keys = {"Temperature",     "Tint",           "Exposure",        "Contrast",
                                               "Highlights",      "Shadows",        "Whites",          "Blacks",
                                               "Texture",         "Clarity",        "Dehaze",          "Vibrance",
                                               "Saturation",      "CurveHighlights", "CurveLights",    "CurveDarks",
                                               "CurveShadows",    "Sharpening",     "SharpenRadius",   "SharpenDetail",
                                               "SharpenMasking",  "NoiseLuminance", "NoiseColor"};
        // The sliders' ids are compared both with keys() and with the list of 23 names written out
        // above. Adding, dropping or moving a setting therefore means changing this list as well
        // as the panel table.
        SelfTest::check(basic == basicIds && all == DevelopPanels::keys() && all == keys && mix == eight && unique &&
                            everyPath,
                        "Basic's twelve settings and the white balance's two in Camera Raw's order; every setting "
                        "once, the Color Mixer's eight colours too");
    }

    // Rows.
    {
        const auto& sliders = DevelopPanels::sliders();
        // An id that isn't in the map gives null, and the condition below tests each pointer
        // before using it, so a lost row fails the check instead of crashing it.
        const auto row = [&](const std::string& id) -> const DevelopRow* {
            const auto found = sliders.find(id);
            return found == sliders.end() ? nullptr : &found->second;
        };
        const DevelopRow* exposure = row("Exposure");
        const DevelopRow* radius = row("SharpenRadius");
        const DevelopRow* temperature = row("Temperature");
        const DevelopRow* aqua = row("Mix4");
        // Rounding is tried both ways: 0.4567 goes to the nearest hundredth, 0.46, and 140, past
        // the end of Contrast's range, is held at 100. The order of the conditions matters, as
        // each row must be known to exist before its text is asked for.
        const bool ok = DevelopPanels::lines().size() == 45 && exposure &&
                        DevelopPanels::line(*exposure) == "slider Exposure -5...5" && radius &&
                        DevelopPanels::line(*radius) == "slider Radius 0.5...3" && temperature &&
                        temperature->bar.size() == 2 && DevelopPanels::round("Exposure", 0.4567) == 0.46 &&
                        DevelopPanels::round("Contrast", 140) == 100 && aqua && aqua->title == "Aqua";
        SelfTest::check(ok, "each row says what it shows: Exposure from -5 to 5 in hundredths, Radius from 0.5 to 3, "
                            "the white balance's colours under Temperature");
    }

    // Settings as JSON, and back.
    {
        // Three settings are moved, one of them a single entry of an array, to show that plain
        // values and arrays both survive the way there and back. The untouched hue array must come
        // back equal too.
        DevelopSettings a;
        a.exposure = 0.5;
        a.sharpenRadius = 2;
        a.sat[2] = -30;
        const JSON json = DevelopPanels::json(a);
        const std::shared_ptr<DevelopSettings> back = DevelopPanels::settings(&json);
        // Pairs are counted only when the JSON is an object; anything else counts as 0 and fails.
        // 26 entries are expected although just three settings were moved, so the ones left at
        // their start are written as well.
        const size_t entries = json.kind() == JSON::Kind::object ? json.pairs().size() : 0;
        SelfTest::check(back && back->exposure == 0.5 && back->sharpenRadius == 2 && back->sat[2] == -30 &&
                            back->hue == a.hue && entries == 26,
                        "the settings by name and back, as an action keeps them");
    }

    // The tone curve's graph.
    {
        const DevelopSettings plain;
        DevelopSettings lights;
        lights.curveLights = 60;
        const std::vector<QPointF> straight = DevelopPanels::curvePoints(plain);
        const std::vector<QPointF> lifted = DevelopPanels::curvePoints(lights);
        // The size is tested first: on a curve of another length, diagonal starts false and stays
        // false.
        bool diagonal = straight.size() == 65;
        for (const QPointF& p : straight) diagonal = diagonal && std::fabs(p.y() - p.x()) < 1e-6;
        // The 65 points run from index 0 to 64. Lights must raise point 40 by more than 0.03 above
        // the straight line while both ends stay pinned at exactly 0 and 1. The size test comes
        // first and keeps the fixed indexes in range.
        const bool lift = lifted.size() == 65 && lifted[40].y() > lifted[40].x() + 0.03 && lifted[0].y() == 0 &&
                          lifted[64].y() == 1;
        SelfTest::check(diagonal && lift, "the Tone Curve's graph: straight with nothing set, lifted in the lights by "
                                          "Lights");
    }

    // The histogram.
    {
        // Six of the eight pixels are opaque with red 0x40 = 64, green 0x80 = 128 and blue 0x20 =
        // 32. The last two are white but fully clear. Were they counted, the reds would add up to
        // 8 instead of 6.
        Bitmap32 four(4, 2);
        for (size_t i = 0; i < 6; ++i) four.px[i] = 0xFF408020u;
        four.px[6] = four.px[7] = 0x00FFFFFFu;
        const auto h = DevelopSession::histogramOf(four);
        const auto k = DevelopSession::histogramHeights(h);
        int64_t reds = 0;
        if (h.size() == 3)
            for (int64_t c : h[0]) reds += c;
        const bool counts = h.size() == 3 && h[0].size() == 256 && h[1].size() == 256 && h[2].size() == 256 &&
                            h[0][64] == 6 && h[1][128] == 6 && h[2][32] == 6 && reds == 6;
        // The fullest bin has height 1, the square root of 6 / 6, and its empty neighbour has 0.
        // No channels in gives no heights out, which the next line tests.
        const bool heights = k.size() == 3 && k[0].size() == 256 && k[0][64] == 1 && k[0][65] == 0;
        const bool empty = DevelopSession::histogramHeights({}).empty();
        SelfTest::check(counts && heights && empty, "the histogram counts the pixels that show, channel by channel; "
                                                    "its heights are the square roots against the most");
    }

    // A developed raw file's picture.
    {
        // The check never makes a file of this name: the picture comes from the bitmap handed in,
        // and the path gives it its name. The empty undo title shows that building it left no step
        // behind.
        const Bitmap32 developed(30, 20);
        const std::shared_ptr<Document> picture = Develop::rawPicture(SelfTest::out / "not-there-194.dng", developed);
        const bool ok = picture && picture->width() == 30 && picture->height() == 20 && picture->layers.size() == 1 &&
                        picture->layers[0]->name == "Background" && picture->name == "not-there-194.dng" &&
                        picture->history().undoTitle().empty();
        SelfTest::check(ok, "a raw file's developed picture is a fresh picture of one layer named after its file; its "
                            "window is titled Camera Raw – and its name");
    }
}

} // namespace

// Runs the model checks, then takes one window through a whole session. The steps depend on each
// other: Exposure set early is still 1 when the panels are reset, and the composite, step count
// and undo title taken at the start are what OK, Undo and Cancel are measured against. A step put
// in between must leave mode, zoom and settings as the next one expects them. The early returns
// close what has been opened.
void develop(CheckDriver& driver) {
    SelfTest::section("Shared code: Camera Raw (the same checks on every edition)");
    developModelChecks();

    using Kind = DevelopSession::Change::Kind;
    const CheckWindow window = driver.show(rampPicture(2000, 1000));
    if (!driver.model(window)) {
        SelfTest::check(false, "a picture opens in a window");
        return;
    }
    // Every reading goes through the window; one gone half way reads as nothing.
    const auto doc = [&]() -> Document* {
        PictureWindowModel* m = driver.model(window);
        return m ? &m->doc() : nullptr;
    };
    // Renders all the layers over the picture's full 2000 × 1000, so a change anywhere in it shows
    // up in a comparison.
    const auto composite = [&]() -> std::shared_ptr<Bitmap32> {
        Document* d = doc();
        return d ? Compositor::render(d->layers, RectI(0, 0, 2000, 1000)) : nullptr;
    };
    const auto steps = [&]() -> int64_t {
        Document* d = doc();
        return d ? int64_t(d->history().stateList().size()) : 0;
    };
    const auto undoTitle = [&]() -> std::string {
        Document* d = doc();
        return d ? d->history().undoTitle() : std::string();
    };
    // The kind is tested before the cast, since static_pointer_cast checks nothing itself. A
    // missing or other kind of layer reads as 0.
    const auto activePixel = [&](int64_t x, int64_t y) -> uint32_t {
        Document* d = doc();
        if (!d || !d->active || d->active->kind() != LayerKind::raster) return 0;
        return std::static_pointer_cast<RasterLayer>(d->active)->pixels->get(x, y);
    };
    // Running out of time isn't reported here: the wait simply ends. Each check that follows must
    // therefore test the outcome itself and not assume that the condition came true.
    const auto wait = [&](const std::function<bool()>& until, double seconds = 10) {
        driver.spinUntil(seconds, until);
    };
    // A session still open is cancelled before its window closes. The local pointer holds the
    // session while finish runs, even if finish lets go of DevelopSession::current.
    const auto endAll = [&] {
        if (const auto open = DevelopSession::current) open->finish(false);
        driver.close(window);
    };

    Document* picture = doc();
    if (!picture->active || picture->active->kind() != LayerKind::raster) {
        SelfTest::check(false, "the picture has its layer");
        endAll();
        return;
    }
    // Taken before Camera Raw opens; these three stay fixed to the end as the measure of an
    // unchanged picture.
    const std::shared_ptr<Bitmap32> c0 = composite();
    const int64_t n0 = steps();
    const std::string t0 = undoTitle();
    // Both renderings must exist, so a window that has gone counts as a difference and not as a
    // match.
    const auto sameAsC0 = [&] {
        const std::shared_ptr<Bitmap32> now = composite();
        return now && c0 && flatEqualShared(*now, *c0);
    };

    driver.perform(window, Cmd::cameraRawFilter);
    // This copy keeps the first session alive after it has closed. The checks still read its
    // isOpen after OK, and later compare it with the second session.
    const std::shared_ptr<DevelopSession> s1 = DevelopSession::current;
    if (!s1) {
        SelfTest::check(false, "Filter › Camera Raw Filter opens Camera Raw on the layer");
        endAll();
        return;
    }
    DevelopSession& s = *s1;
    // Sets the mode as the window's buttons do, then waits for its preview.
    const auto showMode = [&](int mode) {
        // The count is read before anything changes. Read after changed(), it could already
        // include the new preview, and the wait would then run its full time for another one.
        const int64_t before = s.renders;
        s.mode = mode;
        developTell(s, Kind::mode);
        s.changed();
        wait([&] { return s.renders > before; });
    };

    // The first preview.
    wait([&] { return s.renders > 0; });
    {
        // Each channel's bins must add up to the number of pixels in the preview copy, so every
        // pixel is counted once in red, in green and in blue.
        bool counted = s.hist.size() == 3 && s.proxy;
        if (counted)
            for (const auto& channel : s.hist) {
                int64_t sum = 0;
                for (int64_t c : channel) sum += c;
                counted = counted && sum == s.proxy->w * s.proxy->h;
            }
        // The layer is 2000 pixels across and the copy 1600, so the scale is 1600 / 2000 = 0.8.
        // The status must be empty by the time the first preview is in.
        const bool ok = s.renders > 0 && s.title == "Camera Raw Filter" && s.src.w == 2000 && s.src.h == 1000 &&
                        s.proxy && s.proxy->w == 1600 && std::fabs(s.proxyScale - 0.8) <= 1e-9 && s.status.empty() &&
                        counted;
        SelfTest::check(ok, "Filter › Camera Raw Filter opens Camera Raw on the layer: the preview worked out on a copy "
                            "1600 pixels across, with its histogram (" +
                                std::to_string(s.renders) + " previews)");
    }

    // A setting worked out in the background.
    const double m0 = developMeanLum(s.shown);
    {
        // From here the pattern is: note the count, change a setting, wait for the count to pass
        // it. Reading shown straight after set could still give the old preview.
        const int64_t before = s.renders;
        s.set("Exposure", 1);
        wait([&] { return s.renders > before; });
        const double m1 = developMeanLum(s.shown);
        SelfTest::check(m1 > m0 + 15 && s.s->exposure == 1,
                        "a setting changed is worked out in the background and shown (Exposure +1: " +
                            fixedDecimals(m0, 0) + " to " + fixedDecimals(m1, 0) + ")");
    }
    // Holds on to the preview with Exposure at 1, because shown moves on with every later one.
    // Before / After is compared with this picture.
    const std::shared_ptr<const Bitmap32> d = s.shown;

    // Before, and Before / After.
    showMode(2);
    {
        // Stands in when before is missing, so that nothing null is dereferenced.
        const Bitmap32 none(1, 1);
        const bool same = s.shown && flatEqualShared(*s.shown, s.before ? *s.before : none);
        // Exposure is still 1 in the settings here, yet the brightness must be back within 1.5 of
        // the first preview's: the mode changes what is shown and not what is set.
        SelfTest::check(same && s.mode == 2 && std::fabs(developMeanLum(s.shown) - m0) < 1.5,
                        "Before shows the picture as it was");
    }
    showMode(1);
    {
        const bool all = s.shown && s.before && d;
        // The preview is 1600 across, so its middle is at 800: x = 100 lies in the left half and x
        // = 1500 in the right. The last condition asks that the two versions really differ at the
        // left pixel, without which the match with before would prove little.
        const uint32_t left = developPixelAt(s.shown, 100, 500);
        const bool ok = s.mode == 1 && all && left == developPixelAt(s.before, 100, 500) &&
                        developPixelAt(s.shown, 1500, 500) == developPixelAt(d, 1500, 500) &&
                        left != developPixelAt(d, 100, 500);
        SelfTest::check(ok, "Before / After: the picture as it was on the left of its middle, as developed on the "
                            "right");
    }
    showMode(0);

    // The window's keys.
    {
        s.key("p", false, false);
        const int afterP = s.mode;
        s.key("p", false, false);
        const int afterPP = s.mode;
        s.key("q", false, false);
        const int afterQ = s.mode;
        s.key("i", false, false);
        const bool picking = s.picking;
        s.key("i", false, false);
        const bool k = s.key("k", false, false);
        SelfTest::check(afterP == 2 && afterPP == 0 && afterQ == 1 && picking && !k && !s.picking,
                        "keys: P shows the picture before and back, Q steps through before and after, I takes the "
                        "eyedropper");
        // Q left the session in mode 1; the zoom checks go on from the plain developed view.
        showMode(0);
    }

    // 100 % and its detail at full size.
    const auto middle = [&] { return s.viewBounds().center(); };
    {
        // The part at full size has a counter of its own, details, apart from the renders that
        // count previews.
        const int64_t before = s.details;
        s.zoomTo(1, middle());
        wait([&] { return s.details > before; });
        // The rectangle is held against 2000 × 1000, the layer's own pixels, and not against the
        // 1600-pixel copy.
        const bool rect = s.detailImage && s.detailRect && s.detailRect->w > 0 && s.detailRect->right() <= 2000 &&
                          s.detailRect->bottom() <= 1000;
        // Entry 3 of the zoom list is 100%. If the picture is fitted to the view and that happens
        // to be 100%, entry 0 is accepted as well, so the check doesn't depend on the window's
        // size.
        const bool ok = std::fabs(s.z - 1) <= 1e-9 && (s.zoomIndex() == 3 || (s.fit && s.zoomIndex() == 0)) &&
                        s.details > before && rect && s.detailFrame().has_value() && s.status.empty();
        SelfTest::check(ok, "zoomed to 100%, the part in view is worked out again at full size (" +
                                (s.detailRect ? s.detailRect->description() : std::string("none")) + ")");
    }
    {
        // From a zoom of 1 this gives 1.37, which must read 137% and have the index -1, meaning no
        // entry in the list.
        const double zoom = s.z * 1.37;
        s.zoomTo(zoom, middle());
        const std::string words = s.zoomWords();
        SelfTest::check(s.zoomIndex() == -1 && words == decimal(toInt(std::round(zoom * 100))) + "%",
                        "a zoom not in the list is shown as itself (" + words + ")");
    }
    s.key("0", true, false);
    wait([&] { return !s.detailImage; }, 2);
    SelfTest::check(s.fit && s.zoomIndex() == 0 && !s.detailImage,
                    "Ctrl+0 fits the picture in the view again and lets the part at full size go");

    // The white balance.
    s.pick(1600.0, 200.0);
    // whiteBalance is 0 for As Shot, 1 for Auto and 2 for Custom. A pick must end in Custom.
    SelfTest::check(s.s->temperature < -5 && s.whiteBalance == 2,
                    "the white balance eyedropper on a warm grey card turns Temperature cooler (" +
                        fixedDecimals(s.s->temperature, 1) + "), the white balance Custom");
    s.setWhite(0, 0, 0);
    SelfTest::check(s.s->temperature == 0 && s.s->tint == 0 && s.whiteBalance == 0,
                    "White balance As Shot puts Temperature and Tint back");
    {
        // The estimate is made from the preview copy and takes no settings, so working it out
        // again after setting it must give the same numbers. That is why they are compared
        // exactly.
        const Develop::WhiteBalance found = Develop::autoWhite(*s.proxy);
        s.setWhite(found.temperature, found.tint, 1);
        const Develop::WhiteBalance again = Develop::autoWhite(*s.proxy);
        SelfTest::check(s.whiteBalance == 1 && s.s->temperature == again.temperature && s.s->tint == again.tint,
                        "White balance Auto works them out from the picture (Temperature " +
                            fixedDecimals(s.s->temperature, 0) + ", Tint " + fixedDecimals(s.s->tint, 0) + ")");
    }
    // slid is used here and not set, as the move of a slider has to turn Auto, left by the step
    // before, into Custom.
    s.slid("Tint", 5);
    SelfTest::check(s.whiteBalance == 2 && s.s->tint == 5, "moving Tint makes the white balance Custom");

    // Resets of a slider and of a panel.
    {
        s.reset("Tint");
        s.setWhite(0, 0, 0);
        s.set("Contrast", 40);
        // reset hands back the value it went to, so a caller can move its slider there. The tips
        // are tried on two settings because their starts differ: SharpenRadius begins at 1 and
        // Exposure at 0.
        const double back = s.reset("Contrast");
        SelfTest::check(back == 0 && s.s->contrast == 0 &&
                            s.resetTip("SharpenRadius") == "Double-click to set back to 1" &&
                            s.resetTip("Exposure") == "Double-click to set back to 0",
                        "a slider's double-click sets it back to its start, which its tip says");
    }
    // These lines put one changed value into each of Tone Curve, Detail and Color Mixer, and
    // Exposure is still 1 in Basic. The resets below can then show that the other panels' values
    // survive.
    s.set("CurveShadows", 60);
    s.set("Sharpening", 100);
    // mixMode decides which array a Mix id reads and writes, so it must be set first: with 1, Mix5
    // goes to sat[5] and leaves hue[5] at 0.
    s.mixMode = 1;
    developTell(s, Kind::settings);
    s.set("Mix5", -80);
    SelfTest::check(s.mixMode == 1 && s.value("Mix5") == -80 && s.s->sat[5] == -80 && s.s->hue[5] == 0,
                    "the Color Mixer's Saturation of a colour");
    {
        // The panels are reset one by one, and each result is noted before the next reset. Curve
        // shadows go to 0 while -80 and 100 stay; then the mixer's -80 goes while the 100 stays;
        // then the 100 goes while Exposure stays 1. Basic comes last, with Contrast at 30 to give
        // it a second value to clear.
        s.resetPanel("Tone Curve");
        const bool a = s.s->curveShadows == 0 && s.s->sat[5] == -80 && s.s->sharpening == 100;
        s.resetPanel("Color Mixer");
        const bool b = s.s->sat == DevelopSettings().sat && s.s->sharpening == 100;
        s.resetPanel("Detail");
        const bool c = s.s->sharpening == 0 && s.s->exposure == 1;
        s.set("Contrast", 30);
        s.resetPanel("Basic");
        const bool e = s.s->exposure == 0 && s.s->contrast == 0 && s.whiteBalance == 0;
        SelfTest::check(a && b && c && e, "each panel's reset puts its own settings back, and only those (" +
                                              SelfTest::value(a) + ", " + SelfTest::value(b) + ", " +
                                              SelfTest::value(c) + ", " + SelfTest::value(e) + ")");
    }

    // Default and Auto.
    {
        s.mixMode = 0;
        developTell(s, Kind::settings);
        s.set("Exposure", 2);
        s.defaults();
        // Copied at once, because autoTones is about to set Exposure anew.
        const double e0 = s.s->exposure;
        s.autoTones();
        // Works out the same answer independently: default settings, as defaults() has just left
        // them, the same preview copy and its scale, and a token that nothing cancels. There is no
        // wait after autoTones, so it must have stored the tones by the time it returns.
        const std::shared_ptr<DevelopSettings> expected =
            Develop::autoTone(*s.proxy, DevelopSettings(), s.context(s.proxyScale, std::make_shared<CancelToken>()));
        const DevelopSettings& now = *s.s;
        const bool tones = expected && now.exposure == expected->exposure && now.contrast == expected->contrast &&
                           now.highlights == expected->highlights && now.shadows == expected->shadows &&
                           now.whites == expected->whites && now.blacks == expected->blacks;
        SelfTest::check(e0 == 0 && tones, "Default sets everything back; Auto sets the tones for the picture "
                                          "(Exposure " +
                                              fixedDecimals(now.exposure, 2) + ", Contrast " +
                                              fixedDecimals(now.contrast, 0) + ")");
    }

    // OK: the layer developed at full size as one step.
    {
        // Clears Auto's tones so that Exposure +1 alone accounts for the brighter pixel
        // afterwards.
        s.defaults();
        const int64_t before = s.renders;
        s.set("Exposure", 1);
        wait([&] { return s.renders > before; });
        // Read before OK: the previews leave the layer's own pixels alone, so this is still the
        // original pixel.
        const uint32_t p0 = activePixel(500, 500);
        s.finish(true);
        // OK works on the full 2000 × 1000 layer, hence up to 30 seconds. The window must be idle
        // and the step recorded; the session's own closing is waited for separately.
        wait([&] { return !driver.busy(window) && undoTitle() == "Camera Raw Filter"; }, 30);
        wait([&] { return !DevelopSession::current && !s.isOpen; }, 5);
        const uint32_t p1 = activePixel(500, 500);
        SelfTest::check(undoTitle() == "Camera Raw Filter" && steps() == n0 + 1 && Px::lum(p1) > Px::lum(p0) + 10 &&
                            !DevelopSession::current && !s.isOpen,
                        "OK develops the layer at full size, as one step: Camera Raw Filter (" + SelfTest::hex(p0) +
                            " to " + SelfTest::hex(p1) + ")");
    }
    driver.perform(window, Cmd::undoStep);
    // Compares the whole rendering and not just the sampled pixel. The undone step stays in the
    // history's list, which is why Cancel's check below still expects n0 + 1.
    SelfTest::check(sameAsC0(), "Undo puts the layer back exactly");

    // Cancel.
    driver.perform(window, Cmd::cameraRawFilter);
    const std::shared_ptr<DevelopSession> s2 = DevelopSession::current;
    // The same session again would mean that the first one never closed, and its counters and
    // settings would spoil the check.
    if (!s2 || s2 == s1) {
        SelfTest::check(false, "Camera Raw opens again");
    } else {
        wait([&] { return s2->renders > 0; });
        // Waits for the first preview and then for the one with Exposure 2, so Cancel is tried
        // when a changed picture is already showing.
        const int64_t shown = s2->renders;
        s2->set("Exposure", 2);
        wait([&] { return s2->renders > shown; });
        s2->finish(false);
        wait([&] { return !DevelopSession::current && !driver.busy(window); }, 5);
    }
    // After Undo the title is t0 and the list holds n0 + 1 states; both must be the same after
    // Cancel. A rise in either would mean that the cancelled session had left a step.
    SelfTest::check(sameAsC0() && undoTitle() == t0 && steps() == n0 + 1 && !DevelopSession::current &&
                        !driver.busy(window),
                    "Cancel leaves the layer as it was and adds no step");

    // Also runs after a failed check above, where a session may still be open and would outlast
    // the window.
    endAll();
}

} // namespace vintor::SharedChecks
