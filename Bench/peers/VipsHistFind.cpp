// Peer: libvips vips_hist_find of the 6000 x 4000 photo-like picture as three RGB bands,
// one 256-bin histogram per band, every pixel read.
// Usage: peer_vips_hist_find <width> <height> [--reps N] [--threads T]; prints seconds=<median>.
//
// Difference from our side: ours also counts luminance, and samples the picture
// (one pixel in 16 at this size) after compositing its layers.

#include "peers/VipsPeer.hpp"

int main(int argc, char** argv) {
    return vintor::bench::photoBandsPeer(argc, argv, "peer_vips_hist_find", 256 * 3 * sizeof(unsigned int),
                                         [](VipsImage* in, VipsImage** out) { return vips_hist_find(in, out, nullptr); });
}
