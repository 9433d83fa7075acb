/*
 * Keeps the game's files in fixed subfolders of one data root and replaces them through temporary
 * files; append() alone writes in place. claimRoot() comes first: it locks the root where it can,
 * makes the subfolders and clears leftover temporary files, and a lock it took lasts until the
 * object is destroyed. The methods that take a folder and a name turn them into a full path with
 * path(), and the replacing writes all meet in writeFileAtomic(). ScratchFolder stands apart, a
 * throwaway folder without a lock.
 */
#include <algorithm>
#include "platform/FolderFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Json.h"

namespace fs = std::filesystem;

namespace platform {

namespace {
const char* folderName(Folder f) {
    switch (f) {
        case Folder::Documents: return "documents";
        case Folder::Caches: return "caches";
        case Folder::Temporary: return "tmp";
        case Folder::Replays: return "replays";
        case Folder::Outbox: return "outbox";
        case Folder::Root: return "";
    }
    return "documents";
}

// Root is left out because create_directories makes it on the way to the first of these.
constexpr Folder kFolders[] = {Folder::Documents, Folder::Caches, Folder::Temporary, Folder::Replays, Folder::Outbox};

// One write may take only part of the data, so the loop goes on where it stopped: of 10 bytes with
// 6 taken, p moves on by 6 and left becomes 4.
bool writeAll(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test must come first: for a 1-character name and ".tmp", 1 - 4 would wrap to a huge
    // position and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// Touches nothing on disk; the folders and the lock wait for claimRoot().
FolderFiles::FolderFiles(std::string root) : root_(std::move(root)) {}

FolderFiles::~FolderFiles() {
    // Closing the descriptor releases the lock; the system does the same when we are killed.
    if (lockFd_ >= 0) ::close(lockFd_);
}

void FolderFiles::makeFolders() {
    std::error_code ec;
    for (Folder f : kFolders) fs::create_directories(fs::path(root_) / folderName(f), ec);
}

RootClaim FolderFiles::claimRoot(std::string& why) {
    if (claimed_) return RootClaim::Ready;
    std::error_code ec;
    if (root_.empty()) {
        why = "no data folder given";
        return RootClaim::Unusable;
    }
    fs::create_directories(root_, ec);
    // The error from create_directories is not looked at; what counts is whether a folder is there
    // now.
    if (!fs::is_directory(root_, ec)) {
        why = root_ + " is not a folder and cannot be made one";
        return RootClaim::Unusable;
    }
    std::string lockPath = (fs::path(root_) / kLockName).string();
    // O_CLOEXEC keeps the descriptor out of programs we start, which would otherwise hold the lock
    // on after we are gone.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A folder we may only read: lock the file if it is there. Without it we run unlocked,
    // since a copy that cannot write here cannot damage anything either.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // ENOENT and EACCES pass with fd still -1, so the claim succeeds without a lock.
        if (fd < 0 && errno != ENOENT && errno != EACCES) {
            why = "cannot lock the data folder " + root_ + ": " + std::strerror(errno);
            return RootClaim::Unusable;
        }
    } else if (fd < 0) {
        why = "cannot lock the data folder " + root_ + ": " + std::strerror(errno);
        return RootClaim::Unusable;
    }
    if (fd >= 0) {
        // flock: held per open file, released by the system when the process dies, so a
        // killed game never blocks the next start.
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            why = "the data folder " + root_ + " is in use by another copy of Quillop";
            return RootClaim::InUse;
        }
        lockFd_ = fd;
    }
    claimed_ = true;
    makeFolders();
    // Must come after the lock: before it, this could delete a temporary file that another copy is
    // still writing.
    removeLeftovers();
    return RootClaim::Ready;
}

// Decides both what removeLeftovers() deletes and what list() hides, so a file meant to stay must
// not be stored under either ending.
bool FolderFiles::isTemporaryName(const std::string& name) {
    // Ours: "NAME.ID.tmp" from writeAtomic (and the older "NAME.tmp"), "NAME.ID.part" from downloads.
    return endsWith(name, ".tmp") || endsWith(name, ".part");
}

void FolderFiles::removeLeftovers() {
    // Only we write here and we hold the root, so every temporary file is one that a write
    // cut short (a kill, a power cut) left behind.
    const fs::path root(root_);
    // The iterator does not descend into subfolders, so each one is named beside the root.
    for (const fs::path& dir : {root, root / folderName(Folder::Documents), root / folderName(Folder::Caches),
                                root / folderName(Folder::Temporary), root / folderName(Folder::Replays),
                                root / folderName(Folder::Outbox)}) {
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            // is_regular_file follows links, so links need a test of their own to be left alone.
            if (!isTemporaryName(name) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
            std::error_code rec;
            fs::remove(it->path(), rec);
        }
    }
}

// With root "/data", Replays and "a.json" this gives "/data/replays/a.json"; nothing is checked on
// disk.
std::string FolderFiles::path(Folder f, const std::string& name) const {
    if (f == Folder::Root) return (fs::path(root_) / name).string();
    return (fs::path(root_) / folderName(f) / name).string();
}

std::vector<std::string> FolderFiles::list(Folder f) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(root_) / folderName(f), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code fec;
        if (isTemporaryName(name) || !it->is_regular_file(fec) || it->is_symlink(fec)) continue;
        out.push_back(std::move(name));
    }
    // The iterator gives names in no set order.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> FolderFiles::readAtMost(Folder f, const std::string& name, std::size_t maxBytes) const {
    return readRegularFile(path(f, name), maxBytes);
}

bool FolderFiles::writeAtomic(Folder f, const std::string& name, const std::string& content) {
    return writeFileAtomic(path(f, name), content, failWrites, durable);
}

// The mode is set when the temporary file is created and the rename carries it over, so the wider
// permissions of an older file do not survive.
bool FolderFiles::writePrivate(Folder f, const std::string& name, const std::string& content) {
    return writeFileAtomic(path(f, name), content, failWrites, durable, 0600);
}

bool FolderFiles::writeAtomicAt(const std::string& target, const std::string& content) {
    return writeFileAtomic(target, content, failWrites, durable);
}

bool FolderFiles::append(Folder f, const std::string& name, const std::string& text) {
    const std::string target = path(f, name);
    // There is no temporary file here, so the hook is asked about the target itself.
    if (failWrites && failWrites(target)) return false;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, text);
    // close stands first so that it runs even when the write failed.
    return (::close(fd) == 0) && ok;
}

bool FolderFiles::existsAt(const std::string& target) const {
    std::error_code ec;
    // symlink_status does not follow a link, so a broken one still counts as there; isFolderAt()
    // does follow.
    return fs::exists(fs::symlink_status(target, ec));
}

bool FolderFiles::isFolderAt(const std::string& target) const {
    std::error_code ec;
    return fs::is_directory(target, ec);
}

// The order carries the promise: fill the temporary file, sync it, close it, and only then rename
// it over the target. It lies in the target's own folder because rename cannot cross file systems.
bool writeFileAtomic(const std::string& target, const std::string& content, bool (*failWrites)(const std::string&),
                     bool durable, unsigned mode) {
    // A name of its own per write: two writers can never truncate each other's file.
    static std::atomic<unsigned long> writes{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // For target "a.json", process 42 and the first write, the name is "a.json.42-1.tmp".
        tmp = target + "." + std::to_string(::getpid()) + "-" + std::to_string(++writes) + ".tmp";
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        // EEXIST can come from a file left by an earlier process with the same id; the next number
        // is tried. Other errors would only repeat.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // A hook that answers true makes the write fail before any content is written.
    bool ok = failWrites ? !failWrites(tmp) && writeAll(fd, content) : writeAll(fd, content);
    // Without this sync before the rename, a power cut could leave the target's name on a file
    // whose content never reached the disk.
    ok = ok && (!durable || ::fsync(fd) == 0);
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (!durable) return true;
    // Make the rename itself durable.
    int dfd = ::open((fs::path(target).parent_path()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool FolderFiles::exists(Folder f, const std::string& name) const { return existsAt(path(f, name)); }

// A file already named `to` is replaced.
bool FolderFiles::rename(Folder f, const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(path(f, from), path(f, to), ec);
    return !ec;
}

// False also when there was nothing to remove.
bool FolderFiles::remove(Folder f, const std::string& name) {
    std::error_code ec;
    return fs::remove(path(f, name), ec);
}

ScratchFolder::ScratchFolder() {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "quillop-replay-XXXXXX").string();
    // mkdtemp fills in the X's inside tmpl itself, so tmpl then holds the real name. On failure
    // path_ stays empty.
    if (!ec && ::mkdtemp(tmpl.data())) path_ = tmpl;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // path_ is set only for a folder this object made, so nothing else is removed.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

}  // namespace platform
