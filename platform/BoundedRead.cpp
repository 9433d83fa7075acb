/*
 * Reads regular files into strings under a size cap. openRegular opens and checks the file for
 * both readers; readBounded picks the cap by kind and leaves the work to readRegularFile, while
 * readBoundedHead stops after the first bytes. Failures come back as nullopt with a short reason.
 */
#include "platform/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

std::size_t sizeCap(FileKind kind) {
    constexpr std::size_t MiB = 1024 * 1024;
    switch (kind) {
        case FileKind::Document: return kMaxDocumentBytes;
        case FileKind::Catalogue: return 4 * MiB;
        case FileKind::Script: return 16 * MiB;
        case FileKind::Replay: return 16 * MiB;
        // A full CJK face runs to some 20 MB.
        case FileKind::Font: return 64 * MiB;
        case FileKind::Image: return 16 * MiB;
        case FileKind::Sound: return 16 * MiB;
    }
    // Reached only by a value outside the enum, which gets a small cap.
    return 4 * MiB;
}

const char* kindName(FileKind kind) {
    switch (kind) {
        case FileKind::Document: return "document";
        case FileKind::Catalogue: return "catalogue";
        case FileKind::Script: return "script";
        case FileKind::Replay: return "replay";
        case FileKind::Font: return "font";
        case FileKind::Image: return "image";
        case FileKind::Sound: return "sound";
    }
    return "file";
}

std::optional<std::string> readBounded(const std::string& path, FileKind kind, std::string* why) {
    return readRegularFile(path, sizeCap(kind), why);
}

namespace {
// A regular file of at most maxBytes, opened without blocking; -1 with `why` set otherwise.
int openRegular(const std::string& path, std::size_t maxBytes, struct stat& st, std::string* why) {
    // Closes the descriptor if one was opened, so the caller owns one only on success.
    auto fail = [&](int fd, const char* what) {
        if (fd >= 0) ::close(fd);
        if (why) *why = what;
        return -1;
    };
    // Without O_NONBLOCK, opening a pipe that has no writer would hang. O_NOCTTY keeps a terminal
    // from becoming the process's own.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(fd, errno == ENOENT || errno == ENOTDIR ? "missing" : "not readable");
    // Checks the open descriptor, not the path, so the file examined is the one read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(fd, S_ISDIR(st.st_mode) ? "a folder" : "not a plain file");
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return fail(fd, "too large");
    return fd;
}
}  // namespace

std::optional<std::string> readBoundedHead(const std::string& path, FileKind kind, std::size_t n, std::string* why) {
    struct stat st {};
    // The cap is on the whole file, so a short head of an oversized file fails too.
    int fd = openRegular(path, sizeCap(kind), st, why);
    if (fd < 0) return std::nullopt;
    std::string out(n, '\0');
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it repeats until n bytes or the end; an
    // interrupted call is simply made again.
    while (got < n) {
        ssize_t r = ::read(fd, out.data() + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ::close(fd);
            if (why) *why = "not readable";
            return std::nullopt;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, std::string* why) {
    auto fail = [&](const char* what) -> std::optional<std::string> {
        if (why) *why = what;
        return std::nullopt;
    };
    struct stat st {};
    int fd = openRegular(path, maxBytes, st, why);
    if (fd < 0) return std::nullopt;
    // The size can change under us; never read more than one byte past the cap.
    std::string out;
    // The spare byte lets the end show without growing: a 100-byte file fills 100 of 101, and the
    // next read returns 0.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (out.size() > maxBytes) break;
            // A full buffer means more came than the size promised. From a reported size of 0 it
            // goes from 1 byte to 4098, and never past maxBytes + 1.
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
    // Only that one extra byte can make this true; exactly maxBytes is accepted.
    if (got > maxBytes) return fail("too large");
    out.resize(got);
    return out;
}

}  // namespace platform
