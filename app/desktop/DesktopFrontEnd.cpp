// The desktop's front end: the start in a row, then the window loop or the headless loop.
#include <SDL.h>

#include <cstdlib>

#include "app/FrontEnd.h"
#include "app/MessageWindow.h"
#include "app/Session.h"

namespace app {

int runSession(std::unique_ptr<Session> session) {
    while (session->startStep()) {
    }
    Runner& runner = session->runner;
    if (session->failed()) {
        // Started from a desktop menu, a second copy has no terminal to speak on: where a
        // window would have opened, the same sentence shows in a message box.
        if (runner.exitCode() == ExitCode::DataInUse && !runner.options().headless && !runner.noDisplay())
            showMessageWindow("Quillop", runner.error());
        return session->failureStatus();
    }
    return runner.run();
}

}  // namespace app
