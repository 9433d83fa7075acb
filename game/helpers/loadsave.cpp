/*
 * Maps a folder name to a platform folder and hands JSON documents to the platform's file service
 * and back.
 */
#include "game/helpers/loadsave.h"

#include <stdexcept>

namespace game {

// On an unknown name `out` is left unset, so callers must test the result before using it.
bool folderFor(const std::string& name, platform::Folder& out) {
    if (name == "documents") out = platform::Folder::Documents;
    else if (name == "caches") out = platform::Folder::Caches;
    else if (name == "temporary") out = platform::Folder::Temporary;
    else return false;
    return true;
}

bool LoadSave::saveTable(const nlohmann::json& t, const std::string& filename, const std::string& folder) {
    platform::Folder f;
    // Checked before files_, so a wrong folder name throws even where there is no file service and
    // a save would merely return false.
    if (!folderFor(folder, f)) throw std::invalid_argument("Attempted to save a table to an invalid location");
    if (!files_) return false;
    return platform::writeJson(*files_, f, filename, t);
}

std::optional<nlohmann::json> LoadSave::loadTable(const std::string& filename, const std::string& folder) {
    platform::Folder f;
    if (!folderFor(folder, f)) throw std::invalid_argument("Attempted to load a table from an invalid location");
    if (!files_) return std::nullopt;
    return platform::readJson(*files_, f, filename, platform::kMaxDocumentBytes);
}

}  // namespace game
