#pragma once
#include <string>

#include "platform/Services.h"

namespace platform {

// Documents, caches and temporary folders under one data root.
class DesktopFiles : public Files {
public:
    explicit DesktopFiles(std::string root);
    const std::string& root() const { return root_; }
    std::string path(Folder f, const std::string& name) const override;
    std::optional<std::string> read(Folder f, const std::string& name) const override;
    bool writeAtomic(Folder f, const std::string& name, const std::string& content) override;
    bool exists(Folder f, const std::string& name) const override;
    bool rename(Folder f, const std::string& from, const std::string& to) override;
    bool remove(Folder f, const std::string& name) override;

    // Writes through this hook instead of the disk when set; tests use it to make a
    // write fail halfway, the way a full disk would.
    bool (*failWrites)(const std::string& tmpPath) = nullptr;

private:
    std::string root_;
};

// Replaces the file at `target` whole through a temporary file beside it; false, with the
// old file untouched, when it failed. failWrites: as DesktopFiles::failWrites.
bool writeFileAtomic(const std::string& target, const std::string& content,
                     bool (*failWrites)(const std::string& tmpPath) = nullptr);

// The user's data folder for the game, created when missing.
std::string defaultDataRoot();

}  // namespace platform
