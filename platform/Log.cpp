/*
 * Writes one prefixed diagnostic line to standard error.
 */
#include "platform/Log.h"

#include <cstdio>

namespace platform {

void logLine(const std::string& line) { std::fprintf(stderr, "quillop: %s\n", line.c_str()); }

}  // namespace platform
