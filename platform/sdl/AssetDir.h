#pragma once
#include <string>

namespace platform {

// Where the game's assets are: "assets" beside the executable (a build folder, wherever it
// was moved), else the installed share folder ("../share/quillop/assets" from the
// executable's folder). Empty when neither holds them; then `why` (when given) says, in one
// line, which file was looked for where.
std::string findAssetDir(std::string* why = nullptr);

}  // namespace platform
