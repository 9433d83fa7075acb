#pragma once
#include <string>

#include "platform/Services.h"

namespace platform {

// Documents, caches and temporary folders under one data root.
class FolderFiles : public Files {
public:
    explicit FolderFiles(std::string root);
    ~FolderFiles() override;
    FolderFiles(const FolderFiles&) = delete;
    FolderFiles& operator=(const FolderFiles&) = delete;

    const std::string& root() const { return root_; }
    RootClaim claimRoot(std::string& why) override;
    std::string path(Folder f, const std::string& name) const override;
    bool writeAtomic(Folder f, const std::string& name, const std::string& content) override;
    bool writePrivate(Folder f, const std::string& name, const std::string& content) override;
    bool exists(Folder f, const std::string& name) const override;
    bool rename(Folder f, const std::string& from, const std::string& to) override;
    bool remove(Folder f, const std::string& name) override;
    bool append(Folder f, const std::string& name, const std::string& text) override;
    bool writeAtomicAt(const std::string& path, const std::string& content) override;
    bool existsAt(const std::string& path) const override;
    bool isFolderAt(const std::string& path) const override;
    std::vector<std::string> list(Folder f) const override;

    // Makes the three folders without claiming the root (tests prepare files before a start).
    void makeFolders();

    // A folder thrown away when the process ends (a replay's check) need not outlive a power
    // cut: its writes skip the syncs, and stay as whole.
    bool durable = true;

    // Writes through this hook instead of the disk when set; tests use it to make a
    // write fail halfway, the way a full disk would.
    bool (*failWrites)(const std::string& tmpPath) = nullptr;

    // Name of the lock file in the root, and whether a name is one of our temporary files.
    static constexpr const char* kLockName = "quillop.lock";
    static bool isTemporaryName(const std::string& name);

protected:
    std::optional<std::string> readAtMost(Folder f, const std::string& name, std::size_t maxBytes) const override;

private:
    void removeLeftovers();
    std::string root_;
    int lockFd_ = -1;
    bool claimed_ = false;
};

// Replaces the file at `target` whole through a temporary file of its own beside it; false,
// with the old file untouched and no temporary file left, when it failed. failWrites: as
// FolderFiles::failWrites; durable: synced to the disk, the rename too, before it returns;
// mode: the new file's permissions (before the umask).
bool writeFileAtomic(const std::string& target, const std::string& content,
                     bool (*failWrites)(const std::string& tmpPath) = nullptr, bool durable = true,
                     unsigned mode = 0644);

// The user's data folder for the game, created when missing.
std::string defaultDataRoot();

// A folder of its own under the system's temporary folder, removed with all it holds when
// this goes: a replay's check plays in one and touches no player's data.
class ScratchFolder {
public:
    ScratchFolder();   // path() is empty when it could not be made
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
