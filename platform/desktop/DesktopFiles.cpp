/*
 * Keeps named files in three subfolders of one data root. The members build full paths through
 * path(), and reads and writes report failure as nullopt or false. Writing goes through
 * writeFileAtomic, which fills and syncs a temporary file before renaming it over the target.
 */
#include "platform/desktop/DesktopFiles.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace platform {

namespace {
const char* folderName(Folder f) {
    switch (f) {
        case Folder::Documents: return "documents";
        case Folder::Caches: return "caches";
        case Folder::Temporary: return "tmp";
    }
    return "documents";
}

// write() may take fewer bytes than asked: if 4 of 10 go out, p moves on 4 and left becomes 6.
bool writeAll(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

DesktopFiles::DesktopFiles(std::string root) : root_(std::move(root)) {
    // Errors are dropped here; if a folder is still missing, a later writeAtomic into it returns
    // false.
    std::error_code ec;
    for (Folder f : {Folder::Documents, Folder::Caches, Folder::Temporary})
        fs::create_directories(fs::path(root_) / folderName(f), ec);
}

std::string DesktopFiles::path(Folder f, const std::string& name) const {
    return (fs::path(root_) / folderName(f) / name).string();
}

std::optional<std::string> DesktopFiles::read(Folder f, const std::string& name) const {
    std::ifstream in(path(f, name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file passes this and gives an empty string, so nullopt means it could not be read.
    if (in.bad()) return std::nullopt;
    return ss.str();
}

bool DesktopFiles::writeAtomic(Folder f, const std::string& name, const std::string& content) {
    return writeFileAtomic(path(f, name), content, failWrites);
}

bool writeFileAtomic(const std::string& target, const std::string& content, bool (*failWrites)(const std::string&)) {
    std::string tmp = target + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The hook returns true to fail the write, and then content is never written.
    bool ok = failWrites ? !failWrites(tmp) && writeAll(fd, content) : writeAll(fd, content);
    ok = ok && ::fsync(fd) == 0;
    // close() comes first so the descriptor is released even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open((fs::path(target).parent_path()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place, so failing to open the folder does not fail the write.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool DesktopFiles::exists(Folder f, const std::string& name) const {
    std::error_code ec;
    return fs::exists(path(f, name), ec);
}

bool DesktopFiles::rename(Folder f, const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(path(f, from), path(f, to), ec);
    return !ec;
}

bool DesktopFiles::remove(Folder f, const std::string& name) {
    std::error_code ec;
    // Also false when there was no such file.
    return fs::remove(path(f, name), ec);
}

std::string defaultDataRoot() {
    char* p = SDL_GetPrefPath("Bramblo", "Quillop");
    std::string root = p ? p : "./quillop-data/";
    SDL_free(p);
    return root;
}

}  // namespace platform
