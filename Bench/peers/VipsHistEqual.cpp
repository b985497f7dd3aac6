// Peer: libvips vips_hist_equal of the 6000 x 4000 photo-like picture as three RGB bands,
// each band equalised on its own histogram, written into memory.
// Usage: peer_vips_hist_equal <width> <height> [--reps N] [--threads T]; prints seconds=<median>.
//
// Differences from our side: the peer gets three bands where ours reads and writes four
// (alpha is kept), and one histogram per band where ours counts the three together.

#include "peers/VipsPeer.hpp"

int main(int argc, char** argv) {
    return vintor::bench::photoBandsPeer(argc, argv, "peer_vips_hist_equal", 0,
                                         [](VipsImage* in, VipsImage** out) { return vips_hist_equal(in, out, nullptr); });
}
