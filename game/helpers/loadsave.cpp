#include "game/helpers/loadsave.h"

#include <stdexcept>

namespace game {

bool folderFor(const std::string& name, platform::Folder& out) {
    if (name == "documents") out = platform::Folder::Documents;
    else if (name == "caches") out = platform::Folder::Caches;
    else if (name == "temporary") out = platform::Folder::Temporary;
    else return false;
    return true;
}

bool LoadSave::saveTable(const nlohmann::json& t, const std::string& filename, const std::string& folder) {
    platform::Folder f;
    if (!folderFor(folder, f)) throw std::invalid_argument("Attempted to save a table to an invalid location");
    if (!files_) return false;
    return files_->writeAtomic(f, filename, t.dump());
}

std::optional<nlohmann::json> LoadSave::loadTable(const std::string& filename, const std::string& folder) {
    platform::Folder f;
    if (!folderFor(folder, f)) throw std::invalid_argument("Attempted to load a table from an invalid location");
    if (!files_) return std::nullopt;
    auto text = files_->read(f, filename);
    if (!text || text->size() > kMaxTableBytes) return std::nullopt;
    // Copying and writing a table recurse once per level, so a file nested deeper than any
    // table of the game (damaged, or a hostile download) would overflow the stack; it is
    // treated like any other content that is not a table.
    constexpr int kMaxDepth = 100;
    bool tooDeep = false;
    auto j = nlohmann::json::parse(
        *text,
        [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            if (depth > kMaxDepth) tooDeep = true;
            return !tooDeep;
        },
        false);
    if (tooDeep || j.is_discarded()) return std::nullopt;
    return j;
}

}  // namespace game
