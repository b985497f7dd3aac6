/*
 * Turns each fixture into one SVG string, hands that same string to render() and to a spawned
 * rsvg-convert, and reduces the two bitmaps to a mean and a 99th percentile of pixel differences
 * that must stay within the tolerances. The parameter of the main test is an index into the
 * fixture list, which also supplies the test names. A second test, switched on by an environment
 * variable, goes through the same two drawing steps but writes the pictures to a contact sheet for
 * the eye instead of judging them.
 */
#include "VintorEngine/Files/Svg/SvgRender.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"

#include "Programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Our SVG drawings beside librsvg's (its rsvg-convert program) at 400 x 300
// pixels: every fixture is drawn by both and compared pixel by pixel. Skipped
// where rsvg-convert is not installed.
//
// Left out on purpose, where we and librsvg draw differently by design or by
// librsvg's own ways: text, images, markers, masks and patterns; a transform,
// opacity or clip on the root element, and content outside a nested svg's or
// symbol's viewport, which our walk does not apply; a clip on a use with x or
// y, which we place before the use's move and librsvg after it; percentages and
// units in gradient coordinates, which we read as fractions of the box and
// plain numbers; bounding-box gradients on turned or slanted shapes, whose box
// librsvg takes around the turned outline; clip-rule, which we take from
// fill-rule (the fixtures give both); a polygon with an odd count of numbers
// (we keep its whole points, librsvg draws nothing); em lengths without a
// font size, which librsvg reads at its own default size.

namespace vintor::SvgReader {

namespace conformance {

namespace fs = std::filesystem;

// The same size stands as literals in document() and in the arguments of rsvg-convert, and the
// fixtures place their shapes for it, so a change here needs all of them changed together.
constexpr int64_t drawW = 400, drawH = 300;

// The tolerances, in levels of 255 of premultiplied colour and alpha, of the
// largest of a pixel's four channel differences over the pixels either drawing
// paints: its mean and its 99th percentile. Both sides draw through Cairo, so
// most fixtures come out the same to the level; measured at worst a mean of
// 0.43 (gradients, where our 4,096-entry ramp rounds otherwise than pixman's
// exact one) and a 99th percentile of 4 (arcs, whose cubics are our own). The
// tolerances leave about twice that.
constexpr double meanTolerance = 0.75;
// A whole number because single differences are whole levels. The limit is inclusive: a percentile
// of 8 passes and 9 fails. About one painted pixel in a hundred may differ by more without
// failing, which leaves room for stray edge pixels, while the mean catches a small shift spread
// over the whole drawing.
constexpr int p99Tolerance = 8;

// One drawing to compare. Rows are built by position in the order name, body, root, so a new field
// belongs at the end with a default, as root has.
struct Fixture {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest requires. It is also what SVG_SHEET_ONLY is matched against,
    // where a comma would split it. The pointer refers to a string literal, so copies of a Fixture
    // stay valid.
    const char* name;
    // The markup between the root's tags. It is pasted in as it stands, so it must be well-formed
    // XML by itself, with its own definitions for the ids it refers to.
    std::string body;
    // Attributes of the root beyond its size and namespaces.
    std::string root = "";
};

// Wraps the body in a root element that declares both the SVG and the xlink namespace, since some
// fixtures use href and others xlink:href. Nothing is escaped.
std::string document(const Fixture& f) {
    // The extra root attributes follow the size, so a fixture must not give width, height or a
    // namespace again: XML forbids the same attribute twice, and neither side could then be
    // expected to read the document. An empty root only leaves a space before the closing bracket.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400\" "
           "height=\"300\" " +
           f.root + ">" + f.body + "</svg>";
}

// The list is built on the first call and then stays the same for the run, so the test range, the
// name generator and the test body all mean the same fixture by an index. Each entry becomes a
// document of its own, which is why short ids such as r and u can return from one fixture to the
// next. A new entry needs to paint at least one pixel in a hundred on both sides, or the test
// fails on the count.
const std::vector<Fixture>& fixtures() {
    // Rows with two values leave the root plain, so one user unit is one pixel. Those with a third
    // set a viewBox: viewbox_meet fits 200 by 100 units into 400 by 300 pixels at scale 2, the
    // smaller of 2 and 3, which fills 400 by 200 and leaves 50 empty pixels above and below.
    // Attribute values are in single quotes so that the C++ strings need no escapes.
    static const std::vector<Fixture> all = {
        {"rects",
         "<rect x='20' y='20' width='160' height='110' fill='#d03020'/>"
         "<rect x='220' y='20' width='160' height='110' fill='#2060c0' stroke='#103060' stroke-width='8'/>"
         "<rect x='20.5' y='160.25' width='150.3' height='119.6' fill='green' fill-opacity='0.6'/>"
         "<rect x='200' y='150' width='180' height='130' fill='none' stroke='orange' stroke-width='14' "
         "stroke-opacity='0.7'/>"
         "<rect x='90' y='90' width='240' height='120' fill='rgb(120,40,200)' stroke='black' stroke-width='10' "
         "opacity='0.5'/>"},
        {"rounded_rects",
         "<rect x='20' y='20' width='160' height='110' rx='30' fill='#d03020'/>"
         "<rect x='220' y='20' width='160' height='110' ry='20' fill='#2060c0'/>"
         "<rect x='20' y='160' width='160' height='120' rx='60' ry='20' fill='#30a050' stroke='#104020' "
         "stroke-width='6'/>"
         "<rect x='220' y='160' width='160' height='120' rx='200' fill='none' stroke='purple' stroke-width='10'/>"},
        {"circles_ellipses",
         "<circle cx='90' cy='80' r='60' fill='#e0a020'/>"
         "<circle cx='300' cy='80' r='55.5' fill='none' stroke='#2050d0' stroke-width='12'/>"
         "<ellipse cx='110' cy='220' rx='90' ry='50' fill='teal' stroke='black' stroke-width='3'/>"
         "<ellipse cx='300' cy='220' rx='40' ry='70' fill='crimson' fill-opacity='0.5' stroke='navy' "
         "stroke-width='8' stroke-opacity='0.5'/>"},
        {"lines",
         "<line x1='20' y1='20' x2='380' y2='20' stroke='black' stroke-width='1'/>"
         "<line x1='20' y1='40.5' x2='380' y2='40.5' stroke='red' stroke-width='3'/>"
         "<line x1='20' y1='70' x2='380' y2='280' stroke='#2080f0' stroke-width='18'/>"
         "<line x1='380' y1='70' x2='20' y2='280' stroke='#20a040' stroke-width='9' stroke-opacity='0.6'/>"
         "<line x1='200' y1='60' x2='200' y2='290' stroke='orange' stroke-width='25' fill='red'/>"},
        {"polylines_polygons",
         "<polyline points='20,140 60,30 100,120 140,40 180,140' fill='none' stroke='#d03020' stroke-width='8'/>"
         "<polyline points='220,140 260,30 300,120 340,40 380,140' fill='#f0c040' stroke='none'/>"
         "<polygon points='100,160 124,230 40,185 160,185 76,230' fill='#2060c0' fill-rule='evenodd' "
         "stroke='black' stroke-width='2'/>"
         "<polygon points='300,160 324,230 240,185 360,185 276,230' fill='#30a050' stroke='black' "
         "stroke-width='2'/>"
         "<polygon points='20,290 380,290 200,245' fill='gray' stroke='gray' stroke-width='1'/>"},
        {"path_curves",
         "<path d='M20 150 C 60 20, 140 20, 180 150 S 300 280, 380 150' fill='none' stroke='#d03020' "
         "stroke-width='10'/>"
         "<path d='m20 280 q 40 -80 80 0 t 80 0 t 80 0 t 80 0 t 40 0' fill='none' stroke='#2060c0' "
         "stroke-width='6'/>"
         "<path d='M40 40 h 80 v 60 c 0 20 -40 40 -60 20 s -20 -40 -20 -80 z M60 50 h 40 v 30 h -40 z' "
         "fill='#30a050' fill-rule='evenodd'/>"
         "<path d='M260 30 Q 380 30 340 110 T 260 110 Z' fill='#f0c040' stroke='black' stroke-width='3'/>"},
        {"path_arcs",
         "<path d='M80 80 L 140 80 A 60 60 0 0 1 20 80 Z' fill='#d03020'/>"
         "<path d='M200 30 a 60 30 0 1 0 80 40' fill='none' stroke='#2060c0' stroke-width='8'/>"
         "<path d='M300 40 A 40 20 30 1 1 360 120' fill='none' stroke='#30a050' stroke-width='6'/>"
         "<path d='M40 180 A 10 10 0 0 1 160 180 A 30 60 0 0 0 40 280 Z' fill='#f0c040' stroke='black' "
         "stroke-width='3'/>"
         "<path d='M200 240 a 50 50 0 1 1 100 0 a 50 50 0 1 1 -100 0 M230 240 a 20 20 0 1 0 40 0 "
         "a 20 20 0 1 0 -40 0' fill='purple' fill-rule='evenodd'/>"
         "<path d='M320 170 A 30 50 -45 0 1 390 280' fill='none' stroke='teal' stroke-width='10'/>"},
        {"transforms",
         "<g transform='translate(60 40)'><rect width='80' height='50' fill='#d03020'/>"
         "<g transform='rotate(30)'><rect x='90' width='80' height='20' fill='#2060c0'/></g></g>"
         "<rect x='250' y='30' width='100' height='60' fill='#30a050' transform='rotate(-20 300 60)'/>"
         "<g transform='scale(2 0.5)'><circle cx='50' cy='440' r='30' fill='#f0c040' stroke='black' "
         "stroke-width='4'/></g>"
         "<g transform='translate(300 220) scale(1.5) rotate(45)'><rect x='-25' y='-25' width='50' height='50' "
         "fill='none' stroke='purple' stroke-width='5'/></g>"},
        {"skew_matrix",
         "<rect x='30' y='20' width='100' height='100' fill='#d03020' transform='skewX(25)'/>"
         "<rect x='220' y='0' width='100' height='80' fill='#2060c0' transform='skewY(15)'/>"
         "<g transform='matrix(0.8 0.3 -0.4 0.9 120 150)'><rect width='120' height='80' fill='#30a050' "
         "stroke='black' stroke-width='4'/><circle cx='60' cy='40' r='25' fill='white'/></g>"
         "<path d='M0 0 L 60 0 L 30 50 Z' fill='#f0c040' transform='translate(300 200) skewX(-30) scale(1.2)'/>"},
        {"viewbox_meet",
         "<rect width='200' height='100' fill='#eeeeee'/>"
         "<circle cx='50' cy='50' r='45' fill='#d03020'/>"
         "<rect x='110' y='10' width='80' height='80' fill='#2060c0' stroke='black' stroke-width='2'/>",
         "viewBox='0 0 200 100'"},
        {"viewbox_slice",
         "<rect width='100' height='100' fill='#eeeeee'/>"
         "<circle cx='50' cy='50' r='40' fill='#30a050'/>"
         "<rect x='0' y='0' width='20' height='20' fill='#d03020'/>"
         "<rect x='80' y='80' width='20' height='20' fill='#2060c0'/>",
         "viewBox='0 0 100 100' preserveAspectRatio='xMaxYMax slice'"},
        {"viewbox_none",
         "<rect width='100' height='100' fill='#eeeeee'/>"
         "<circle cx='50' cy='50' r='40' fill='none' stroke='#d03020' stroke-width='6'/>"
         "<path d='M10 90 L 50 10 L 90 90 Z' fill='#f0c040' fill-opacity='0.7'/>",
         "viewBox='0 0 100 100' preserveAspectRatio='none'"},
        {"nested_viewports",
         "<rect x='10' y='10' width='180' height='130' fill='#eeeeee'/>"
         "<svg x='10' y='10' width='180' height='130' viewBox='0 0 50 50' preserveAspectRatio='xMinYMin meet'>"
         "<rect width='50' height='50' fill='#d03020'/><circle cx='25' cy='25' r='20' fill='white'/></svg>"
         "<rect x='210' y='10' width='180' height='130' fill='#eeeeee'/>"
         "<svg x='210' y='10' width='180' height='130' viewBox='0 0 50 50' preserveAspectRatio='xMaxYMax meet'>"
         "<rect width='50' height='50' fill='#2060c0'/><circle cx='25' cy='25' r='20' fill='white'/></svg>"
         "<rect x='10' y='160' width='180' height='130' fill='#eeeeee'/>"
         "<svg x='10' y='160' width='180' height='130' viewBox='0 0 80 40'>"
         "<rect width='80' height='40' fill='#30a050'/><circle cx='40' cy='20' r='15' fill='white'/></svg>"
         "<svg x='210' y='160' width='180' height='130' viewBox='0 0 50 50' preserveAspectRatio='none'>"
         "<rect width='50' height='50' fill='#f0c040'/><circle cx='25' cy='25' r='20' fill='white'/></svg>"},
        {"stroke_caps",
         "<g stroke-width='30' stroke='#2060c0'>"
         "<line x1='60' y1='60' x2='340' y2='60' stroke-linecap='butt'/>"
         "<line x1='60' y1='150' x2='340' y2='150' stroke-linecap='round'/>"
         "<line x1='60' y1='240' x2='340' y2='240' stroke-linecap='square'/></g>"
         "<path d='M60 20 V 280 M340 20 V 280' stroke='#d03020' stroke-width='1'/>"},
        {"stroke_joins",
         "<g fill='none' stroke='#30a050' stroke-width='24'>"
         "<polyline points='30,120 80,30 130,120' stroke-linejoin='miter'/>"
         "<polyline points='160,120 210,30 260,120' stroke-linejoin='round'/>"
         "<polyline points='290,120 340,30 390,120' stroke-linejoin='bevel'/>"
         "<path d='M40 270 L 120 170 L 200 270 L 280 170 L 360 270' stroke-linejoin='round' "
         "stroke-linecap='round' stroke='#2060c0'/></g>"},
        {"miter_limits",
         "<g fill='none' stroke='#d03020' stroke-width='14'>"
         "<polyline points='30,270 70,40 110,270' stroke-miterlimit='1'/>"
         "<polyline points='150,270 190,40 230,270'/>"
         "<polyline points='270,270 310,40 350,270' stroke-miterlimit='10'/></g>"
         "<path d='M40 20 l 100 0 l -100 20 Z' fill='none' stroke='#2060c0' stroke-width='6' "
         "stroke-miterlimit='20'/>"},
        {"stroke_dashes",
         "<g fill='none' stroke-width='8'>"
         "<line x1='20' y1='20' x2='380' y2='20' stroke='black' stroke-dasharray='20 10'/>"
         "<line x1='20' y1='45' x2='380' y2='45' stroke='#d03020' stroke-dasharray='30 10 5 10'/>"
         "<line x1='20' y1='70' x2='380' y2='70' stroke='#2060c0' stroke-dasharray='15'/>"
         "<line x1='20' y1='95' x2='380' y2='95' stroke='#30a050' stroke-dasharray='10,5,3' "
         "stroke-dashoffset='7'/>"
         "<line x1='20' y1='120' x2='380' y2='120' stroke='purple' stroke-dasharray='0 16' "
         "stroke-linecap='round'/>"
         "<circle cx='90' cy='210' r='65' stroke='#f0a020' stroke-width='14' stroke-dasharray='25 12'/>"
         "<path d='M190 280 C 230 140, 330 140, 380 280' stroke='teal' stroke-width='10' "
         "stroke-dasharray='22 9' stroke-linecap='round' stroke-dashoffset='-5'/></g>"},
        {"linear_pad",
         "<defs>"
         "<linearGradient id='h'><stop offset='0' stop-color='#d03020'/><stop offset='1' stop-color='#2060c0'/>"
         "</linearGradient>"
         "<linearGradient id='v' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='yellow'/>"
         "<stop offset='0.5' stop-color='green'/><stop offset='1' stop-color='black'/></linearGradient>"
         "<linearGradient id='u' gradientUnits='userSpaceOnUse' x1='200' y1='160' x2='300' y2='280'>"
         "<stop offset='0' stop-color='white'/><stop offset='1' stop-color='purple'/></linearGradient>"
         "<linearGradient id='t' href='#h' gradientTransform='rotate(45 0.5 0.5)' x1='0.3' x2='0.7'/>"
         "<linearGradient id='a'><stop offset='0' stop-color='#2060c0' stop-opacity='1'/>"
         "<stop offset='1' stop-color='#d03020' stop-opacity='0.2'/></linearGradient>"
         "</defs>"
         "<rect x='20' y='20' width='170' height='120' fill='url(#h)'/>"
         "<rect x='210' y='20' width='170' height='120' fill='url(#v)'/>"
         "<circle cx='110' cy='220' r='65' fill='url(#t)'/>"
         "<rect x='210' y='160' width='170' height='120' fill='url(#u)' stroke='url(#a)' stroke-width='12'/>"
         "<rect x='30' y='280' width='340' height='15' fill='url(#a)'/>"},
        {"linear_reflect",
         "<defs>"
         "<linearGradient id='r' x1='0.4' x2='0.6' spreadMethod='reflect'><stop offset='0' stop-color='#d03020'/>"
         "<stop offset='1' stop-color='#f0e040'/></linearGradient>"
         "<linearGradient id='u' gradientUnits='userSpaceOnUse' x1='100' y1='170' x2='130' y2='200' "
         "spreadMethod='reflect'><stop offset='0' stop-color='#2060c0'/><stop offset='0.7' stop-color='white'/>"
         "<stop offset='1' stop-color='#30a050'/></linearGradient>"
         "</defs>"
         "<rect x='20' y='20' width='360' height='120' fill='url(#r)'/>"
         "<rect x='20' y='160' width='360' height='120' fill='url(#u)'/>"},
        {"linear_repeat",
         "<defs>"
         "<linearGradient id='r' x1='0' y1='0' x2='0.1' y2='0.05' spreadMethod='repeat'>"
         "<stop offset='0' stop-color='#2060c0'/><stop offset='1' stop-color='#f0f0f0'/></linearGradient>"
         "<linearGradient id='u' gradientUnits='userSpaceOnUse' x1='200' y1='0' x2='240' y2='0' "
         "spreadMethod='repeat' gradientTransform='rotate(20 200 200)'><stop offset='0' stop-color='black'/>"
         "<stop offset='0.5' stop-color='#d03020'/><stop offset='1' stop-color='#f0c040'/></linearGradient>"
         "</defs>"
         "<rect x='20' y='20' width='360' height='120' fill='url(#r)'/>"
         "<ellipse cx='200' cy='215' rx='180' ry='70' fill='url(#u)'/>"},
        {"radial_pad",
         "<defs>"
         "<radialGradient id='c'><stop offset='0' stop-color='white'/><stop offset='1' stop-color='#2060c0'/>"
         "</radialGradient>"
         "<radialGradient id='f' fx='0.3' fy='0.3' r='0.6'><stop offset='0' stop-color='#f0e040'/>"
         "<stop offset='0.6' stop-color='#d03020'/><stop offset='1' stop-color='#401010'/></radialGradient>"
         "<radialGradient id='u' gradientUnits='userSpaceOnUse' cx='300' cy='220' r='60' fx='330' fy='200'>"
         "<stop offset='0' stop-color='white'/><stop offset='1' stop-color='#30a050'/></radialGradient>"
         "<radialGradient id='t' gradientTransform='translate(0.5 0.5) scale(0.5 1) rotate(30) "
         "translate(-0.5 -0.5)'><stop offset='0' stop-color='purple'/><stop offset='1' stop-color='purple' "
         "stop-opacity='0'/></radialGradient>"
         "</defs>"
         "<rect x='20' y='20' width='170' height='120' fill='url(#c)'/>"
         "<circle cx='300' cy='80' r='65' fill='url(#f)'/>"
         "<rect x='20' y='160' width='170' height='120' fill='url(#t)'/>"
         "<rect x='210' y='160' width='170' height='120' fill='url(#u)'/>"},
        {"radial_reflect",
         "<defs>"
         "<radialGradient id='r' r='0.2' spreadMethod='reflect'><stop offset='0' stop-color='#2060c0'/>"
         "<stop offset='1' stop-color='#f0f0f0'/></radialGradient>"
         "<radialGradient id='u' gradientUnits='userSpaceOnUse' cx='300' cy='150' r='40' fx='310' fy='140' "
         "spreadMethod='reflect'><stop offset='0' stop-color='#d03020'/><stop offset='1' "
         "stop-color='#f0c040'/></radialGradient>"
         "</defs>"
         "<rect x='10' y='20' width='180' height='260' fill='url(#r)'/>"
         "<rect x='210' y='20' width='180' height='260' fill='url(#u)'/>"},
        {"radial_repeat",
         "<defs>"
         "<radialGradient id='r' r='0.15' fx='0.4' fy='0.55' spreadMethod='repeat'>"
         "<stop offset='0' stop-color='black'/><stop offset='0.5' stop-color='#30a050'/>"
         "<stop offset='1' stop-color='white'/></radialGradient>"
         "<radialGradient id='u' gradientUnits='userSpaceOnUse' cx='300' cy='150' r='35' "
         "spreadMethod='repeat'><stop offset='0' stop-color='purple'/><stop offset='1' "
         "stop-color='#f0e040'/></radialGradient>"
         "</defs>"
         "<rect x='10' y='20' width='180' height='260' fill='url(#r)'/>"
         "<circle cx='300' cy='150' r='95' fill='url(#u)' stroke='black' stroke-width='4'/>"},
        {"group_opacity",
         "<g opacity='0.5'><rect x='20' y='20' width='160' height='120' fill='#d03020'/>"
         "<circle cx='170' cy='130' r='70' fill='#2060c0'/></g>"
         "<g opacity='0.7'><rect x='220' y='20' width='160' height='120' fill='#30a050'/>"
         "<g opacity='0.5'><rect x='260' y='60' width='120' height='120' fill='black'/></g></g>"
         "<circle cx='120' cy='220' r='60' fill='#f0c040' stroke='purple' stroke-width='20' opacity='0.6'/>"
         "<rect x='240' y='200' width='140' height='80' fill='teal' fill-opacity='0.5' stroke='teal' "
         "stroke-width='16' stroke-opacity='0.5'/>"},
        {"clip_paths",
         "<defs>"
         "<clipPath id='circle'><circle cx='100' cy='80' r='60'/></clipPath>"
         "<clipPath id='two'><rect x='220' y='20' width='80' height='80'/>"
         "<circle cx='330' cy='100' r='50'/></clipPath>"
         "<clipPath id='moved' transform='translate(0 150)'><rect x='40' y='10' width='120' height='100' "
         "rx='20'/></clipPath>"
         "<rect id='square' width='70' height='70'/>"
         "<clipPath id='used'><use href='#square' x='250' y='180' transform='rotate(10 285 215)'/></clipPath>"
         "<clipPath id='star'><polygon points='100,150 124,220 40,175 160,175 76,220' fill-rule='evenodd' "
         "clip-rule='evenodd'/></clipPath>"
         "</defs>"
         "<g clip-path='url(#circle)'><rect x='20' y='0' width='200' height='160' fill='#2060c0'/>"
         "<rect x='20' y='60' width='200' height='20' fill='#f0c040'/></g>"
         "<rect x='200' y='0' width='200' height='160' fill='#d03020' clip-path='url(#two)'/>"
         "<rect x='0' y='150' width='200' height='150' fill='#30a050' clip-path='url(#moved)'/>"
         "<rect x='200' y='150' width='200' height='150' fill='purple' clip-path='url(#used)'/>"
         "<rect x='0' y='140' width='200' height='100' fill='black' fill-opacity='0.5' "
         "clip-path='url(#star)'/>"},
        {"use_symbol",
         "<defs>"
         "<rect id='box' width='60' height='40' stroke='black' stroke-width='3'/>"
         "<g id='pair'><circle cx='20' cy='20' r='18' fill='#d03020'/><circle cx='60' cy='20' r='18' "
         "fill='#2060c0'/></g>"
         "<symbol id='sym' viewBox='0 0 20 20'><rect x='1' y='1' width='18' height='18' fill='#30a050'/>"
         "<circle cx='10' cy='10' r='6' fill='white'/></symbol>"
         "</defs>"
         "<use href='#box' x='20' y='20' fill='#f0c040'/>"
         "<use xlink:href='#box' x='100' y='20' fill='teal' transform='rotate(15 130 40)'/>"
         "<use href='#pair' x='220' y='20'/>"
         "<use href='#pair' transform='translate(220 80) scale(1.5 0.75)'/>"
         "<use href='#sym' x='20' y='140' width='100' height='100'/>"
         "<use href='#sym' x='150' y='160' width='40' height='40'/>"
         "<use href='#sym' x='220' y='140' width='160' height='100'/>"},

        {"path_syntax",
         "<path d='M20 20 60 20 60 60z' fill='#d03020'/>"
         "<path d='M80 20l40 0-20 40z m30 0 20 20' fill='#2060c0' stroke='black' stroke-width='2'/>"
         "<path d='M160 20h.5e2v4e1H1.6e2z' fill='#30a050'/>"
         "<path d='M240 40a20 20 0 1020 20' fill='none' stroke='black' stroke-width='4'/>"
         "<path d='M300 20L340.5.5 380 60' fill='none' stroke='purple' stroke-width='4'/>"
         "<path d='M20 140 C 20 80 120 80 120 140 S 220 200 220 140 s 100-60 100 0' fill='none' stroke='#2060c0' "
         "stroke-width='4'/>"
         "<path d='M20 200 Q 70 150 120 200 T 220 200 T 320 200 t 50 0' fill='none' stroke='#d03020' "
         "stroke-width='4'/>"
         "<path d='M20 260 A 0 20 0 0 1 100 260 A 5 5 0 0 1 180 260 a 30 30 0 0 0 80 0' fill='none' "
         "stroke='#30a050' stroke-width='4'/>"
         "<path d='M280 290 A 30 10 90 0 1 340 250 a25,25 0 1,0 40,0' fill='none' stroke='teal' stroke-width='4'/>"
         "<path d='M 340 120 A 40 40 0 0 0 340 120 M 360 100 L 390 130 M 360 130 L 390 100' fill='none' "
         "stroke='black' stroke-width='3'/>"},
        {"transform_syntax",
         "<rect width='40' height='40' fill='#d03020' transform='rotate(30,100,100)'/>"
         "<rect width='40' height='40' fill='#2060c0' transform='translate(150)'/>"
         "<rect width='40' height='40' fill='#30a050' transform='translate(200,100)scale(2)'/>"
         "<rect width='40' height='40' fill='purple' transform='matrix(1,0,0,1,300,20),rotate(10)'/>"
         "<rect width='40' height='40' fill='orange' transform=' translate( 20 , 200 ) skewX( -20 ) '/>"
         "<rect width='40' height='40' fill='teal' transform='translate(300 200) scale(-1.5 1) rotate(-15)'/>"},
        {"zero_length_caps",
         "<g stroke='black' stroke-width='20'>"
         "<path d='M50 80 L50 80' stroke-linecap='round'/>"
         "<path d='M120 80 L120 80' stroke-linecap='square'/>"
         "<line x1='190' y1='80' x2='190' y2='80' stroke-linecap='round'/>"
         "<polyline points='260 80 260 80' stroke-linecap='round' fill='none'/>"
         "<path d='M330 80 L330 80' stroke-linecap='butt'/></g>"
         "<g stroke='#2060c0' stroke-width='14' stroke-linecap='round' fill='none'>"
         "<path d='M40 200 h 1e-9 M 90 200 h 0 m 50 0 l 0 0'/>"
         "<polyline points='200 200 260 200 260 200 320 240'/></g>"},
        {"style_sheet",
         "<style>rect.a { fill: #d03020 } #b { fill: #2060c0; stroke: black; stroke-width: 5 } "
         "circle { fill: green }</style>"
         "<rect class='a' x='20' y='20' width='100' height='80'/>"
         "<rect id='b' x='140' y='20' width='100' height='80' fill='red'/>"
         "<rect x='260' y='20' width='100' height='80' style='fill: orange; stroke: purple; stroke-width: 8'/>"
         "<circle cx='70' cy='200' r='50'/>"
         "<g color='teal'><rect x='140' y='150' width='100' height='100' fill='currentColor' stroke='currentColor' "
         "stroke-width='4' fill-opacity='0.5'/></g>"
         "<g fill='#f0c040'><rect x='260' y='150' width='100' height='100' fill='inherit'/></g>"
         "<rect x='20' y='265' width='360' height='25' fill='url(#missing) #30a050'/>"},
        {"points_and_percentages",
         "<polygon points='20,20,100,20 100 100,20,100' fill='#d03020'/>"
         "<polyline points='120 20 200-10 200 100' fill='none' stroke='black' stroke-width='4'/>"
         "<rect x='55%' y='5%' width='40%' height='30%' fill='#2060c0'/>"
         "<circle cx='25%' cy='70%' r='10%' fill='#30a050'/>"
         "<rect x='220' y='170' width='150' height='100' fill='orange' stroke='black' font-size='20' stroke-width='0.5em'/>"},
        {"viewbox_origin",
         "<circle cx='0' cy='0' r='40' fill='#d03020'/><rect x='-50' y='-50' width='20' height='20' fill='#2060c0'/>"
         "<rect x='30' y='30' width='20' height='20' fill='#30a050'/>",
         "viewBox='-50,-50,100,100'"},
        {"symbol_viewports",
         "<svg x='20' y='20' width='160' height='120' viewBox='10 10 40 20' preserveAspectRatio='xMinYMax meet'>"
         "<rect x='10' y='10' width='40' height='20' fill='#d03020'/><circle cx='30' cy='20' r='8' fill='white'/>"
         "</svg>"
         "<svg x='220' y='20' width='160' height='120' viewBox='0 0 40 40' preserveAspectRatio='xMidYMid'>"
         "<rect width='40' height='40' fill='#2060c0'/></svg>"
         "<defs><symbol id='s' viewBox='0 0 10 10' preserveAspectRatio='none'><circle cx='5' cy='5' r='5' "
         "fill='#30a050'/></symbol>"
         "<symbol id='t' viewBox='0 0 10 20' preserveAspectRatio='xMaxYMid meet'><rect width='10' height='20' "
         "fill='purple'/></symbol></defs>"
         "<use href='#s' x='20' y='160' width='160' height='60'/>"
         "<use href='#t' x='220' y='160' width='160' height='120'/>"},
        {"gradient_references",
         "<defs>"
         "<linearGradient id='base' x1='0' x2='1'><stop offset='0' stop-color='#d03020'/>"
         "<stop offset='1' stop-color='#2060c0'/></linearGradient>"
         "<linearGradient id='one'><stop offset='0.5' stop-color='#30a050'/></linearGradient>"
         "<linearGradient id='child' xlink:href='#base' x1='0.2' y2='1' spreadMethod='reflect'/>"
         "<radialGradient id='rad' href='#base' r='0.3'/>"
         "<linearGradient id='skew' href='#base' gradientTransform='skewX(30)'/>"
         "<linearGradient id='order'><stop offset='0.6' stop-color='black'/><stop offset='0.3' "
         "stop-color='white'/><stop offset='1' stop-color='red'/></linearGradient>"
         "</defs>"
         "<rect x='20' y='20' width='110' height='120' fill='url(#one)'/>"
         "<rect x='145' y='20' width='110' height='120' fill='url(#child)'/>"
         "<rect x='270' y='20' width='110' height='120' fill='url(#rad)'/>"
         "<rect x='20' y='160' width='170' height='120' fill='url(#skew)'/>"
         "<rect x='210' y='160' width='170' height='120' fill='url(#order)'/>"},
        {"gradients_transformed",
         "<defs><linearGradient id='l' x2='0' y2='1'><stop offset='0' stop-color='#d03020'/>"
         "<stop offset='1' stop-color='#2060c0'/></linearGradient>"
         "<radialGradient id='r' fx='0.3' spreadMethod='reflect' r='0.3'><stop offset='0' stop-color='white'/>"
         "<stop offset='1' stop-color='#30a050'/></radialGradient>"
         "<radialGradient id='u' gradientUnits='userSpaceOnUse' cx='0' cy='0' r='20' spreadMethod='repeat'>"
         "<stop offset='0' stop-color='purple'/><stop offset='1' stop-color='white'/></radialGradient>"
         "<linearGradient id='v' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='10' y2='10' "
         "spreadMethod='repeat' gradientTransform='rotate(10)'><stop offset='0' stop-color='#30a050'/>"
         "<stop offset='0.5' stop-color='#30a050'/><stop offset='0.5' stop-color='white'/>"
         "<stop offset='1' stop-color='white'/></linearGradient></defs>"
         "<g transform='translate(100 80) scale(1.5 0.7)'><rect x='-60' y='-80' width='120' height='160' "
         "fill='url(#r)' stroke='url(#l)' stroke-width='10'/></g>"
         "<g transform='translate(300 80) rotate(-30)'><rect x='-80' y='-50' width='160' height='100' "
         "fill='url(#u)'/></g>"
         "<g transform='translate(110 225) scale(2 0.6)'><circle r='45' fill='url(#u)'/></g>"
         "<ellipse cx='300' cy='225' rx='90' ry='65' fill='url(#v)' transform='rotate(15 300 225)'/>"},
        {"gradients_hard",
         "<defs><radialGradient id='a' cx='0.5' cy='0.5' r='0.4' fx='0.85' fy='0.5' spreadMethod='repeat'>"
         "<stop offset='0' stop-color='black'/><stop offset='1' stop-color='#f0c040'/></radialGradient>"
         "<radialGradient id='b' gradientTransform='skewX(20) scale(0.8 1.2)' r='0.25' fx='0.4' "
         "spreadMethod='reflect'><stop offset='0' stop-color='#2060c0'/><stop offset='0.5' stop-color='white' "
         "stop-opacity='0.3'/><stop offset='1' stop-color='#d03020'/></radialGradient>"
         "<linearGradient id='c' gradientTransform='scale(-1 1) translate(-1 0)'><stop offset='0' "
         "stop-color='black'/><stop offset='1' stop-color='#f0c040'/></linearGradient>"
         "<linearGradient id='d' x1='0.5' y1='0.5' x2='0.55' y2='0.6' spreadMethod='reflect'>"
         "<stop offset='0' stop-color='#2060c0' stop-opacity='0.2'/><stop offset='1' stop-color='#d03020'/>"
         "</linearGradient></defs>"
         "<rect x='10' y='10' width='180' height='130' fill='url(#a)'/>"
         "<rect x='210' y='10' width='180' height='130' fill='url(#b)'/>"
         "<polyline points='20,170 100,290 180,170' fill='none' stroke='url(#c)' stroke-width='20'/>"
         "<rect x='210' y='160' width='180' height='130' fill='url(#d)'/>"},
        {"stroke_paints",
         "<defs><linearGradient id='s' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='400' y2='0'>"
         "<stop offset='0' stop-color='#d03020'/><stop offset='1' stop-color='#2060c0'/></linearGradient>"
         "<radialGradient id='r'><stop offset='0' stop-color='yellow'/><stop offset='1' stop-color='purple'/>"
         "</radialGradient></defs>"
         "<g fill='none'>"
         "<path d='M20 20 H 380 M20 50 H 380' stroke='url(#s)' stroke-width='16' stroke-dasharray='40 10'/>"
         "<rect x='30' y='90' width='150' height='90' stroke='url(#r)' stroke-width='24' stroke-linejoin='round'/>"
         "<path d='M220 80 h 160 v 110 h -160 z M240 100 h 120 v 70 h -120 z' stroke='#2060c0' stroke-width='8' "
         "stroke-dasharray='25 10'/>"
         "<circle cx='100' cy='245' r='40' stroke='#30a050' stroke-width='10' stroke-dasharray='5 5 20 5' "
         "stroke-dashoffset='-15'/>"
         "<rect x='220' y='210' width='160' height='80' stroke='purple' stroke-width='10' "
         "stroke-dasharray='30 15' stroke-dashoffset='10'/></g>"},
        {"use_opacity_clips",
         "<defs><clipPath id='c'><circle cx='50' cy='50' r='45'/></clipPath>"
         "<g id='g'><rect width='100' height='100' fill='#2060c0'/><rect x='30' y='30' width='70' height='70' "
         "fill='#d03020'/></g></defs>"
         "<use href='#g' x='20' y='20' opacity='0.5'/>"
         "<use href='#g' transform='translate(150 20)' clip-path='url(#c)'/>"
         "<use href='#g' clip-path='url(#c)' opacity='0.6' transform='translate(280 20) rotate(10 50 50)'/>"
         "<g transform='translate(20 160)' opacity='0.5' clip-path='url(#c)'><use href='#g'/></g>"
         "<g opacity='0.7'><use href='#g' x='160' y='170'/><use href='#g' x='220' y='190' opacity='0.5'/></g>"},
        // A translucent group under a clip of its own or of an ancestor, and
        // one whose child holds the clip: the clip's edge softens once.
        {"clipped_group_opacity",
         "<defs><clipPath id='c'><circle cx='100' cy='100' r='80.5'/></clipPath>"
         "<clipPath id='d'><circle cx='300' cy='100' r='80.5'/></clipPath></defs>"
         "<g clip-path='url(#c)' opacity='0.5'><rect width='200' height='200' fill='#2060c0'/></g>"
         "<g clip-path='url(#d)'><g opacity='0.6'><rect x='200' width='200' height='200' fill='#d03020'/></g></g>"
         "<g opacity='0.6'><rect x='20' y='20' width='360' height='160' fill='#30a050' clip-path='url(#c)' "
         "transform='translate(0 150)'/></g>"},
        // Dashes finer than a pixel come out at the share of the period they cover.
        {"fine_dashes",
         "<line x1='20' y1='80' x2='380' y2='80' stroke='black' stroke-width='60' stroke-dasharray='0.04 0.04'/>"
         "<line x1='20' y1='200' x2='380' y2='200' stroke='#2060c0' stroke-width='60' "
         "stroke-dasharray='0.01 0.05'/>"},
    };
    return all;
}

using testfiles::onPath;
using testfiles::Scratch;

// Writes the whole string or reports failure, since one call to write may take only part of it. An
// empty string succeeds without a call. The descriptor stays open and belongs to the caller, and
// after a failure the file may hold the first part of the bytes.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that arrives before anything was written is no error, so the same bytes are
        // tried again; done has not moved.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too: without that, a descriptor that takes nothing would keep the
        // loop turning for good.
        if (n <= 0) return false;
        // The next round starts after the bytes already taken. If 3,000 of 5,000 went out, it
        // offers the 2,000 from offset 3,000.
        done += size_t(n);
    }
    return true;
}

// librsvg's drawing of the file at 400 x 300, or the reason there is none.
struct Theirs {
    // Null when there is no drawing to compare, so callers must test it before use and show the
    // error.
    std::shared_ptr<Bitmap32> bitmap;
    // Filled on the early returns of rsvgDraws and left empty when it reaches its end.
    std::string error;
};

// Puts the document in a temporary file, runs the program with its output and its messages sent to
// two more files, waits for it and decodes the PNG. Files are used rather than pipes so that
// nobody has to read while the program runs: a pipe that fills up would block the program while
// this side only waits for it to end. Each failure comes back as a null bitmap with a reason,
// which lets the test name the step that went wrong.
Theirs rsvgDraws(const fs::path& program, const std::string& svg) {
    Theirs out;
    // Lives until the function returns, so the paths made from it are good for the child's run,
    // for reading its messages and for decoding.
    Scratch scratch("vintor-svgconf");
    if (scratch.dir.empty()) return {nullptr, "no temporary folder"};
    fs::path input, output, errors;
    // make returns an open descriptor, negative on failure, and sets the path. The descriptor is
    // closed here and the path goes to the program.
    const int in = scratch.make("fixture", input);
    if (in < 0) return {nullptr, "no temporary file"};
    // The result is kept rather than acted on at once, so that the input descriptor is closed on
    // success and failure alike. Closing it before the program starts also means that the child
    // opens a finished file by its path.
    const bool written = writeAll(in, svg);
    ::close(in);
    // These two stay open for now, because the child gets them as its standard output and standard
    // error.
    const int png = scratch.make("drawn", output);
    const int err = scratch.make("said", errors);
    // One check for three possible failures: a short write of the input, or either of the two
    // descriptors missing. Whichever of them did open has to be closed before leaving.
    if (!written || png < 0 || err < 0) {
        if (png >= 0) ::close(png);
        if (err >= 0) ::close(err);
        return {nullptr, "cannot write the temporary files"};
    }

    // A fixed argument vector and environment: no shell, no user settings.
    const std::string home = "HOME=" + scratch.dir.string(), cache = "XDG_CACHE_HOME=" + scratch.dir.string();
    // The first entry is the path found for the program, used both as its name and as the file to
    // run. No output file is named, so the PNG goes to standard output, which the file actions
    // below redirect. The width and height must match drawW and drawH, or the size checks in the
    // test fail.
    std::vector<std::string> args = {program.string(), "-w", "400", "-h", "300", "-f", "png", input.string()};
    // This is the child's entire environment, as nothing is inherited from the test process. HOME
    // and the cache folder point into the temporary folder, so settings in the user's home are not
    // found there, and the fixed locale keeps number formats and messages the same from machine to
    // machine.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", home, cache, "LC_ALL=C.UTF-8"};
    // These hold bare pointers into the strings of args and env. Both vectors must therefore be
    // complete before their pointers are taken, and stay untouched until the spawn: adding a
    // string later could move the others and leave the pointers dangling.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    // posix_spawn gets no length and finds the end of each list by its null pointer.
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // A list of steps that the child carries out, in this order, before the program starts. The
    // descriptors of the test process itself are not changed by them.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // With an empty standard input the program cannot wait for a terminal, or take input meant for
    // the test run.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // Descriptor 1 in the child now leads to the PNG file. Messages go to a separate file by the
    // next step, since a warning mixed into the output would spoil the image data.
    posix_spawn_file_actions_adddup2(&files, png, 1);
    posix_spawn_file_actions_adddup2(&files, err, 2);
    pid_t pid = -1;
    // The plain spawn, not the variant that searches PATH, so the exact file given is run. Errors
    // come back as the return value and not through errno.
    const int started = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    // The list is done with once the spawn has returned, whether it worked or not. The same holds
    // for this process's copies of the two descriptors: the child has its own, so closing them
    // here takes nothing from it, and doing it before the check covers the failure path as well.
    posix_spawn_file_actions_destroy(&files);
    ::close(png);
    ::close(err);
    // With no child there is nothing to wait for, and pid must not be used. POSIX also allows a
    // program that cannot be run to show up as a child that exits with 127, which the status check
    // further down reports.
    if (started != 0) return {nullptr, "cannot start " + program.string()};

    // A guard against a program that hangs, not a measurement.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Holds a meaningful value only after waitpid has returned the child's id.
    int status = 0;
    pid_t waited = 0;
    // With WNOHANG the call returns 0 while the child still runs, its id once it has ended, and -1
    // on an error, so the loop goes on for 0 alone and leaves the other two to the check after it.
    while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0) {
        // The steady clock does not jump when the system time is set, so the limit stays a real
        // minute. A child past it is killed and then waited for without WNOHANG: a kill signal
        // cannot be ignored, so that wait ends, and it collects the child so that no zombie is
        // left behind for the rest of the run.
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {nullptr, "rsvg-convert did not finish"};
        }
        // A short pause between polls keeps the wait from using a whole core. It adds at most
        // about 5 ms per fixture beyond the program's own time.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The order matters. When waiting failed, status says nothing, and the exit code has meaning
    // only for a child that exited by itself, so a crash by a signal is caught by the middle test
    // before the code is looked at.
    if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // Read by path, since the descriptor was closed after the spawn. The child has ended by
        // now, so the file holds all it wrote.
        std::ifstream said(errors, std::ios::binary);
        return {nullptr, "rsvg-convert failed: " + std::string(std::istreambuf_iterator<char>(said), {})};
    }
    // An exit code of 0 does not prove a readable picture. Turning the exception into a reason
    // keeps it inside this function, so the caller has one way to learn of a failure and can add
    // the fixture's name.
    try {
        out.bitmap = ImageFiles::decode(output).bitmap;
    } catch (const std::exception& e) {
        return {nullptr, std::string("its PNG cannot be read: ") + e.what()};
    }
    return out;
}

// The pixel word with its colour multiplied by its alpha, rounded.
std::array<int, 4> premultiplied(uint32_t p) {
    // The four results come in the order alpha, red, green, blue. Multiplying first makes a pixel
    // count by what it adds to the picture: two fully transparent pixels come out as four zeros
    // and so as equal, whatever colour each still carries in its lower bits.
    const int a = int(p >> 24);
    // Adding 127 before the division rounds to the nearest level instead of cutting. For a channel
    // of 100 at alpha 127 the product is 12,700, or 49.8 levels; with 127 added the division gives
    // 50, where plain division would give 49.
    auto times = [a](uint32_t c) { return int((c * uint32_t(a) + 127) / 255); };
    return {a, times((p >> 16) & 255), times((p >> 8) & 255), times(p & 255)};
}

// The largest of the four channel differences, from 0 for equal pixels to 255. It is the maximum
// and not a sum, so a change in alpha that moves the colours along with it counts once: 0x80FF0000
// against 0x7FFF0000 gives 128 and 127 in both alpha and red, and a difference of 1.
int difference(uint32_t a, uint32_t b) {
    const auto x = premultiplied(a), y = premultiplied(b);
    int most = 0;
    for (int k = 0; k < 4; ++k) most = std::max(most, std::abs(x[size_t(k)] - y[size_t(k)]));
    return most;
}

// What compare() found for one pair of drawings. All zeros can mean equal pictures or two empty
// ones, and painted tells them apart.
struct Difference {
    // In levels from 0 to 255, averaged over the painted pixels only.
    double mean = 0;
    // The level that about 99 in 100 painted pixels do not exceed.
    int p99 = 0;
    // Pixels either drawing paints, out of the whole.
    int64_t painted = 0;
};

// Over the pixels that either drawing paints, so that empty room around the
// shapes does not water the numbers down.
Difference compare(const Bitmap32& ours, const Bitmap32& theirs) {
    // One entry per painted pixel. The loop runs over the pixels of the first bitmap and reads the
    // second at the same index, so both need the same width and height; the test asserts the size
    // before it calls this. With equal counts but other proportions the indices would pair up the
    // wrong pixels.
    std::vector<int> d;
    d.reserve(size_t(ours.count()));
    double sum = 0;
    for (int64_t i = 0; i < ours.count(); ++i) {
        // Joining the words leaves a top byte of zero only if both alphas are zero, so a pixel
        // painted by one side alone still counts. That keeps a shape missing from one drawing in
        // the numbers at its full difference.
        if ((ours.px[i] | theirs.px[i]) >> 24 == 0) continue;
        d.push_back(difference(ours.px[i], theirs.px[i]));
        sum += d.back();
    }
    Difference out;
    out.painted = int64_t(d.size());
    // Stops before the division by zero and before taking an element of an empty list. The zeros
    // returned would pass the tolerances, which is why the test also asks for a least number of
    // painted pixels.
    if (d.empty()) return out;
    out.mean = sum / double(d.size());
    // The index is cut to a whole number and stays inside the list: for 1,000 values it is 999
    // times 0.99, or 989, which leaves ten values above it. A single value gives index 0.
    auto at = d.begin() + std::ptrdiff_t(double(d.size() - 1) * 0.99);
    // Puts the value that a full sort would have at this place there, without sorting the rest,
    // which is enough for one percentile. It reorders the list, so entries no longer follow the
    // pixels afterwards; the sum was taken before.
    std::nth_element(d.begin(), at, d.end());
    out.p99 = *at;
    return out;
}

// Counts by alpha alone, so a pixel that is barely visible counts as much as a solid one, and
// opaque white counts as painted.
int64_t paintedPixels(const Bitmap32& b) {
    int64_t n = 0;
    // The shift binds tighter than the comparison, so this tests the alpha byte and adds 1 or 0.
    for (int64_t i = 0; i < b.count(); ++i) n += b.px[i] >> 24 != 0;
    return n;
}

// The parameter is a position in fixtures() and not a Fixture, which keeps it small to copy and to
// print in GoogleTest's messages.
class SvgConformance : public ::testing::TestWithParam<size_t> {};

// Draws one fixture both ways and judges the difference. The checks before the comparison are of
// two kinds: ASSERT where the following lines would otherwise read a missing or wrongly sized
// bitmap, EXPECT where the numbers are still worth having.
TEST_P(SvgConformance, DrawsAsLibrsvgDoes) {
    // Looked up by each test for itself, so any single fixture can be run alone through a filter.
    const fs::path rsvg = onPath("rsvg-convert");
    if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    const Fixture& f = fixtures()[GetParam()];
    // Built once and given to both sides, so a difference can only come from the drawing and never
    // from the input.
    const std::string svg = document(f);
    auto ours = render(svg, drawW, drawH);
    Theirs theirs = rsvgDraws(rsvg, svg);
    // Without this stop the lines below would follow a null pointer. The message carries the step
    // that failed and, if the program itself complained, its own words.
    ASSERT_TRUE(theirs.bitmap) << theirs.error;
    // The comparison pairs pixels by index and needs equal sizes. It also catches an rsvg-convert
    // that scales the picture otherwise than the arguments ask.
    ASSERT_EQ(theirs.bitmap->w, drawW);
    ASSERT_EQ(theirs.bitmap->h, drawH);
    // Every fixture draws something in both, so agreement is never that of two empty pictures.
    EXPECT_GE(paintedPixels(*ours), ours->count() / 100) << f.name;
    // The floor is one pixel in a hundred of the full area: 400 by 300 makes 120,000 pixels, so
    // 1,200 must be painted. The count of our bitmap serves for both, as the sizes are the same.
    EXPECT_GE(paintedPixels(*theirs.bitmap), ours->count() / 100) << f.name;
    const Difference d = compare(*ours, *theirs.bitmap);
    // Goes into GoogleTest's XML report beside the result, so the figures of passing fixtures can
    // be followed as well.
    RecordProperty("mean", std::to_string(d.mean));
    RecordProperty("p99", std::to_string(d.p99));
    // Printed before the checks and for passing fixtures too, which shows how close each one is to
    // the limits when a tolerance has to be reconsidered. The cast matches the format, since
    // int64_t is not long long on every platform.
    std::printf("%s: mean %.3f p99 %d over %lld pixels\n", f.name, d.mean, d.p99, static_cast<long long>(d.painted));
    EXPECT_LE(d.mean, meanTolerance) << f.name;
    EXPECT_LE(d.p99, p99Tolerance) << f.name;
}

// The range leaves out its end, so the indices run from 0 to one less than the size and a fixture
// added to the list gets its test without a change here. The names come out as
// Fixtures/SvgConformance.DrawsAsLibrsvgDoes/rects, which a filter can pick.
INSTANTIATE_TEST_SUITE_P(Fixtures, SvgConformance, ::testing::Range(size_t(0), fixtures().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // Uses param, the value drawn from the range, which is the fixture's
                             // index.
                             return std::string(fixtures()[info.param].name);
                         });

// The picture at (x, y) of the sheet over a grey checker, so see-through parts show.
void place(Bitmap32& sheet, const Bitmap32& picture, int64_t x0, int64_t y0) {
    // Visits the picture's pixels and writes each one moved by the offset. There is no clipping,
    // so the sheet must have room for the whole picture at that place.
    for (int64_t y = 0; y < picture.h; ++y)
        for (int64_t x = 0; x < picture.w; ++x) {
            const uint32_t p = picture(x, y);
            // Squares of 10 pixels, alternately 0xCC and 0xFF. They are counted from the picture's
            // own corner and not the sheet's, so the same pixel has the same background in our
            // column and in librsvg's, and a visible difference comes from the drawings.
            const uint32_t back = ((x / 10 + y / 10) % 2) ? 0xCC : 0xFF;
            const uint32_t a = p >> 24;
            // Blends one channel over the background, weighted by alpha and rounded.
            // Half-transparent red, 0x80FF0000, over a 0xCC square gives (255 * 128 + 204 * 127 +
            // 127) / 255 = 230 for red and 102 for green and blue. The colour is multiplied by
            // alpha here, so the pixel words must carry it unmultiplied.
            auto mix = [&](int shift) { return (((p >> shift) & 255) * a + back * (255 - a) + 127) / 255; };
            // The result is opaque, as the background has been worked in. The shifts bind tighter
            // than the joining, so the three channels need no brackets.
            sheet(x0 + x, y0 + y) = 0xFF000000u | mix(16) << 16 | mix(8) << 8 | mix(0);
        }
}

// White where the drawings agree, redder the more they differ (four times
// the difference, so a level or two of rounding stays faint but visible).
void placeDifference(Bitmap32& sheet, const Bitmap32& ours, const Bitmap32& theirs, int64_t x0, int64_t y0) {
    // Runs over our bitmap and reads the other at the same coordinates, so the two must have the
    // same size, and the sheet needs that much room at the offset.
    for (int64_t y = 0; y < ours.h; ++y)
        for (int64_t x = 0; x < ours.w; ++x) {
            // The cap keeps the value in one byte: a difference of 63 gives 252, and from 64
            // upwards all pixels are the same full red.
            const uint32_t d = uint32_t(std::min(255, difference(ours(x, y), theirs(x, y)) * 4));
            // Red stays at 255 while green and blue fall together. A difference of 1 becomes 4 and
            // gives 0xFFFFFBFB, hardly off white; a difference of 10 gives 0xFFFFD7D7.
            sheet(x0 + x, y0 + y) = 0xFF000000u | 0xFFu << 16 | (255 - d) << 8 | (255 - d);
        }
}

// The fixtures whose names SVG_SHEET_ONLY lists (separated by commas), or all.
std::vector<Fixture> chosen() {
    // The pointer belongs to the environment and may be null, so it is tested before its first
    // character is read. An empty value counts like an unset one.
    const char* only = std::getenv("SVG_SHEET_ONLY");
    if (!only || !*only) return fixtures();
    std::vector<Fixture> out;
    // Commas at both ends let the search look for a name with a comma on each side, so only whole
    // names match: rects is not found inside rounded_rects. Spaces are not removed, so a name
    // written after a comma and a space is missed.
    const std::string names = "," + std::string(only) + ",";
    for (const Fixture& f : fixtures())
        if (names.find("," + std::string(f.name) + ",") != std::string::npos) out.push_back(f);
    // Keeps the order of the fixture list, whatever order the variable gives. Names that match
    // nothing are passed over, and if none match the result is empty, which the caller must
    // handle.
    return out;
}

// With SVG_SHEET naming a PNG file, writes every fixture (or those SVG_SHEET_ONLY
// names) in a row: ours, then librsvg's, then where they differ, in the order
// of the fixture list.
TEST(SvgConformanceSheet, WritesOursBesideLibrsvg) {
    const char* where = std::getenv("SVG_SHEET");
    // Off unless asked for, because it writes a file at a path the user chooses. An empty value
    // counts as not asked.
    if (!where || !*where) GTEST_SKIP() << "SVG_SHEET names the contact sheet to write";
    const fs::path rsvg = onPath("rsvg-convert");
    if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    // The space between neighbouring pictures and also the margin around the whole sheet.
    constexpr int64_t gap = 8;
    const std::vector<Fixture> all = chosen();
    // Stops before a sheet with no rows would be written, which would otherwise hide a misspelt
    // name.
    ASSERT_FALSE(all.empty()) << "SVG_SHEET_ONLY names no fixture";
    // Three pictures and four gaps across: 3 * 400 + 4 * 8 = 1,232 pixels. Each row takes 308, its
    // own gap included, and one more gap closes the bottom, so two rows make 624.
    Bitmap32 sheet(3 * drawW + 4 * gap, int64_t(all.size()) * (drawH + gap) + gap);
    // The gaps are not painted again, so they keep this grey, which the check at the end relies
    // on.
    sheet.fill(0xFF606060);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string svg = document(all[i]);
        auto ours = render(svg, drawW, drawH);
        Theirs theirs = rsvgDraws(rsvg, svg);
        // One failed drawing ends the test before anything is written, so an incomplete sheet
        // never replaces an earlier one.
        ASSERT_TRUE(theirs.bitmap) << all[i].name << ": " << theirs.error;
        // The top edge of the row: 8 for the first, 316 for the second, in step with the height
        // reserved above.
        const int64_t y = gap + int64_t(i) * (drawH + gap);
        // The columns start at 8, 416 and 824. The last one ends at 1,224, which leaves the right
        // margin of 8. These offsets and the sheet's width have to change together, since nothing
        // is clipped.
        place(sheet, *ours, gap, y);
        place(sheet, *theirs.bitmap, 2 * gap + drawW, y);
        placeDifference(sheet, *ours, *theirs.bitmap, 3 * gap + 2 * drawW, y);
        // The sheet carries no text, so this list is what tells which row shows which fixture. It
        // counts from 1, from the top.
        std::printf("row %zu: %s\n", i + 1, all[i].name);
    }
    // Encoded as PNG, which loses nothing, so the colour check below can ask for an exact match.
    ImageFiles::writeFile(where, ImageFiles::encodeWith(sheet, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr));
    // Read back from the path and not from memory, so both the encoding and the write are covered.
    auto back = ImageFiles::decode(fs::path(where)).bitmap;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->w, sheet.w);
    EXPECT_EQ(back->h, sheet.h);
    // The point (4, 4) lies in the top left margin, where no picture reaches because the first one
    // starts at (8, 8). It must still have the fill colour, which also shows that the channels
    // come back in the right order of alpha first and that the picture is not blank.
    EXPECT_EQ((*back)(gap / 2, gap / 2), 0xFF606060u);
}

} // namespace conformance

} // namespace vintor::SvgReader
