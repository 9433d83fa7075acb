#pragma once
// Display names: 1 to 16 characters after NFC, none of them a control, format (bidirectional
// overrides among them), surrogate, private-use, unassigned or line-breaking character, and
// no space at either end. Stored and shown as text, never interpreted.
#include <optional>
#include <string>
#include <string_view>

namespace server {

// The name as stored (NFC), or nothing with why in a few words.
std::optional<std::string> normalName(std::string_view raw, std::string& why);

}  // namespace server
