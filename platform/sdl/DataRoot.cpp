#include <SDL.h>

#include "platform/FolderFiles.h"

namespace platform {

// Apart from the files themselves: the only part of them that needs SDL.
std::string defaultDataRoot() {
    char* p = SDL_GetPrefPath("Bramblo", "Quillop");
    std::string root = p ? p : "./quillop-data/";
    SDL_free(p);
    return root;
}

}  // namespace platform
