#include "platform/sdl/AssetDir.h"

#include <SDL.h>

#include <filesystem>

namespace platform {

std::string findAssetDir(std::string* why) {
    namespace fs = std::filesystem;
    char* base = SDL_GetBasePath();
    if (!base) {
        if (why) *why = "cannot tell where the game's executable is, so not where its assets are";
        return {};
    }
    const fs::path exeDir(base);
    SDL_free(base);
    // A build folder, an install under a prefix (bin/ and share/quillop/), and Debian's
    // layout for games (/usr/games and /usr/share/games/quillop).
    const fs::path dirs[] = {exeDir / "assets", exeDir / ".." / "share" / "quillop" / "assets",
                             exeDir / ".." / "share" / "games" / "quillop"};
    const fs::path marker = fs::path("data") / "translations.json";
    std::error_code ec;
    for (const auto& dir : dirs)
        if (fs::is_regular_file(dir / marker, ec)) return fs::weakly_canonical(dir, ec).string();
    if (!why) return {};
    // An assets folder without its catalogue is named by the file it lacks.
    for (const auto& dir : dirs) {
        if (fs::is_directory(dir, ec)) {
            *why = (fs::weakly_canonical(dir, ec) / marker).string() + " is missing";
            return {};
        }
    }
    *why = "cannot find the game's assets: no " + marker.string() + " in " +
           fs::weakly_canonical(dirs[0], ec).string() + " beside the executable, nor in its share folder " +
           fs::weakly_canonical(dirs[1], ec).string();
    return {};
}

}  // namespace platform
