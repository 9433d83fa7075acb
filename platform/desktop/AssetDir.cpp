#include "platform/desktop/AssetDir.h"

#include <SDL.h>

#include <filesystem>

namespace platform {

std::string findAssetDir() {
    char* base = SDL_GetBasePath();
    if (!base) return {};
    const std::filesystem::path exeDir(base);
    SDL_free(base);
    // A build folder, an install under a prefix (bin/ and share/quillop/), and Debian's
    // layout for games (/usr/games and /usr/share/games/quillop).
    for (const auto& dir : {exeDir / "assets", exeDir / ".." / "share" / "quillop" / "assets",
                            exeDir / ".." / "share" / "games" / "quillop"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / "data" / "translations.json", ec))
            return std::filesystem::weakly_canonical(dir, ec).string();
    }
    return {};
}

}  // namespace platform
