/*
 * Turns a name as typed into the form that is stored, or says why it cannot be one. The bytes are
 * capped, normalised to NFC, then walked one code point at a time. Each refusal sets why through
 * the comma operator and returns nothing, so why means something only when there is no result.
 */
#include "server/http/Names.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace server {

std::optional<std::string> normalName(std::string_view raw, std::string& why) {
    constexpr std::size_t kMaxChars = 16, kMaxBytes = 256;
    if (raw.empty()) return why = "the name is empty", std::nullopt;
    // Caps the work given to utf8proc; the real count of characters can only be made after
    // composing.
    if (raw.size() > kMaxBytes) return why = "the name is longer than 16 characters", std::nullopt;
    // Valid UTF-8 first: utf8proc_map refuses anything else.
    utf8proc_uint8_t* out = nullptr;
    const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(raw.data()),
                                static_cast<utf8proc_ssize_t>(raw.size()), &out, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // utf8proc_map allocates out with malloc, so it is freed with free on each return below. It
    // stays null on failure, which unique_ptr skips.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> hold(out, &std::free);
    if (n < 0) return why = "the name is not valid UTF-8", std::nullopt;
    std::string nfc(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
    std::size_t chars = 0;
    utf8proc_int32_t cp = 0, first = 0, last = 0;
    for (utf8proc_ssize_t i = 0; i < n;) {
        const auto len = utf8proc_iterate(out + i, n - i, &cp);
        if (len <= 0) return why = "the name is not valid UTF-8", std::nullopt;
        switch (utf8proc_category(cp)) {
            case UTF8PROC_CATEGORY_CC:
            case UTF8PROC_CATEGORY_CF:
            case UTF8PROC_CATEGORY_CS:
            case UTF8PROC_CATEGORY_CO:
            case UTF8PROC_CATEGORY_CN:
            case UTF8PROC_CATEGORY_ZL:
            case UTF8PROC_CATEGORY_ZP: return why = "the name holds a control, format or unassigned character", std::nullopt;
            default: break;
        }
        // Counts code points, not bytes: "e" plus a combining acute arrives as 3 bytes and counts
        // as one, since NFC made it a single character.
        if (chars == 0) first = cp;
        last = cp;
        ++chars;
        i += len;
    }
    if (chars > kMaxChars) return why = "the name is longer than 16 characters", std::nullopt;
    // ZS takes in more than the ASCII space, the no-break space U+00A0 for one. Inner spaces are
    // allowed.
    if (utf8proc_category(first) == UTF8PROC_CATEGORY_ZS || utf8proc_category(last) == UTF8PROC_CATEGORY_ZS)
        return why = "the name begins or ends with a space", std::nullopt;
    return nfc;
}

}  // namespace server
