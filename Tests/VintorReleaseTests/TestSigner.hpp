/*
 * Creates a fresh Ed25519 key for each Signer, signs text with it and gives out the public half,
 * so a test can act as the publisher of an update. The key and the signatures both pass through
 * base64Of and come out as one padded line. The digest helpers read a file whole into memory and
 * return lowercase hex. The functions are inline, so several test sources can include the header.
 */
#pragma once

// What tests of signed updates share: an Ed25519 key made for one test, the
// base64 and SHA-256 forms the feed uses, and a file's bytes.

#include <openssl/evp.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace vintor::testsigner {

inline std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static const char* digits = "0123456789abcdef";
        // The high half of the byte comes first: 0xBA becomes "ba".
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

inline std::string sha256Of(const std::filesystem::path& file) { return sha256Hex(readWhole(file)); }

inline std::string base64Of(const unsigned char* data, std::size_t size) {
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // zero byte, hence the + 1. A 32-byte key needs 44 + 1 and a 64-byte signature 88 + 1; the
    // resize drops the zero again.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// An Ed25519 key made for one test.
struct Signer {
    // The deleter frees the key with the Signer, which makes a Signer movable but not copyable.
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free};
    std::string publicBase64() const {
        unsigned char raw[32];
        std::size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(key.get(), raw, &size);
        return base64Of(raw, size);
    }
    std::string sign(const std::string& text) const {
        std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char signature[64];
        std::size_t size = sizeof signature;
        // Ed25519 hashes inside the signature scheme, so the digest argument must stay null and
        // the text is signed in a single call.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        return base64Of(signature, size);
    }
};

} // namespace vintor::testsigner
