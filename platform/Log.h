#pragma once
// The game's diagnostic lines: "quillop: " and the line on the platform's error output (the
// terminal on the desktop, the console in the browser).
#include <string>

namespace platform {

void logLine(const std::string& line);

}  // namespace platform
