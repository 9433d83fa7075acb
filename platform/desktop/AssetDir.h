#pragma once
#include <string>

namespace platform {

// Where the game's assets are: "assets" beside the executable (a build folder, wherever it
// was moved), else the installed share folder ("../share/quillop/assets" from the
// executable's folder). Empty when neither holds them.
std::string findAssetDir();

}  // namespace platform
