#pragma once
// Reads and writes the game's JSON files. Writes go through the platform's atomic replace,
// so a crash or a full disk in the middle of a save never leaves a half-written file.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Json.h"
#include "platform/Services.h"

namespace game {

class LoadSave {
public:
    explicit LoadSave(platform::Files* files) : files_(files) {}

    // folder: "documents" (the default), "caches" or "temporary"; any other name is a
    // programming error and throws std::invalid_argument with the reason.
    bool saveTable(const nlohmann::json& t, const std::string& filename, const std::string& folder = "documents");
    std::optional<nlohmann::json> loadTable(const std::string& filename, const std::string& folder = "documents");

    // Files larger than this are not read as tables: no table of the game comes near it.
    static constexpr std::size_t kMaxTableBytes = platform::kMaxJsonBytes;

private:
    platform::Files* files_;
};

bool folderFor(const std::string& name, platform::Folder& out);

}  // namespace game
