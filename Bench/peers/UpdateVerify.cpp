// Peer: coreutils' sha256sum of the update file, then OpenSSL's pkeyutl checking the
// Ed25519 signature of the signed statement with the public key, both run as programs.
// Usage: peer_update_verify <file> <public key PEM> <statement> <signature> [--reps N]
// [--threads T]; prints seconds=<median>.
//
// Differences from our side, all in the peer's favour: sha256sum reads the file from the
// page cache, where ours receives it over a loopback connection and writes it to a ".part"
// file as it hashes; neither compares the digest with a feed's. Both run on one thread
// whatever --threads says.

#include "peers/PeerMain.hpp"
#include "peers/Spawn.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    vintor::bench::PeerOptions options;
    if (argc < 5 || !vintor::bench::parsePeerOptions(argc, argv, 5, options)) {
        std::fputs("usage: peer_update_verify <file> <public key PEM> <statement> <signature> [--reps N] "
                   "[--threads T]\n",
                   stderr);
        return 2;
    }
    const std::vector<std::string> digest = {"sha256sum", argv[1]};
    const std::vector<std::string> verify = {"openssl", "pkeyutl", "-verify", "-pubin", "-inkey", argv[2],
                                             "-rawin",  "-in",     argv[3],   "-sigfile", argv[4]};
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        const auto start = std::chrono::steady_clock::now();
        if (!vintor::bench::runProgram(digest, nullptr, true)) {
            std::fputs("sha256sum failed\n", stderr);
            return -1;
        }
        if (!vintor::bench::runProgram(verify, nullptr, true)) {
            std::fputs("openssl pkeyutl did not verify the signature (is openssl installed?)\n", stderr);
            return -1;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
}
