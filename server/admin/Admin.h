#pragma once
// The operator's commands, on the store of a data folder (the server may be running on it).
#include <string>
#include <vector>

namespace server {

// `quillop-server admin --data DIR COMMAND ...`; answers the exit code.
int adminMain(const std::vector<std::string>& args);

}  // namespace server
