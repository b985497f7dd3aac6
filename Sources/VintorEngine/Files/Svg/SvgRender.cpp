/*
 * Draws an SVG document into a bitmap with Cairo, or only measures it, within a memory allowance.
 * The text is loaded into a tree, drawTree splits the bitmap into bands, and for each one drawRoot
 * sets the scale and hands the root to viewport, which calls element on the children; these call
 * each other down the tree until shapes are filled and stroked. Transform, clip and viewport size
 * are shared state, put back by guard objects on each way out. Bad drops a single element, while
 * the other errors end the drawing.
 */
#include "VintorEngine/Files/Svg/SvgRender.hpp"

#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Svg/SvgRenderer.hpp"
#include "VintorEngine/Files/Svg/SvgValues.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/PathData.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPlatform/Memory.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>

namespace vintor::SvgReader {

namespace {

// Cairo's image surfaces hold at most this many pixels a side.
constexpr int64_t maxSurfaceSide = 32767;

// Elements that draw nothing where they stand. Some still take effect through a reference:
// clipPath() reads a clip, and use sends a symbol straight to viewport, past this test.
const std::vector<std::string_view>& skippedNames() {
    static const std::vector<std::string_view> names = {
        "defs", "style", "title", "desc", "metadata", "linearGradient", "radialGradient",
        "clipPath", "mask", "pattern", "symbol", "marker", "filter"};
    return names;
}

bool skipped(std::string_view name) {
    const auto& names = skippedNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Null when the key is absent; otherwise a pointer into the map, good only while the map lives.
const std::string* find(const PropertyMap& props, std::string_view key) {
    auto it = props.find(key);
    return it == props.end() ? nullptr : &it->second;
}

std::optional<std::string_view> optionalOf(const std::string* text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// Marks a node as being drawn while it is; a node already marked is left so.
class Opened {
public:
    // insert tells whether the node was new. Only the guard that added it removes it, so an inner
    // guard on the same node, as viewport makes for a nested svg, does not lift the outer one's
    // mark.
    Opened(std::unordered_set<const Node*>& open, const Node& node)
        : open(open), node(&node), added(open.insert(&node).second) {}
    ~Opened() {
        if (added) open.erase(node);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    bool fresh() const { return added; }

private:
    std::unordered_set<const Node*>& open;
    const Node* node;
    bool added;
};

// What a path element costs at the most: its own bytes and the list twice as
// long that the list grows into (both held while it moves), which is also
// room for Cairo's copy of it when it is drawn.
constexpr int64_t pathElementCost = 3 * int64_t(sizeof(PlatformPath::Element));

// Saves the graphics state and restores it when left, by an error too.
class Saved {
public:
    explicit Saved(cairo_t* cr) : cr(cr) { cairo_save(cr); }
    ~Saved() { cairo_restore(cr); }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;

private:
    cairo_t* cr;
};

// Both sides list the coefficients in the same order, x column first; cairoAffine is the way back.
cairo_matrix_t matrixOf(const Vector::Affine& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// All three points are mapped whatever the kind of element, which spares a switch; the ones a kind
// does not use are not read later.
PlatformPath transformed(const PlatformPath& path, const Vector::Affine& t) {
    PlatformPath out = path;
    for (PlatformPath::Element& e : out.elements) {
        e.p1 = t.apply(e.p1.x, e.p1.y);
        e.p2 = t.apply(e.p2.x, e.p2.y);
        e.p3 = t.apply(e.p3.x, e.p3.y);
    }
    return out;
}

void append(PlatformPath& to, const PlatformPath& from) {
    to.elements.insert(to.elements.end(), from.elements.begin(), from.elements.end());
}

// The four cubic quarters of an ellipse in the box.
void addEllipse(PlatformPath& path, double x, double y, double w, double h) {
    // Control points lie k of a radius along the tangent from each quarter's end: 5.52 units for a
    // radius of 10.
    constexpr double k = 0.5522847498307936;
    double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    path.moveTo({cx + rx, cy});
    path.curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    path.curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    path.curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    path.curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    path.closeSubpath();
}

// Radii must not exceed half the sides, or the straight edges would run backwards; shape() caps
// them first. At exactly half, an edge has no length.
void addRoundedRect(PlatformPath& path, double x, double y, double w, double h, double rx, double ry) {
    constexpr double k = 0.5522847498307936;
    double kx = k * rx, ky = k * ry;
    path.moveTo({x + rx, y});
    path.lineTo({x + w - rx, y});
    path.curveTo({x + w - rx + kx, y}, {x + w, y + ry - ky}, {x + w, y + ry});
    path.lineTo({x + w, y + h - ry});
    path.curveTo({x + w, y + h - ry + ky}, {x + w - rx + kx, y + h}, {x + w - rx, y + h});
    path.lineTo({x + rx, y + h});
    path.curveTo({x + rx - kx, y + h}, {x, y + h - ry + ky}, {x, y + h - ry});
    path.lineTo({x, y + ry});
    path.curveTo({x, y + ry - ky}, {x + rx - kx, y}, {x + rx, y});
    path.closeSubpath();
}

bool finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

int64_t defaultAllowance() { return MemoryBudget::allowanceFor(platform::physicalMemory()); }

std::string number(int64_t v) { return std::to_string(v); }

// Adds the full stop itself, so a reason must come without one.
ImageFileError couldNotDraw(const std::string& name, const std::string& reason, ImageFileError::Case kind) {
    return ImageFileError(kind, name + " could not be drawn: " + reason + ".");
}

ImageFileError cairoFailed(const std::string& name, cairo_status_t status) {
    return couldNotDraw(name, cairo_status_to_string(status), ImageFileError::Case::cannotRead);
}

// The first failure of the band's surface or context, or success.
cairo_status_t statusOf(cairo_surface_t* surface, cairo_t* cr) {
    // The surface is asked first, as a context made on a failed surface only repeats its error.
    cairo_status_t status = cairo_surface_status(surface);
    return status != CAIRO_STATUS_SUCCESS ? status : cairo_status(cr);
}

std::shared_ptr<Bitmap32> drawTree(const Node& root, Allowance& allowance, const CancelToken* cancel, int64_t width,
                                   int64_t height, const std::string& name) {
    auto [sw, sh] = size(root);
    auto bitmap = std::make_shared<Bitmap32>(width, height);
    // One renderer serves all the bands, so the paths, properties and clips it has read are kept
    // from one band to the next.
    Renderer renderer(root, allowance, cancel);
    // Cairo's surfaces stop at 32,767 pixels a side: larger drawings are made
    // of bands, each drawn whole into its part of the bitmap.
    for (int64_t y = 0; y < height; y += maxSurfaceSide) {
        for (int64_t x = 0; x < width; x += maxSurfaceSide) {
            int64_t bw = std::min(maxSurfaceSide, width - x), bh = std::min(maxSurfaceSide, height - y);
            // The band is drawn straight into the bitmap: it starts at its own first pixel, while
            // the stride stays that of the whole width, so each row skips the neighbouring bands.
            auto* data = reinterpret_cast<unsigned char*>(bitmap->px + y * width + x);
            cairo_surface_t* surface =
                cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, int(bw), int(bh), int(width * 4));
            cairo_t* cr = cairo_create(surface);
            bool made = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                        cairo_status(cr) == CAIRO_STATUS_SUCCESS;
            cairo_status_t failed = CAIRO_STATUS_SUCCESS;
            if (made) {
                try {
                    // The scale comes from the whole drawing, not the band: 100 units on 400
                    // pixels give 4 in each band, and x and y shift the band's part into place.
                    renderer.drawRoot(cr, sw, sh, double(width) / sw, double(height) / sh, x, y, bw, bh);
                } catch (const CairoFailure& e) {
                    // Kept rather than thrown at once, so that the context and surface are freed
                    // first and the message can name the file.
                    failed = cairo_status_t(e.status);
                } catch (...) {
                    // Anything else, such as a spent allowance, passes on unchanged once Cairo's
                    // objects are freed.
                    cairo_destroy(cr);
                    cairo_surface_destroy(surface);
                    throw;
                }
                cairo_surface_flush(surface);
                // A context that failed on the way drew nothing after it.
                if (failed == CAIRO_STATUS_SUCCESS) failed = statusOf(surface, cr);
            }
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            if (!made)
                throw ImageFileError(ImageFileError::Case::tooBig, "The drawing cannot be drawn at " + number(width) +
                                                                       " x " + number(height) + " pixels.");
            if (failed != CAIRO_STATUS_SUCCESS) throw cairoFailed(name, failed);
        }
    }
    // Cairo leaves premultiplied pixels; they are turned into straight alpha once, after the last
    // band, since doing it twice would falsify the colours.
    Vector::unpremultiply(*bitmap);
    return bitmap;
}

} // namespace

Vector::Affine cairoAffine(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

std::atomic<bool> failSurfacesForTesting{false};

// The caller owns the surface and must destroy it. It never comes back in an error state: a
// failure is thrown, after the failed surface is released.
cairo_surface_t* newSurface(int width, int height) {
    // An invalid format gives a surface in an error state, as a failed allocation does.
    cairo_surface_t* surface =
        cairo_image_surface_create(failSurfacesForTesting.load() ? CAIRO_FORMAT_INVALID : CAIRO_FORMAT_ARGB32, width,
                                   height);
    const cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_destroy(surface);
    throw CairoFailure{int(status)};
}

// A Cairo context keeps its first error and ignores all drawing after it. Asking before each
// element ends the work early instead of walking the rest of the tree for nothing.
void Renderer::checkCairo() const {
    if (const cairo_status_t status = cairo_status(cr); status != CAIRO_STATUS_SUCCESS) throw CairoFailure{int(status)};
}

// Hands out the path read earlier for this node, or has make read it. make is told how many
// elements the allowance still pays for and may give none when there are more; that, like a
// refused charge, throws OverAllowance. The charge is not given back here, as the path stays in
// the cache.
std::shared_ptr<const PlatformPath> Renderer::keptPath(
    const Node& node, const std::function<std::optional<PlatformPath>(size_t)>& make) {
    if (auto it = pathCache.find(&node); it != pathCache.end()) return it->second;
    // The limit is passed in so that reading can stop before the memory is used: with 1000 bytes
    // left and 300 an element, it would be 3.
    const int64_t most = std::max<int64_t>(allowance.remaining(), 0) / pathElementCost;
    std::optional<PlatformPath> made = make(size_t(most));
    if (!made || !allowance.take(int64_t(made->elements.size()) * pathElementCost)) throw OverAllowance();
    auto kept = std::make_shared<const PlatformPath>(std::move(*made));
    pathCache.emplace(&node, kept);
    return kept;
}

Renderer::Renderer(const Node& root, Allowance& allowance, const CancelToken* cancel)
    : root(root), allowance(allowance), cancel(cancel) {
    // Ids and style elements in document order, without recursion: trees may
    // be nested far deeper than anything draws.
    std::vector<std::string> styleTexts;
    std::vector<const Node*> stack = {&root};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->isText()) continue;
        // emplace keeps an existing entry, so of several elements with the same id the first in
        // document order wins. Empty ids are left out, which makes a bare "#" link find nothing.
        if (const std::string* id = node->attr("id"); id && !id->empty()) ids.emplace(*id, node);
        if (node->name == "style") styleTexts.push_back(node->value());
        // Pushed in reverse, so the first child is popped first and the walk keeps document order.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
    for (const std::string& text : styleTexts) sheet.addStyleText(text);
}

// The surfaces of kept pictures belong to this cache; an entry may be null.
Renderer::~Renderer() {
    for (auto& [node, picture] : pictures)
        if (picture) cairo_surface_destroy(picture->surface);
}

// The counters start afresh for each band, so the limits stop each band at the same element and
// the bands match. The caches are left alone.
void Renderer::drawRoot(cairo_t* context, double sw, double sh, double scaleX, double scaleY, int64_t x, int64_t y,
                        int64_t w, int64_t h) {
    cr = context;
    bandX = x, bandY = y, bandW = w, bandH = h;
    depth = 0;
    drawn = 0;
    segments = 0;
    viewW = viewH = 100;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // Set before the scale, so the shift counts in device pixels: pixel 32767 of the drawing
    // becomes pixel 0 of the second band.
    cairo_translate(cr, -double(x), -double(y));
    if (!concat(Vector::Affine::scale(scaleX, scaleY))) return;
    viewport(root, sw, sh, Style{});
}

// t acts before the transform already in force. False leaves the context as it was, and callers
// then draw nothing: Cairo would take a matrix that cannot be inverted as an error that spoils the
// context for good.
bool Renderer::concat(const Vector::Affine& t) {
    cairo_matrix_t now;
    cairo_get_matrix(cr, &now);
    Vector::Affine next = t.then(cairoAffine(now));
    if (!invertible(t) || !invertible(next)) return false;
    cairo_matrix_t m = matrixOf(next);
    cairo_set_matrix(cr, &m);
    return true;
}

// The reference stays good while more nodes are cached, because each map has an allocation of its
// own that only the pointer in the cache refers to.
const PropertyMap& Renderer::propsOf(const Node& node) {
    auto it = propsCache.find(&node);
    if (it != propsCache.end()) return *it->second;
    // Kept, as a node may be drawn many times through use; a copy of the
    // node's attributes, charged like the tree.
    auto made = std::make_shared<const PropertyMap>(props(node, sheet));
    constexpr int64_t entryCost = 32 + 2 * int64_t(sizeof(std::string));
    // An estimate: the map itself, a fixed cost for each entry, and its text. A "fill" of "red"
    // adds 7 bytes to the fixed cost.
    int64_t bytes = int64_t(sizeof(PropertyMap));
    for (const auto& [name, value] : *made) bytes += entryCost + int64_t(name.size() + value.size());
    if (!allowance.take(bytes)) throw OverAllowance();
    return *propsCache.emplace(&node, std::move(made)).first->second;
}

// Callers have checked that the value starts with "url(". Gives the id and what follows the
// bracket: "url(#a) red" becomes "a" and "red". Without a closing bracket it throws Bad, which
// drops the element.
std::pair<std::string, std::string> Renderer::url(std::string_view value) {
    size_t close = value.find(')');
    if (close == std::string_view::npos || close < 4) throw Bad{};
    std::string_view id = unquoted(trimmed(value.substr(4, close - 4)));
    while (!id.empty() && id.front() == '#') id.remove_prefix(1);
    return {std::string(id), std::string(trimmed(value.substr(close + 1)))};
}

// xlink:href goes before a plain href. None means there is no link at all; a link of nothing but
// "#" gives an empty id, which the table of ids never holds.
std::optional<std::string> Renderer::href(const Node& node) {
    std::string link;
    if (node.xlinkHref) link = *node.xlinkHref;
    else if (const std::string* h = node.attr("href")) link = *h;
    else return std::nullopt;
    size_t start = link.find_first_not_of('#');
    return start == std::string::npos ? std::string() : link.substr(start);
}

// Sets up the coordinates of an svg or symbol and draws its children. The caller has already moved
// the origin to the viewport's corner; width and height are in its units. The percentage base in
// viewW and viewH changes for the children only and is put back even when an error passes through.
void Renderer::viewport(const Node& node, double width, double height, const Style& parent) {
    double outerW = viewW, outerH = viewH;
    struct Back {
        Renderer& r;
        double w, h;
        ~Back() { r.viewW = w, r.viewH = h; }
    } back{*this, outerW, outerH};
    // Marks the root and symbols, which do not come through element, so that a use inside them
    // cannot draw them again without end.
    const Opened opened(open, node);
    Saved saved(cr);
    if (auto box = viewBox(node)) {
        viewW = box->w, viewH = box->h;
        const std::string* aspect = node.attr("preserveAspectRatio");
        std::string_view mode = aspect ? std::string_view(*aspect) : std::string_view("xMidYMid meet");
        double sx = width / box->w, sy = height / box->h;
        Vector::Affine t;
        if (mode.starts_with("none")) {
            t = Vector::Affine::translation(-box->x, -box->y).then(Vector::Affine::scale(sx, sy));
        } else {
            bool slice = mode.find("slice") != std::string_view::npos;
            // "slice" takes the larger scale and covers the viewport, otherwise the smaller one
            // fits inside it. A 100 x 100 box in 200 x 100 has scales 2 and 1: it is drawn at 1
            // with 100 to spare across, and xMid shifts it by 50.
            double s = slice ? std::max(sx, sy) : std::min(sx, sy);
            double dx = width - box->w * s, dy = height - box->h * s;
            double ox = mode.find("xMid") != std::string_view::npos   ? dx * 0.5
                        : mode.find("xMax") != std::string_view::npos ? dx
                                                                      : 0;
            double oy = mode.find("YMid") != std::string_view::npos   ? dy * 0.5
                        : mode.find("YMax") != std::string_view::npos ? dy
                                                                      : 0;
            // The box's corner goes to the origin first, then comes the scale; the alignment shift
            // is last because it is measured in the viewport's units.
            t = Vector::Affine::translation(-box->x, -box->y)
                    .then(Vector::Affine::scale(s, s))
                    .then(Vector::Affine::translation(ox, oy));
        }
        if (!concat(t)) return;
    } else {
        // Without a view box the units stay as they are, and percentages refer to the viewport's
        // own size.
        viewW = width, viewH = height;
    }
    Style style = inherit(parent, propsOf(node));
    for (const Node* child : node.elements()) {
        // A child with an unreadable value is dropped alone and its siblings still draw; other
        // errors are not caught here.
        try {
            element(*child, style);
        } catch (const Bad&) {
        }
    }
}

// Draws one element with what lies below it. The order matters: tests that need no graphics state
// come first, then the state is saved, then transform, clip and layer are set up, since the clip
// is in the element's transformed units and the layer's size depends on the clip.
void Renderer::element(const Node& node, const Style& parent) {
    if (skipped(node.name)) return;
    if (depth > maxDepth) return;
    // The count runs over the whole band, including elements repeated through use, which a small
    // file can multiply enormously. Past a limit the rest is left out without an error.
    if (++drawn > maxElements || segments > maxSegments) return;
    if (cancel) cancel->check();
    checkCairo();
    const PropertyMap& props = propsOf(node);
    // Leaves out the whole subtree. A hidden style is tested only where a shape is drawn, so the
    // children of a hidden group are still visited.
    if (const std::string* display = find(props, "display"); display && *display == "none") return;
    Style style = inherit(parent, props);
    const Opened opened(open, node);
    // The node is already being drawn further up, so drawing it again would never end.
    if (!opened.fresh()) return;

    Saved saved(cr);
    if (const std::string* t = find(props, "transform"))
        if (!concat(transform(*t))) return;

    std::optional<double> opacity;
    // A layer is needed only below 1; a value that cannot be read, or 1 and more, counts as no
    // opacity at all, and a negative one becomes 0.
    if (const std::string* o = find(props, "opacity"))
        if (auto v = plain(*o); v && *v < 1) opacity = std::clamp(*v, 0.0, 1.0);

    std::shared_ptr<const std::pair<PlatformPath, bool>> clip;
    if (const std::string* value = find(props, "clip-path"); value && value->starts_with("url(")) {
        auto [id, rest] = url(*value);
        if (auto it = ids.find(id); it != ids.end()) {
            clip = clipPath(*it->second);
            // The clip's outline counts towards the same limit on segments as drawn paths.
            if (clip && !spend(clip->first.elements.size())) return;
        }
    }
    auto applyClip = [&] {
        cairo_new_path(cr);
        Vector::addPath(cr, clip->first);
        cairo_set_fill_rule(cr, clip->second ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
    };
    // The group's layer covers the clip within this band; past the allowance
    // the group is drawn straight onto what lies below.
    struct Group {
        cairo_t* cr = nullptr;
        Allowance* allowance = nullptr;
        int64_t bytes = 0;
        double alpha = 1;
        int* depth = nullptr;
        // Runs on early returns and on errors too. As group is declared after saved it is
        // destroyed first, so the layer is popped and painted before the graphics state is
        // restored; the other order would break Cairo's nesting of groups and saves. The bytes go
        // back once the layer is painted.
        ~Group() {
            --*depth;
            if (cr) {
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, alpha);
                allowance->give(bytes);
            }
        }
    } group;
    if (opacity) {
        if (clip) {
            // Applied only to measure the clipped area, then undone: the real clip is set later,
            // inside the layer.
            cairo_save(cr);
            applyClip();
        }
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        if (clip) cairo_restore(cr);
        double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (int k = 0; k < 4; ++k) {
            cairo_user_to_device(cr, &xs[k], &ys[k]);
            minX = std::min(minX, xs[k]), maxX = std::max(maxX, xs[k]);
            minY = std::min(minY, ys[k]), maxY = std::max(maxY, ys[k]);
        }
        minX = std::max(minX, 0.0), minY = std::max(minY, 0.0);
        double w = std::clamp(std::ceil(maxX) - std::floor(minX), 0.0, double(bandW));
        double h = std::clamp(std::ceil(maxY) - std::floor(minY), 0.0, double(bandH));
        // Four bytes a pixel over whole pixels: 10.4 to 20.2 counts as 21 - 10 = 11 across.
        int64_t bytes = int64_t(w) * int64_t(h) * 4;
        if (allowance.take(bytes)) {
            if (clip) {
                // The element's clip is applied inside the layer only, so its
                // soft edge is not laid down twice; the layer is bounded by the
                // clip's whole device pixels, which soften nothing.
                cairo_save(cr);
                cairo_identity_matrix(cr);
                cairo_new_path(cr);
                cairo_rectangle(cr, std::floor(minX), std::floor(minY), w, h);
                // The current path is not part of the state Cairo saves, so the rectangle made in
                // device space survives the restore. Clipping only afterwards is what makes the
                // clip last; done before, it would be undone along with the matrix.
                cairo_restore(cr);
                cairo_clip(cr);
            }
            cairo_push_group(cr);
            group.cr = cr;
            group.allowance = &allowance;
            group.bytes = bytes;
            group.alpha = *opacity;
        }
    }
    // Comes after the push, so with a layer it acts inside it; without one it clips the drawing
    // directly.
    if (clip) applyClip();
    // Set together with the increment, so that the group's end undoes exactly this one step.
    group.depth = &depth;
    ++depth;

    const std::string& name = node.name;
    // A switch is drawn as a plain group with all its children, and a broken child is dropped
    // alone, as in viewport.
    if (name == "g" || name == "a" || name == "switch") {
        for (const Node* child : node.elements()) {
            try {
                element(*child, style);
            } catch (const Bad&) {
            }
        }
    } else if (name == "svg") {
        double x = length(optionalOf(find(props, "x")), 0, style.fontSize);
        double y = length(optionalOf(find(props, "y")), 0, style.fontSize);
        auto box = viewBox(node);
        // The view box's size is the base for percentages and also the size when width or height
        // is missing; without a view box both are 100.
        double baseW = box ? box->w : 100, baseH = box ? box->h : 100;
        const std::string* w = find(props, "width");
        const std::string* h = find(props, "height");
        double width = w ? length(std::string_view(*w), baseW, style.fontSize) : baseW;
        double height = h ? length(std::string_view(*h), baseH, style.fontSize) : baseH;
        if (!finite({x, y, width, height}) || !concat(Vector::Affine::translation(x, y))) return;
        // The nested viewport takes this element's own properties once, from
        // the parent's style: twice would double relative font sizes.
        viewport(node, width, height, parent);
    } else if (name == "use") {
        auto id = href(node);
        if (!id) return;
        auto it = ids.find(*id);
        if (it == ids.end()) return;
        const Node& target = *it->second;
        // Only the reference that leads back into what is being drawn is
        // skipped: the rest of the chain draws, each element once a chain.
        if (open.contains(&target)) return;
        // Also skipped when the target stands inside this very use, which would otherwise draw its
        // own content.
        for (const Node* up = &target; up; up = up->parent)
            if (up == &node) return;
        double x = length(optionalOf(find(props, "x")), 0, style.fontSize);
        double y = length(optionalOf(find(props, "y")), 0, style.fontSize);
        if (!finite({x, y}) || !concat(Vector::Affine::translation(x, y))) return;
        if (target.name == "symbol" || target.name == "svg") {
            auto box = viewBox(target);
            double baseW = box ? box->w : 100, baseH = box ? box->h : 100;
            // The use's own size goes before the target's; with neither, 100% applies, so a view
            // box of 20 x 10 is drawn at 20 x 10.
            auto side = [&](std::string_view key) -> std::string {
                if (const std::string* v = find(props, key)) return *v;
                if (const std::string* v = target.attr(key)) return *v;
                return "100%";
            };
            double width = length(side("width"), baseW, style.fontSize);
            double height = length(side("height"), baseH, style.fontSize);
            if (!finite({width, height})) return;
            viewport(target, width, height, style);
        } else {
            // The use's style is passed down as the parent's, so a fill set on the use reaches a
            // target that inherits it.
            element(target, style);
        }
    } else if (name == "text") {
        text(node, style, props);
    } else if (name == "image") {
        image(node, props, style);
    } else if (auto made = shape(node, props, style); made && !style.hidden) {
        draw(*made, style);
    }
}

// The outline of a basic shape in the element's own units, or none when it has no size, lacks its
// data or holds numbers that are not finite. Paths and point lists come from the cache; the other
// shapes are few elements and are built anew each time.
std::optional<Shape> Renderer::shape(const Node& node, const PropertyMap& props, const Style& style) {
    // The base for percentages that are neither across nor down, such as a circle's r: a 300 x 400
    // viewport gives about 353.6.
    double diagonal = std::sqrt((viewW * viewW + viewH * viewH) / 2);
    auto len = [&](std::string_view key) {
        double base = diagonal;
        if (key == "x" || key == "width" || key == "cx" || key == "rx" || key == "x1" || key == "x2") base = viewW;
        else if (key == "y" || key == "height" || key == "cy" || key == "ry" || key == "y1" || key == "y2")
            base = viewH;
        return length(optionalOf(find(props, key)), base, style.fontSize);
    };
    Shape out;
    const std::string& name = node.name;
    if (name == "path") {
        const std::string* d = find(props, "d");
        if (!d) return std::nullopt;
        // Read once, as a path may be drawn many times through use.
        out.kept = keptPath(node, [&](size_t most) { return Vector::parseSvgPathData(*d, most); });
        out.evenOdd = style.evenOdd;
    } else if (name == "rect") {
        double w = len("width"), h = len("height");
        if (!(w > 0) || !(h > 0)) return std::nullopt;
        double x = len("x"), y = len("y");
        double rx = 0, ry = 0;
        // A single radius given serves for both. Each is then capped at half its side: rx = 30
        // alone on a 40 x 100 rectangle gives 20 and 30.
        if (find(props, "rx")) rx = ry = len("rx");
        if (find(props, "ry")) {
            ry = len("ry");
            if (!find(props, "rx")) rx = ry;
        }
        rx = rx > 0 ? std::min(rx, w / 2) : 0;
        ry = ry > 0 ? std::min(ry, h / 2) : 0;
        if (!finite({x, y, w, h, rx, ry})) return std::nullopt;
        // A radius of zero in either direction gives plain square corners.
        if (rx > 0 && ry > 0) {
            addRoundedRect(out.path, x, y, w, h, rx, ry);
        } else {
            out.path.moveTo({x, y});
            out.path.lineTo({x + w, y});
            out.path.lineTo({x + w, y + h});
            out.path.lineTo({x, y + h});
            out.path.closeSubpath();
        }
    } else if (name == "circle") {
        double r = len("r");
        if (!(r > 0)) return std::nullopt;
        double cx = len("cx"), cy = len("cy");
        if (!finite({cx, cy, r})) return std::nullopt;
        addEllipse(out.path, cx - r, cy - r, 2 * r, 2 * r);
    } else if (name == "ellipse") {
        double rx = len("rx"), ry = len("ry");
        if (!(rx > 0) || !(ry > 0)) return std::nullopt;
        double cx = len("cx"), cy = len("cy");
        if (!finite({cx, cy, rx, ry})) return std::nullopt;
        addEllipse(out.path, cx - rx, cy - ry, 2 * rx, 2 * ry);
    } else if (name == "line") {
        double x1 = len("x1"), y1 = len("y1"), x2 = len("x2"), y2 = len("y2");
        if (!finite({x1, y1, x2, y2})) return std::nullopt;
        out.path.moveTo({x1, y1});
        out.path.lineTo({x2, y2});
        // A line encloses nothing, so draw leaves out its fill.
        out.line = true;
    } else if (name == "polyline" || name == "polygon") {
        const std::string* points = find(props, "points");
        if (!points) return std::nullopt;
        // None here means too many points for the allowance, which keptPath turns into an error;
        // fewer than two points give an empty path, which is kept and later means no shape. An odd
        // number at the end is ignored: seven numbers make three points.
        out.kept = keptPath(node, [&](size_t most) -> std::optional<PlatformPath> {
            std::vector<double> v = numbers(*points);
            PlatformPath path;
            if (v.size() < 4) return path;
            if (v.size() / 2 + 1 > most) return std::nullopt;
            path.elements.reserve(v.size() / 2 + 1);
            path.moveTo({v[0], v[1]});
            for (size_t k = 2; k + 1 < v.size(); k += 2) path.lineTo({v[k], v[k + 1]});
            if (name == "polygon") path.closeSubpath();
            return path;
        });
        if (out.kept->elements.empty()) return std::nullopt;
        out.evenOdd = style.evenOdd;
    } else {
        return std::nullopt;
    }
    return out;
}

namespace {

// How far the current transform stretches a unit length at the most.
double largestScale(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double s = m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy;
    double det = m.xx * m.yy - m.xy * m.yx;
    return std::sqrt(std::max(0.0, (s + std::sqrt(std::max(0.0, s * s - 4 * det * det))) / 2));
}

// What Cairo's stroker holds at the most, as measured: for every piece it
// strokes (a line, a part of a flattened curve) a few edges and their
// scan-conversion, for every dash a short one, and for a round join or cap a
// fan of edges per piece.
constexpr double strokePieceBytes = 1536, dashPieceBytes = 128, fanEdgeBytes = 128;

} // namespace

// Estimates the memory for stroking the path with the pen now on the context, so setPen must have
// run first. Lengths are brought to device pixels by the largest stretch, which errs on the high
// side.
int64_t Renderer::strokeBytes(const PlatformPath& path) const {
    const double scale = largestScale(cr);
    // Kept away from zero, as it is divided by below.
    const double tolerance = std::max(cairo_get_tolerance(cr), 1e-3);
    const double radius = cairo_get_line_width(cr) / 2 * scale;
    // Edges in the fan that rounds a join or cap: a radius of 50 pixels at a tolerance of 0.1
    // takes about 50. A radius within the tolerance counts as 4, which also keeps acos within its
    // range.
    double fan = 0;
    if (cairo_get_line_join(cr) == CAIRO_LINE_JOIN_ROUND || cairo_get_line_cap(cr) == CAIRO_LINE_CAP_ROUND)
        fan = radius > tolerance ? std::numbers::pi / std::acos(1 - tolerance / radius) : 4;
    double period = 0, onDashes = 0;
    if (const int count = cairo_get_dash_count(cr); count > 0) {
        std::vector<double> dashes(static_cast<size_t>(count), 0.0);
        double offset = 0;
        cairo_get_dash(cr, dashes.data(), &offset);
        for (double d : dashes) period += d;
        // Dashes drawn in one period. An odd list runs twice before it repeats, so three entries
        // make three dashes in a doubled period; four entries make two.
        onDashes = count % 2 ? count : count / 2.0;
        if (count % 2) period *= 2;
    }
    auto distance = [](PathPoint a, PathPoint b) { return std::hypot(b.x - a.x, b.y - a.y); };
    double pieces = 0, dashPieces = 0;
    PathPoint at{}, start{};
    // A curve is no longer than its control polygon; Cairo flattens it into
    // about the square root of its device length over the tolerance.
    auto stroked = [&](double length, bool curve) {
        // An endless or undefined length becomes a huge one, so the estimate comes out high
        // instead of as NaN.
        if (!std::isfinite(length)) length = 1e18;
        pieces += curve ? 1 + std::sqrt(length * scale / tolerance) : 1;
        // A line of 100 with a period of 10 and one dash in it counts 11.
        if (period > 0) dashPieces += 1 + length / period * onDashes;
    };
    for (const PlatformPath::Element& e : path.elements) {
        switch (e.op) {
        case PlatformPath::Op::move:
            at = start = e.p1;
            pieces += 1;
            break;
        case PlatformPath::Op::line:
            stroked(distance(at, e.p1), false);
            at = e.p1;
            break;
        case PlatformPath::Op::quad:
            stroked(distance(at, e.p1) + distance(e.p1, e.p2), true);
            at = e.p2;
            break;
        case PlatformPath::Op::curve:
            stroked(distance(at, e.p1) + distance(e.p1, e.p2) + distance(e.p2, e.p3), true);
            at = e.p3;
            break;
        case PlatformPath::Op::close:
            // Closing strokes a line back to the subpath's start, where a following element
            // continues.
            stroked(distance(at, start), false);
            at = start;
            break;
        }
    }
    // Each dash has two ends, hence two fans. A single undashed line without round joins or caps
    // counts two pieces, the move and the line: 3072 bytes.
    const double bytes = pieces * (strokePieceBytes + fan * fanEdgeBytes) +
                         dashPieces * (dashPieceBytes + 2 * fan * fanEdgeBytes);
    // Converting a double beyond the range of int64_t is undefined, so such an estimate becomes
    // the largest value instead.
    return bytes < 9e18 ? int64_t(bytes) : INT64_MAX;
}

// Holds the stroker's memory for as long as the object lives. If the charge is refused the
// constructor throws, so the destructor does not run and nothing is given back that was not taken.
Renderer::StrokeCharge::StrokeCharge(Allowance& allowance, int64_t bytes) : allowance(allowance), bytes(bytes) {
    if (!allowance.take(bytes)) throw OverAllowance();
}

Renderer::StrokeCharge::~StrokeCharge() { allowance.give(bytes); }

// Puts the style's pen on the context and returns a factor for the stroke's opacity: 1, except
// where dashes too fine to draw are replaced by a solid line. The caller saves and restores the
// state.
double Renderer::setPen(const Style& style) {
    cairo_set_line_width(cr, style.strokeWidth);
    cairo_set_line_cap(cr, style.cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                           : style.cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, style.join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                            : style.join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, std::max(style.miterLimit, 1.0));
    // Cleared first, so that each early return below leaves a solid line and not the dashes of an
    // outer element.
    cairo_set_dash(cr, nullptr, 0, 0);
    if (!style.dashes || style.dashes->empty()) return 1;
    std::vector<double> dashes = *style.dashes;
    double period = 0;
    for (double d : dashes) {
        // Cairo treats a negative dash, or a list of nothing but zeros, as an error of the whole
        // context, so such lists are stroked solid. The negated test catches NaN as well.
        if (!(d >= 0) || !std::isfinite(d)) return 1;
        period += d;
    }
    if (!(period > 0) || !std::isfinite(period) || !std::isfinite(style.dashOffset)) return 1;
    // An odd list is written out twice, so that dashes and gaps alternate by index: 5, 3, 2
    // becomes 5, 3, 2, 5, 3, 2 with a period of 20. The sum over even indices below depends on it.
    if (dashes.size() % 2) dashes.insert(dashes.end(), style.dashes->begin(), style.dashes->end()), period *= 2;
    // A period under a tenth of a device pixel would make dashes without end:
    // it is stroked solid, as faint as the dashes would look.
    if (period * largestScale(cr) < 0.1) {
        // Dashes of 0.03 and gaps of 0.01 at a scale of 1 have a period of 0.04 and are drawn as a
        // solid line at 0.75 of the opacity.
        double on = 0;
        for (size_t k = 0; k < dashes.size(); k += 2) on += dashes[k];
        return on / period;
    }
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), style.dashOffset);
    return 1;
}

// Fills first and strokes on top. The box is that of the bare outline, without the stroke's width,
// and both paints measure their gradients by it.
void Renderer::draw(const Shape& shape, const Style& style) {
    const PlatformPath& path = shape.outline();
    if (!spend(path.elements.size())) return;
    RectD box = path.box();
    std::optional<Brush> fill = paint(style.fill, style.fillOpacity, style.color, box);
    std::optional<Brush> stroke;
    if (style.strokeWidth > 0) stroke = paint(style.stroke, style.strokeOpacity, style.color, box);
    auto add = [&] { Vector::addPath(cr, path); };
    if (fill && !shape.line) paintPath(*fill, box, add, false, shape.evenOdd);
    if (stroke && std::isfinite(style.strokeWidth)) {
        Saved saved(cr);
        Brush pen = *stroke;
        // The order counts: setPen puts width, joins and dashes on the context, strokeBytes reads
        // them back from there, and the charge is held until the stroke is done.
        pen.opacity *= setPen(style);
        StrokeCharge charge(allowance, strokeBytes(path));
        paintPath(pen, box, add, true, false);
    }
}

// Joins the outlines of the clip's children into one path, in the units of the element being
// clipped, together with whether it is filled even-odd. The cache holds one entry a clip, so
// another viewport size replaces it.
std::shared_ptr<const std::pair<PlatformPath, bool>> Renderer::clipPath(const Node& c) {
    // Kept per viewport size: many elements may share one clip of many children.
    if (auto it = clipCache.find(&c); it != clipCache.end() && it->second.viewW == viewW && it->second.viewH == viewH)
        return it->second.clip;
    PlatformPath path;
    int count = 0;
    bool evenOdd = false;
    for (const Node* child : c.elements()) {
        const Node* source = child;
        std::optional<Vector::Affine> placed;
        if (child->name == "use") {
            if (auto id = href(*child)) {
                if (auto it = ids.find(*id); it != ids.end()) {
                    const Node* t = it->second;
                    bool inside = false;
                    for (const Node* up = t; up; up = up->parent)
                        if (up == &c) inside = true;
                    // A use that leads to the clip itself or into it is not followed. It stays its
                    // own source, for which shape() gives none, so it adds nothing.
                    if (!inside) {
                        source = t;
                        const PropertyMap& useProps = propsOf(*child);
                        Vector::Affine move = Vector::Affine::translation(
                            length(optionalOf(find(useProps, "x")), 0, 16),
                            length(optionalOf(find(useProps, "y")), 0, 16));
                        // The shift by x and y acts first, then the use's transform, so the shift
                        // is itself transformed.
                        if (const std::string* tr = find(useProps, "transform")) move = move.then(transform(*tr));
                        placed = move;
                    }
                }
            }
        }
        const PropertyMap& props = propsOf(*source);
        // The children start from a default style; nothing is inherited from the clip or from the
        // element being clipped.
        Style style = inherit(Style{}, props);
        auto outline = shape(*source, props, style);
        if (!outline) continue;
        Vector::Affine t;
        if (const std::string* tr = find(props, "transform")) t = transform(*tr);
        // The shape's own transform comes first, then the placement by the use; the clip's
        // transform follows last, over the joined path.
        if (placed) t = t.then(*placed);
        append(path, transformed(outline->outline(), t));
        ++count;
        evenOdd = outline->evenOdd;
    }
    std::shared_ptr<const std::pair<PlatformPath, bool>> result;
    if (count > 0) {
        if (const std::string* tr = c.attr("transform")) path = transformed(path, transform(*tr));
        // A single child keeps its own fill rule. Several share one path, so they are filled by
        // the winding rule, where an even-odd fill would cut holes where two overlap.
        result = std::make_shared<const std::pair<PlatformPath, bool>>(std::move(path), count == 1 && evenOdd);
    }
    clipCache[&c] = {viewW, viewH, result};
    return result;
}

namespace {

// What work gives; a tree or path data past the allowance and memory that
// cannot be had turned into the sentences that name the file.
template <typename Work>
auto refusing(const std::string& name, Work&& work) {
    try {
        // Errors other than the two caught below pass on unchanged, so an ImageFileError thrown
        // inside keeps its own sentence.
        return work();
    } catch (const OverAllowance& e) {
        throw couldNotDraw(name, e.what(), ImageFileError::Case::tooBig);
    } catch (const std::bad_alloc&) {
        throw ImageFileError::noMemory(name);
    }
}

// Only a negative value asks for the default; zero is taken as a real limit.
int64_t allowanceOf(const RenderOptions& options) {
    return options.allowance < 0 ? defaultAllowance() : options.allowance;
}

} // namespace

std::shared_ptr<Bitmap32> render(std::string_view data, int64_t width, int64_t height, const RenderOptions& options) {
    return refusing(options.name, [&] {
        Allowance allowance(allowanceOf(options));
        NodePtr root = load(data, &allowance);
        // Tested before the bitmap is made. Dividing the limit by the height avoids a product that
        // could overflow, and the tests for zero come first so that it never divides by zero.
        if (!(width > 0 && height > 0 && width <= maxDrawingPixels / height))
            throw ImageFileError(ImageFileError::Case::tooBig, "The drawing is too big to draw (" + number(width) +
                                                                   " x " + number(height) + " pixels).");
        return drawTree(*root, allowance, options.cancel, width, height, options.name);
    });
}

std::pair<double, double> measure(std::string_view data, const RenderOptions& options) {
    return refusing(options.name, [&] {
        Allowance allowance(allowanceOf(options));
        // The size is returned by value, so the tree may go as soon as it is measured; nothing is
        // drawn.
        return size(*load(data, &allowance));
    });
}

// Gives null for any failure, without saying why: here a drawing that cannot be made is not an
// error for the caller.
std::shared_ptr<Bitmap32> smart(const SmartSource& source) {
    try {
        std::string_view data(reinterpret_cast<const char*>(source.data.data()), source.data.size());
        Allowance allowance(defaultAllowance());
        NodePtr root = load(data, &allowance);
        auto [sw, sh] = size(*root);
        // A side that is not given is the drawing's own, rounded up, so 24.2 becomes 25. The cap
        // keeps an enormous size within int64_t, and the pixel limit below then refuses it.
        auto side = [](int64_t given, double own) {
            if (given > 0) return given;
            return int64_t(std::min(std::ceil(own), 4e15));
        };
        int64_t width = side(source.width, sw), height = side(source.height, sh);
        if (!(width > 0 && height > 0 && width <= maxDrawingPixels / height)) return nullptr;
        return drawTree(*root, allowance, nullptr, width, height, source.fileName);
    } catch (...) {
        return nullptr;
    }
}

} // namespace vintor::SvgReader
