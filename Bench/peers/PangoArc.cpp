// Peer: the benchmark paragraph bent by an Arc, the way a program built on Pango
// would do it: Pango lays the paragraph out in DejaVu Sans wrapped at a width,
// pangocairo turns it into glyph outlines, Cairo flattens them (tolerance 0.2),
// every straight piece is cut into steps of size / 16 (at most 400), every point
// is moved by the Arc formula in the outline's box, and Cairo fills the bent
// outline into an image of its bounds with grey antialiasing.
// Usage: peer_pango_arc <width> <pixel size> <bend %> [--reps N] [--threads T]; prints seconds=<median>.

#include "peers/PangoParagraph.hpp"
#include "peers/PeerMain.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Box {
    double x, y, w, h;
};

// The Arc's displacement of one point of a text whose unbent outline fills box.
void arc(double& x, double& y, const Box& box, double bend) {
    const double A = box.w / 2, C = box.h / 2;
    const double a = x - (box.x + A), c = y - (box.y + C);
    const double B = std::clamp(bend / 100, -1.0, 1.0);
    const double theta = 2 * std::atan(std::abs(B) / 2);
    if (theta < 1e-6 || A <= 0 || C <= 0) return;
    const double R = A / std::sin(theta), sigma = B >= 0 ? 1 : -1, phi = theta * a / A;
    x += (R - sigma * c) * std::sin(phi) - a;
    y += sigma * (R - (R - sigma * c) * std::cos(phi)) - c;
}

} // namespace

int main(int argc, char** argv) {
    int width = 0, size = 0, bend = 0;
    vintor::bench::PeerOptions options;
    if (argc < 4 || !vintor::bench::parseNumber(argv[1], width) || !vintor::bench::parseNumber(argv[2], size) ||
        !vintor::bench::parseNumber(argv[3], bend) || width <= 0 || size <= 0 ||
        !vintor::bench::parsePeerOptions(argc, argv, 4, options)) {
        std::fputs("usage: peer_pango_arc <width> <pixel size> <bend %> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    vintor::bench::keepFreedMemory();
    const vintor::bench::PangoParagraph paragraph(size);
    const std::string& text = paragraph.text;
    const double step = std::max(double(size) / 16, 0.75);
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        const auto start = std::chrono::steady_clock::now();
        PangoContext* context = nullptr;
        PangoLayout* layout = paragraph.layOut(width, context);

        // The outline, flattened, on an unbounded scratch context: Pango leaves out
        // the lines that fall outside a surface's clip.
        cairo_surface_t* scratch = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
        cairo_t* outline = cairo_create(scratch);
        cairo_set_tolerance(outline, 0.2);
        pango_cairo_layout_path(outline, layout);
        double x0, y0, x1, y1;
        cairo_path_extents(outline, &x0, &y0, &x1, &y1);
        const Box box{x0, y0, x1 - x0, y1 - y0};
        cairo_path_t* flat = cairo_copy_path_flat(outline);

        // Bent, with straight pieces cut by size.
        std::vector<std::pair<double, double>> points;
        std::vector<std::pair<size_t, bool>> figures;  // end index, closed
        double fx = 0, fy = 0, cx = 0, cy = 0;
        auto add = [&](double x, double y) {
            arc(x, y, box, bend);
            points.emplace_back(x, y);
        };
        auto lineTo = [&](double x, double y) {
            const int n = std::min(400, int(std::ceil(std::hypot(x - cx, y - cy) / step)));
            for (int j = 1; j < n; ++j) add(cx + (x - cx) * j / n, cy + (y - cy) * j / n);
            add(x, y);
            cx = x, cy = y;
        };
        for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
            const cairo_path_data_t* d = flat->data + i;
            if (d->header.type == CAIRO_PATH_MOVE_TO) {
                if (!points.empty() && (figures.empty() || figures.back().first != points.size()))
                    figures.emplace_back(points.size(), false);
                fx = cx = d[1].point.x, fy = cy = d[1].point.y;
                add(fx, fy);
            } else if (d->header.type == CAIRO_PATH_LINE_TO) {
                lineTo(d[1].point.x, d[1].point.y);
            } else if (d->header.type == CAIRO_PATH_CLOSE_PATH) {
                lineTo(fx, fy);
                figures.emplace_back(points.size(), true);
            }
        }
        if (!points.empty() && (figures.empty() || figures.back().first != points.size()))
            figures.emplace_back(points.size(), false);
        cairo_path_destroy(flat);
        cairo_destroy(outline);
        cairo_surface_destroy(scratch);

        double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
        for (const auto& [x, y] : points) bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x), by1 = std::max(by1, y);
        const int w = int(std::ceil(bx1 - bx0)) + 4, h = int(std::ceil(by1 - by0)) + 4;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        cairo_translate(cr, 2 - bx0, 2 - by0);
        size_t at = 0;
        for (const auto& [end, closed] : figures) {
            if (end > at) {
                cairo_move_to(cr, points[at].first, points[at].second);
                for (size_t k = at + 1; k < end; ++k) cairo_line_to(cr, points[k].first, points[k].second);
                if (closed) cairo_close_path(cr);
            }
            at = end;
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const auto stop = std::chrono::steady_clock::now();
        const bool ok = figures.size() > text.size() && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        g_object_unref(layout);
        g_object_unref(context);
        if (!ok) {
            std::fputs("the paragraph was not bent\n", stderr);
            return -1.0;
        }
        return std::chrono::duration<double>(stop - start).count();
    });
}
