#include "platform/Json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool writeJson(Files& files, Folder f, const std::string& name, const nlohmann::json& value) {
    // Invalid UTF-8 in a text is written replaced rather than throwing halfway through a save.
    return files.writeAtomic(f, name, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<nlohmann::json> readJsonFile(const std::string& path, std::size_t maxBytes, std::string* why) {
    auto text = readRegularFile(path, maxBytes, why);
    if (!text) return std::nullopt;
    auto j = parseJson(*text);
    if (!j && why) *why = "not JSON, or nested too deep";
    return j;
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, std::string* why) {
    auto fail = [&](const char* what) -> std::optional<std::string> {
        if (why) *why = what;
        return std::nullopt;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(errno == ENOENT ? "missing" : "not readable");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? "a folder" : "not a plain file");
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail("too large");
    }
    // The size can change under us; never read more than one byte past the cap.
    std::string out;
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (out.size() > maxBytes) break;
            out.resize(std::min(maxBytes + 1, out.size() * 2 + 4096));
        }
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return fail("not readable");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > maxBytes) return fail("too large");
    out.resize(got);
    return out;
}

}  // namespace platform
