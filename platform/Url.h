#pragma once
// Percent-encoding for query values and mailto parts.
#include <cctype>
#include <string>

namespace platform {

// Keeps letters, digits, "-_.~" and any character of `keep`; encodes every other byte.
inline std::string urlEncode(const std::string& s, const char* keep = "") {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        bool plain = std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
        for (const char* k = keep; !plain && *k; ++k) plain = c == static_cast<unsigned char>(*k);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace platform
