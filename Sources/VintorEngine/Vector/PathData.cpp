/*
 * Reads path-data text into a path and writes a path back as text. run loops over the commands,
 * each explicit or an implicit repeat; command reads the arguments through number and flag before
 * it adds elements, and arc turns an elliptic arc into cubics. The byte position lives in the
 * PathMarkup object, while Pen carries the current point, the subpath's start and the last
 * controls from one command to the next. The first error ends the read, and the svg flag decides
 * whether the path so far is kept. pathData writes the marked form that parsePathData reads,
 * rounded to three decimals.
 */
#include "VintorEngine/Vector/PathData.hpp"

#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace vintor::Vector {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Decides whether an implicit repeat may begin at this character.
bool startsNumber(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.'; }
// Commas count as blanks, so "1,,2" reads as two numbers.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// The decimal exponent of a number's leading digit plus its written exponent,
// saturated: tells an overflow (above 0) from an underflow when the converter
// refuses a value as out of range.
int64_t magnitude(std::string_view mantissa, std::string_view exponent) {
    // The value lies below ten to the power m: "123" gives 3, "0.5" gives 0 and "0.001" gives -2.
    int64_t m = 0;
    const size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const size_t lead = whole.find_first_not_of('0');
    if (lead != std::string_view::npos) {
        m = int64_t(whole.size() - lead);
    } else if (point != std::string_view::npos) {
        const std::string_view frac = mantissa.substr(point + 1);
        const size_t first = frac.find_first_not_of('0');
        m = first == std::string_view::npos ? -1 : -int64_t(first);
    }
    int64_t e = 0;
    bool negative = false;
    size_t i = 0;
    if (i < exponent.size() && (exponent[i] == '+' || exponent[i] == '-')) negative = exponent[i++] == '-';
    // The cap keeps e * 10 far inside 64 bits however many digits the exponent has.
    for (; i < exponent.size(); ++i) e = std::min<int64_t>(e * 10 + (exponent[i] - '0'), int64_t(1) << 40);
    // "1e400" gives 1 + 400 = 401, an overflow; "0.1e-400" gives 0 - 400 = -400, an underflow.
    return m + (negative ? -e : e);
}

} // namespace

// The state of a read: where the pen is and what the last command left behind.
struct PathMarkup::Pen {
    // Where the next command starts; relative coordinates are added to it.
    PathPoint current;
    // Where a close puts the pen back.
    PathPoint start;
    // Whether a subpath is open. A close clears it, so the next drawing command has to issue a
    // move of its own.
    bool begun = false;
    // The command an implicit repeat runs again (after a move, a line); 0 before any.
    char previous = 0;
    // The second control of the last cubic and the control of the last quadratic.
    PathPoint cubic;
    // Only used when the previous command was of the same family, so a stale value does no harm.
    PathPoint quad;

    // A drawing command starts a subpath at the pen when none is open.
    void ensure(Outline& out) {
        // In "M0 0 L10 0 Z L5 5" the last line finds no open subpath and first adds a move to (0,
        // 0), where the close left the pen.
        if (begun) return;
        out.path.moveTo(current);
        start = current;
        begun = true;
    }
};

void PathMarkup::skip() {
    while (position < bytes.size() && isSeparator(bytes[position])) ++position;
}

// Scans the extent of the number by hand, then converts just that stretch. On failure the position
// goes back to where the separators ended.
std::optional<double> PathMarkup::number() {
    skip();
    const size_t begin = position;
    const size_t n = bytes.size();
    size_t at = position;
    bool negative = false;
    if (at < n && (bytes[at] == '+' || bytes[at] == '-')) negative = bytes[at++] == '-';
    const size_t mantissaStart = at;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while a
    // lone "." is not.
    size_t digits = 0;
    while (at < n && isDigit(bytes[at])) ++at, ++digits;
    // Only one point is taken, so "1.5.5" reads as 1.5 and then .5; likewise "10-5" reads as 10
    // and then -5.
    if (at < n && bytes[at] == '.') {
        ++at;
        while (at < n && isDigit(bytes[at])) ++at, ++digits;
    }
    if (digits == 0) {
        position = begin;
        return std::nullopt;
    }
    const size_t mantissaEnd = at;
    // An exponent only when a digit follows its letter and sign; else the "e" stays unread.
    if (at < n && (bytes[at] == 'e' || bytes[at] == 'E')) {
        size_t e = at + 1;
        if (e < n && (bytes[e] == '+' || bytes[e] == '-')) ++e;
        if (e < n && isDigit(bytes[e])) {
            while (e < n && isDigit(bytes[e])) ++e;
            at = e;
        }
    }
    // The converter reads no leading "+": the sign is put on afterwards.
    double v = 0;
    const char* first = bytes.data() + mantissaStart;
    const char* last = bytes.data() + at;
    const auto read = std::from_chars(first, last, v, std::chars_format::general);
    // Out of range covers both ends: a value too large is refused, while one too small for a
    // double becomes zero.
    if (read.ec == std::errc::result_out_of_range) {
        const std::string_view text(first, size_t(last - first));
        const size_t mantissaLength = mantissaEnd - mantissaStart;
        // The extra 1 steps over the exponent's letter; the text starts after the sign, so the
        // offset counts from the mantissa.
        const std::string_view exponent = at > mantissaEnd ? text.substr(mantissaLength + 1) : std::string_view();
        if (magnitude(text.substr(0, mantissaLength), exponent) > 0) {
            position = begin;
            return std::nullopt;
        }
        v = 0;
    } else if (read.ec != std::errc() || read.ptr != last || !std::isfinite(v)) {
        position = begin;
        return std::nullopt;
    }
    position = at;
    return negative ? -v : v;
}

// Takes exactly one character, so flags may be packed against what follows: in an arc, "0110"
// reads as flag 0, flag 1 and the number 10.
std::optional<bool> PathMarkup::flag() {
    skip();
    if (position >= bytes.size()) return std::nullopt;
    const char c = bytes[position];
    if (c != '0' && c != '1') return std::nullopt;
    ++position;
    return c == '1';
}

std::optional<Outline> PathMarkup::run() {
    Outline out;
    Pen pen;
    position = 0;
    // Every error leaves through here: our own form gives nothing, SVG gives the path built so
    // far.
    auto failed = [&]() -> std::optional<Outline> {
        if (!svg) return std::nullopt;
        out.rule = FillRule::evenOdd;
        return out;
    };
    skip();
    // The marker is optional: without it the rule stays even-odd. The subtraction cannot wrap,
    // since skip stops at the end of the text.
    if (!svg && bytes.size() - position >= 2 && (bytes[position] == 'F' || bytes[position] == 'f')) {
        const char marker = bytes[position + 1];
        if (marker != '0' && marker != '1') return failed();
        out.rule = marker == '1' ? FillRule::winding : FillRule::evenOdd;
        position += 2;
    }
    for (;;) {
        skip();
        if (position >= bytes.size()) return out;
        const char c = bytes[position];
        // A repeat must read at least one number, which moves the position on. A close reads none,
        // so repeating it would loop forever; a number after "Z" is therefore an error.
        char letter = 0;
        if (isLetter(c)) {
            letter = c;
            ++position;
        } else if (pen.previous != 0 && pen.previous != 'z' && pen.previous != 'Z' && startsNumber(c)) {
            // "L1 1 2 2" draws two lines with one letter.
            letter = pen.previous;
        } else {
            return failed();
        }
        if (!command(letter, pen, out)) return failed();
        // Tested after the command, which adds at most five elements (a move and four arc pieces),
        // so the overshoot is small.
        if (out.path.elements.size() > mostElements) {
            tooMany = true;
            return failed();
        }
    }
}

// Reads one command's arguments, then draws it: a command that fails adds nothing.
bool PathMarkup::command(char letter, Pen& pen, Outline& out) {
    const bool relative = letter >= 'a' && letter <= 'z';
    // Copied before any argument is read: all points of a relative command count from the same
    // place. At (10, 10), "c1 1 2 2 3 3" has the points (11, 11), (12, 12) and (13, 13).
    const PathPoint base = pen.current;
    // Saved because pen.previous is overwritten below, and the smooth curves need to know what
    // came before them.
    const char previous = pen.previous;
    auto point = [&](PathPoint& p) {
        const std::optional<double> x = number();
        if (!x) return false;
        const std::optional<double> y = number();
        if (!y) return false;
        p = relative ? PathPoint{base.x + *x, base.y + *y} : PathPoint{*x, *y};
        return true;
    };
    auto lineTo = [&](PathPoint p) {
        // Must come before pen.current changes, since it opens the subpath at the old point.
        pen.ensure(out);
        out.path.lineTo(p);
        pen.current = p;
    };
    pen.previous = letter;
    switch (letter) {
    case 'M':
    case 'm': {
        PathPoint p;
        if (!point(p)) return false;
        out.path.moveTo(p);
        pen.current = pen.start = p;
        pen.begun = true;
        // Further pairs after a move are lines.
        pen.previous = relative ? 'l' : 'L';
        return true;
    }
    case 'L':
    case 'l': {
        PathPoint p;
        if (!point(p)) return false;
        lineTo(p);
        return true;
    }
    case 'H':
    case 'h': {
        const std::optional<double> x = number();
        if (!x) return false;
        lineTo({relative ? base.x + *x : *x, base.y});
        return true;
    }
    case 'V':
    case 'v': {
        const std::optional<double> y = number();
        if (!y) return false;
        lineTo({base.x, relative ? base.y + *y : *y});
        return true;
    }
    case 'C':
    case 'c':
    case 'S':
    case 's': {
        const bool smooth = letter == 'S' || letter == 's';
        PathPoint c1, c2, p;
        if (!smooth && !point(c1)) return false;
        if (!point(c2) || !point(p)) return false;
        if (smooth) {
            const bool follows = previous == 'C' || previous == 'c' || previous == 'S' || previous == 's';
            // The last control mirrored in the current point: with the pen at (10, 10) and a
            // control at (8, 6), c1 is (12, 14). After any other command it is the current point
            // itself.
            c1 = follows ? PathPoint{2 * base.x - pen.cubic.x, 2 * base.y - pen.cubic.y} : base;
        }
        pen.ensure(out);
        out.path.curveTo(c1, c2, p);
        pen.cubic = c2;
        pen.current = p;
        return true;
    }
    case 'Q':
    case 'q':
    case 'T':
    case 't': {
        const bool smooth = letter == 'T' || letter == 't';
        PathPoint c, p;
        if (!smooth && !point(c)) return false;
        if (!point(p)) return false;
        if (smooth) {
            const bool follows = previous == 'Q' || previous == 'q' || previous == 'T' || previous == 't';
            c = follows ? PathPoint{2 * base.x - pen.quad.x, 2 * base.y - pen.quad.y} : base;
        }
        pen.ensure(out);
        out.path.quadTo(c, p);
        // The derived control is stored too, so each "T" in a chain mirrors the one before it.
        pen.quad = c;
        pen.current = p;
        return true;
    }
    case 'A':
    case 'a': return arc(pen, out, relative);
    case 'Z':
    case 'z':
        // A second close in a row adds no element.
        if (pen.begun) {
            out.path.closeSubpath();
            pen.begun = false;
        }
        pen.current = pen.start;
        return true;
    default: return false;
    }
}

// An elliptic arc by the endpoint-to-centre conversion, drawn as cubics of at
// most a quarter turn each.
bool PathMarkup::arc(Pen& pen, Outline& out, bool relative) {
    // All seven arguments are read before anything is drawn, so a broken arc leaves the path
    // untouched.
    const PathPoint p1 = pen.current;
    const std::optional<double> rxRead = number();
    if (!rxRead) return false;
    const std::optional<double> ryRead = number();
    if (!ryRead) return false;
    const std::optional<double> rotation = number();
    if (!rotation) return false;
    const std::optional<bool> large = flag();
    if (!large) return false;
    const std::optional<bool> sweep = flag();
    if (!sweep) return false;
    const std::optional<double> x = number();
    if (!x) return false;
    const std::optional<double> y = number();
    if (!y) return false;
    const PathPoint p2 = relative ? PathPoint{p1.x + *x, p1.y + *y} : PathPoint{*x, *y};

    // The order matters: ensure opens the subpath at the pen, which still has to be the arc's
    // start.
    pen.ensure(out);
    pen.current = p2;
    if (p2 == p1) return true;
    // Negative radii count as positive; a radius of practically zero makes the arc a straight
    // line.
    double rx = std::fabs(*rxRead), ry = std::fabs(*ryRead);
    if (rx < 1e-12 || ry < 1e-12) {
        out.path.lineTo(p2);
        return true;
    }
    const double phi = *rotation * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // Half the chord, then turned into the ellipse's own axes. Seen from the chord's middle, the
    // start is (x1, y1) and the end (-x1, -y1).
    const double dx = (p1.x - p2.x) / 2, dy = (p1.y - p2.y) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    // Above 1 the radii cannot span the chord, and both grow until they just do. For a chord of 20
    // and radii of 5, lambda is 100 / 25 = 4, so the radii double to 10.
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
    double factor = 0;
    if (denominator > 0) {
        // Where the radii only just span the chord, rounding can push the numerator slightly below
        // zero; the max keeps the root real.
        factor = std::sqrt(std::max(0.0, rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / denominator);
        // Two ellipses pass through both ends, and the sign picks one centre. From (0, 0) to (10,
        // 10) with radii 10, large 0 and sweep 1, factor is 1 and the centre (0, 10); with sweep 0
        // it is (10, 0).
        if (*large == *sweep) factor = -factor;
    }
    const double cxTurned = factor * rx * y1 / ry;
    const double cyTurned = -factor * ry * x1 / rx;
    const double cx = cosPhi * cxTurned - sinPhi * cyTurned + (p1.x + p2.x) / 2;
    const double cy = sinPhi * cxTurned + cosPhi * cyTurned + (p1.y + p2.y) / 2;
    // The signed angle from u to v, within half a turn either way.
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1 - cxTurned) / rx, uy = (y1 - cyTurned) / ry;
    const double vx = (-x1 - cxTurned) / rx, vy = (-y1 - cyTurned) / ry;
    const double theta = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    // The sweep flag fixes the direction, so an angle of the wrong sign goes the other way round:
    // -90 degrees becomes 270, drawn in three pieces.
    if (*sweep && delta < 0) delta += 2 * std::numbers::pi;
    if (!*sweep && delta > 0) delta -= 2 * std::numbers::pi;

    // |delta| stays within a full turn: at most four pieces.
    const int64_t pieces = std::clamp<int64_t>(ceilInt(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9), 1, 4);
    const double step = delta / double(pieces);
    // Length of the control arms relative to the tangent, about 0.5523 for a quarter turn. It
    // takes the sign of step, so the arms also point the right way on a backward arc.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto at = [&](double t) {
        const double ex = rx * std::cos(t), ey = ry * std::sin(t);
        return PathPoint{cx + cosPhi * ex - sinPhi * ey, cy + sinPhi * ex + cosPhi * ey};
    };
    // The derivative of at, by the angle.
    auto tangent = [&](double t) {
        const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
        return PathPoint{cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey};
    };
    double a = theta;
    for (int64_t i = 0; i < pieces; ++i) {
        const double b = a + step;
        const PathPoint from = at(a), da = tangent(a), db = tangent(b);
        // The last piece ends on the given point itself, not on the computed one, so rounding
        // leaves no gap before the next command.
        const PathPoint to = i + 1 == pieces ? p2 : at(b);
        const PathPoint end = at(b);
        out.path.curveTo({from.x + k * da.x, from.y + k * da.y}, {end.x - k * db.x, end.y - k * db.y}, to);
        a = b;
    }
    return true;
}

std::optional<Outline> parsePathData(std::string_view text) { return PathMarkup(text, false).run(); }

// In SVG mode run returns a path even after an error, so the empty path is only a formal fallback.
PlatformPath parseSvgPathData(std::string_view text) {
    std::optional<Outline> read = PathMarkup(text, true).run();
    return read ? std::move(read->path) : PlatformPath();
}

std::optional<PlatformPath> parseSvgPathData(std::string_view text, size_t mostElements) {
    PathMarkup markup(text, true);
    markup.mostElements = mostElements;
    std::optional<Outline> read = markup.run();
    // Has to be asked separately: in SVG mode the result of run looks the same for this stop as
    // for a syntax error.
    if (markup.tooMany) return std::nullopt;
    return read ? std::move(read->path) : PlatformPath();
}

// Three decimals as "%.3f" gives them (correctly rounded from the binary
// value), then trailing zeros and a bare point dropped. Unlike a saved path's
// numbers, a negative zero is written "0".
std::string pathDataNumber(double v) {
    // The trimming below ends once the point is gone, so "10.000" becomes "10" and keeps its own
    // zero.
    std::string s = fixedDecimals(v, 3);
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

// Every element gets its own letter, with no implicit repeats: a closed triangle reads "F1 M0 0
// L10 0 L10 10 Z".
std::string pathData(const PlatformPath& path, FillRule rule) {
    std::string s = rule == FillRule::winding ? "F1" : "F0";
    auto add = [&](const PathPoint& p) {
        s += pathDataNumber(p.x);
        s += ' ';
        s += pathDataNumber(p.y);
    };
    for (const PlatformPath::Element& e : path.elements) {
        switch (e.op) {
        case PlatformPath::Op::move:
            s += " M";
            add(e.p1);
            break;
        case PlatformPath::Op::line:
            s += " L";
            add(e.p1);
            break;
        case PlatformPath::Op::quad:
            s += " Q";
            add(e.p1);
            s += ' ';
            add(e.p2);
            break;
        case PlatformPath::Op::curve:
            s += " C";
            add(e.p1);
            s += ' ';
            add(e.p2);
            s += ' ';
            add(e.p3);
            break;
        case PlatformPath::Op::close: s += " Z"; break;
        }
    }
    return s;
}

} // namespace vintor::Vector
