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

private:
    platform::Files* files_;
};

bool folderFor(const std::string& name, platform::Folder& out);

}  // namespace game
