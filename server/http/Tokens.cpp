/*
 * Makes random ids and tokens, hashes them and compares them. Raw bytes become text through hex(),
 * and isHex() accepts just the form that hex() writes. A failure inside OpenSSL throws, so no
 * caller goes on with a weak or empty value.
 */
#include "server/http/Tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace server {

std::string hex(std::string_view raw) {
    static const char* d = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    // unsigned char keeps bytes from 0x80 up from giving a negative index: 0xAF gives d[10] and
    // d[15], "af".
    for (unsigned char c : raw) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

std::string randomHex(int bytes) {
    std::vector<unsigned char> b(static_cast<std::size_t>(bytes));
    // OpenSSL's generator is seeded from the system's (getrandom); without it there is no token.
    if (RAND_bytes(b.data(), bytes) != 1) throw std::runtime_error("the system's random source failed");
    return hex(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

std::string sha256(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 failed");
    return std::string(reinterpret_cast<const char*>(md), n);
}

bool sameSecret(std::string_view a, std::string_view b) {
    // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isHex(std::string_view s, std::size_t n) {
    // The exact length is part of the test, and uppercase digits are refused.
    if (s.size() != n) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace server
