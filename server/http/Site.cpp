/*
 * Answers a GET or HEAD with a file from the site folder. The target is first checked as text,
 * segment by segment, and the path built from it is then resolved on disk and compared with the
 * resolved folder. Whatever fails on the way gives no response rather than an error, which leaves
 * the answer to the caller.
 */
#include "server/http/Site.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace server {

namespace {

constexpr std::uintmax_t kMaxFileBytes = 64u << 20;   // the largest pack of the site is a few MB

// The extension is compared as written, so ".PNG" gets the general binary type.
std::string typeOf(const fs::path& p) {
    const std::string e = p.extension().string();
    if (e == ".html") return "text/html; charset=utf-8";
    if (e == ".js" || e == ".mjs") return "text/javascript; charset=utf-8";
    if (e == ".wasm") return "application/wasm";
    if (e == ".json" || e == ".webmanifest") return "application/json";
    if (e == ".css") return "text/css; charset=utf-8";
    if (e == ".png") return "image/png";
    if (e == ".svg") return "image/svg+xml";
    if (e == ".txt") return "text/plain; charset=utf-8";
    if (e == ".ttf" || e == ".otf") return "font/" + e.substr(1);
    return "application/octet-stream";
}

// Plain names only: letters, digits, '.', '-', '_', none starting with a dot.
bool plainSegment(const std::string& s) {
    // The leading dot rules out "." and ".." as well as hidden files; an empty segment comes from
    // a doubled slash. '%' is not in the set below, so encoded characters are refused, not
    // decoded.
    if (s.empty() || s[0] == '.') return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

}  // namespace

std::optional<Response> siteFile(const std::string& dir, const Request& req) {
    if (dir.empty() || (req.method != "GET" && req.method != "HEAD")) return std::nullopt;
    std::string path = req.target.substr(0, req.target.find('?'));
    if (path.empty() || path[0] != '/') return std::nullopt;
    if (path.back() == '/') path += "index.html";
    fs::path rel;
    // "/pkg/app.js" gives "pkg" (1 to 4), then "app.js" (5 to 11); at becomes 12, past the size of
    // 11, and the loop ends.
    for (std::size_t at = 1; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string seg = path.substr(at, end - at);
        if (!plainSegment(seg)) return std::nullopt;
        rel /= seg;
        at = end + 1;
    }
    std::error_code ec;
    // The root is resolved too, so that a folder which is itself a link still compares equal
    // below. canonical() fails for a path that does not exist.
    const fs::path root = fs::canonical(dir, ec);
    if (ec) return std::nullopt;
    const fs::path file = fs::canonical(root / rel, ec);
    if (ec) return std::nullopt;
    // Inside the folder after every link is followed.
    auto r = root.begin();
    // Compares whole components: as plain text, /srv/site would also be a prefix of /srv/site-old.
    auto f = file.begin();
    for (; r != root.end(); ++r, ++f)
        if (f == file.end() || *f != *r) return std::nullopt;
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxFileBytes || ec) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    // A file that could not be opened ends here. An empty one does not: inserting nothing marks
    // body as failed, not in, and the answer is an empty body.
    if (!in && !in.eof()) return std::nullopt;
    Response res;
    res.status = 200;
    res.body = req.method == "HEAD" ? std::string() : body.str();
    res.contentType = typeOf(file);
    res.route = "site";
    return res;
}

}  // namespace server
