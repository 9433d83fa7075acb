#pragma once
// What the desktop's and the browser's front ends each do their own way: CMake builds one of
// app/desktop/ and app/web/.
#include <memory>

namespace app {

class Session;

// Runs the session's start, then its loop. Returns the exit status; in the browser it returns
// at once and the page's frames run the rest.
int runSession(std::unique_ptr<Session> session);

}  // namespace app
