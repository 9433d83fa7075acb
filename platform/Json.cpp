#include "platform/Json.h"

namespace platform {

namespace {
// Deepest nesting of arrays and objects, stopping as soon as it passes `limit`. The parser
// itself does not recurse, but copying, comparing and writing a value do, once per level.
bool nestsWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}
}  // namespace

std::optional<nlohmann::json> parseJson(std::string_view text, int maxDepth) {
    if (!nestsWithin(text, maxDepth)) return std::nullopt;
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<nlohmann::json> readJson(const Files& files, Folder f, const std::string& name, std::size_t maxBytes) {
    auto text = files.read(f, name, maxBytes);
    if (!text) return std::nullopt;
    return parseJson(*text);
}

std::string jsonText(const nlohmann::json& value) {
    // Invalid UTF-8 in a text is written replaced rather than throwing halfway through a save.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool readableJsonText(std::string_view text) { return text.size() <= kMaxJsonBytes && nestsWithin(text, kMaxJsonDepth); }

bool writeJson(Files& files, Folder f, const std::string& name, const nlohmann::json& value) {
    const std::string text = jsonText(value);
    // A file the next start would refuse is worse than the old one kept.
    if (!readableJsonText(text)) return false;
    return files.writeAtomic(f, name, text);
}

std::optional<nlohmann::json> readJsonFile(const std::string& path, FileKind kind, std::string* why) {
    auto text = readBounded(path, kind, why);
    if (!text) return std::nullopt;
    auto j = parseJson(*text);
    if (!j && why) *why = "not JSON, or nested too deep";
    return j;
}

}  // namespace platform
