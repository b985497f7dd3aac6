// Checking a 200 MB update: the download's own road (served by the local test
// server, each chunk hashed as it reaches the ".part" file, length and SHA-256
// compared, the file moved into place), then the Ed25519 check of the signed
// statement, with a key made at run time. The peer is coreutils' sha256sum of
// the same file plus OpenSSL's pkeyutl verifying the same signature.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/Checks/TestServer.hpp"
#include "VintorRelease/Transfer.hpp"
#include "VintorRelease/UpdateVerify.hpp"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace {

using namespace vintor;
namespace fs = std::filesystem;

// Measures one whole update check in wall-clock time: a 200,000,000-byte download over the
// loopback, then the signature check of its statement. VerifySetup prepares everything beforehand,
// outside the timing: the bytes and their digest, a fresh key, the signed statement, the files for
// the peer and the running server. updateVerify reads that one shared setup and refuses to run if
// its error text is set. The timed loop then waits for the download's callback before it checks
// the signature, and deletes the finished file with the clock stopped.
constexpr std::int64_t verifyBenchBytes = 200'000'000;
const std::string verifyBenchVersion = "1.60";

// Writes the high four bits of each byte first, so 0xAF becomes "af" and a 32-byte SHA-256 gives
// 64 lowercase characters.
std::string verifyBenchHex(const unsigned char* digest, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

// The file is closed before the write's outcome is looked at, so a short write leaks no handle,
// and an error while flushing at close counts as failure too.
bool verifyBenchWrite(const fs::path& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// The constructor stops at its first failure and leaves the reason in error; the members set after
// that point keep their defaults, so they may be used only while error is empty.
struct VerifySetup {
    fs::path folder;
    fs::path installer, publicKey, statement, signature;
    std::string error;
    std::shared_ptr<TestServer> server;
    Updates::Installer entry;
    Updates::Expected expected;
    std::vector<unsigned char> key;

    VerifySetup() {
        // The peer runs after this process has ended, on the files left here.
        folder = "/tmp/vintor-bench-update-verify";
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder / "Updates", ec);
        installer = folder / "update.tar.xz";
        publicKey = folder / "pub.pem";
        statement = folder / "statement";
        signature = folder / "sig";
        // Test mode lets the download use plain http on the loopback.
        ReleaseApp::configure("Vintorcraft Picture", "1.59", "com.vintorcraft.picture", "",
                              (folder / "data").string(), true);
        ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", (folder / "Updates").string());

        // Bytes that do not compress, as an archive's.
        std::string bytes(static_cast<std::size_t>(verifyBenchBytes), '\0');
        // A fixed, non-zero seed gives the same bytes on every run. Zero would not do: the shifts
        // and xors below would keep it zero for ever.
        std::uint64_t state = 0x9e3779b97f4a7c15ull;
        // Eight bytes a step: 200,000,000 divides by 8, so 25,000,000 steps fill the buffer with
        // no tail left over.
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(bytes.data() + i, &state, 8);
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
        const std::string sha256 = verifyBenchHex(digest, length);
        if (!verifyBenchWrite(installer, bytes.data(), bytes.size())) {
            error = "cannot write the installer";
            return;
        }

        std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                             EVP_PKEY_free);
        const auto text = Updates::statement(Updates::expectedID(), verifyBenchVersion, verifyBenchBytes, sha256);
        if (!pkey || !text) {
            error = "cannot make a signing key";
            return;
        }
        // A raw Ed25519 public key is 32 bytes and a signature 64.
        key.resize(32);
        std::size_t keyLength = key.size();
        unsigned char raw[64];
        std::size_t rawLength = sizeof raw;
        std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // No digest is named because Ed25519 does its own hashing; the whole message is signed in
        // one call.
        if (EVP_PKEY_get_raw_public_key(pkey.get(), key.data(), &keyLength) != 1 ||
            EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
            EVP_DigestSign(ctx.get(), raw, &rawLength, reinterpret_cast<const unsigned char*>(text->data()),
                           text->size()) != 1) {
            error = "cannot sign the statement";
            return;
        }
        // EVP_EncodeBlock ends its output with a NUL that its return value leaves out. For 64
        // bytes the buffer is 4 * 22 + 1 = 89 characters, and the resize cuts it to the 88 of
        // text.
        std::string base64(4 * ((rawLength + 2) / 3) + 1, '\0');
        base64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), raw,
                                                               static_cast<int>(rawLength))));
        std::FILE* pem = std::fopen(publicKey.c_str(), "w");
        const bool pemOK = pem && PEM_write_PUBKEY(pem, pkey.get()) == 1;
        if (pem) std::fclose(pem);
        // The peer gets the signature as raw bytes, while our own check is given the base64 text.
        if (!pemOK || !verifyBenchWrite(statement, text->data(), text->size()) ||
            !verifyBenchWrite(signature, raw, rawLength)) {
            error = "cannot write the peer's files";
            return;
        }

        server = TestServer::start();
        if (!server) {
            error = "cannot start the local server";
            return;
        }
        // The buffer is moved away here, so the digest and the installer file have to be made from
        // it earlier.
        server->set("update.tar.xz", std::move(bytes));
        entry = {server->url("update.tar.xz"), verifyBenchVersion, verifyBenchBytes, sha256};
        expected = {verifyBenchVersion, verifyBenchBytes, sha256, base64};
    }
    ~VerifySetup() {
        if (server) server->stop();
    }
};

// Built on the first call and kept until the program exits, when the destructor stops the server.
VerifySetup& verifySetup() {
    static VerifySetup setup;
    return setup;
}

void updateVerify(benchmark::State& state) {
    VerifySetup& s = verifySetup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        // Declared before the transfer, so it is destroyed after it on every way out of the loop
        // body, as the callback holds a reference to it.
        std::promise<Updates::DownloadResult> finished;
        auto transfer = Updates::download(s.entry, nullptr,
                                          [&](const Updates::DownloadResult& r) { finished.set_value(r); });
        const Updates::DownloadResult result = finished.get_future().get();
        if (const auto* failure = std::get_if<UpdateError>(&result)) {
            state.SkipWithError(failure->message.c_str());
            break;
        }
        if (const auto problem = Updates::signatureProblem(s.expected, s.key)) {
            state.SkipWithError(problem->c_str());
            break;
        }
        // The finished file is not part of the next check.
        state.PauseTiming();
        transfer.reset();
        std::error_code ec;
        fs::remove(std::get<std::string>(result), ec);
        state.ResumeTiming();
    }
    // After a failed round there is no counter and no label, so the peer's command line is given
    // only for a completed check.
    if (state.error_occurred()) return;
    state.counters["bytes"] = double(verifyBenchBytes);
    state.SetLabel("peer=peer_update_verify " + s.installer.string() + " " + s.publicKey.string() + " " +
                   s.statement.string() + " " + s.signature.string());
}

} // namespace

// Real time is used because the thread spends part of the download waiting on the future, which
// its CPU time would not count.
BENCHMARK(updateVerify)->Name("update_verify/200MB")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
