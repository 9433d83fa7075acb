#include "platform/web/WebAddress.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {
bool startsWithNoCase(const std::string& s, const std::string& head) {
    return s.size() >= head.size() && std::equal(head.begin(), head.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}
}  // namespace

std::string webAddressFor(const std::string& url) {
    for (const char* web : {"https://", "http://", "mailto:"})
        if (startsWithNoCase(url, web)) return url;
    // Google Play's app address and its web page take the same query (id=...).
    if (startsWithNoCase(url, "market://details?")) return "https://play.google.com/store/apps/details?" + url.substr(17);
    // The App Store's app scheme names the same host and path as its web page.
    if (startsWithNoCase(url, "itms-apps://")) return "https://" + url.substr(12);
    return "";
}

}  // namespace platform
