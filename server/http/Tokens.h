#pragma once
// Ids and tokens from the system's random source; a token is kept only as its SHA-256.
#include <string>
#include <string_view>

namespace server {

std::string randomHex(int bytes);                 // 2 * bytes lowercase hex characters
std::string sha256(std::string_view data);        // 32 raw bytes
std::string hex(std::string_view raw);
bool sameSecret(std::string_view a, std::string_view b);   // constant time for equal lengths
// Whether `s` is exactly n lowercase hex characters.
bool isHex(std::string_view s, std::size_t n);

}  // namespace server
