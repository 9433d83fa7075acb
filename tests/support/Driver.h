#pragma once
// Builds the whole game with fakes and drives it in virtual time: taps at content
// coordinates, keys, suspend and resume, screenshots through the software renderer.
#include <memory>
#include <string>

#include "app/Runner.h"
#include "engine/Engine.h"
#include "support/Fakes.h"

namespace testsupport {

struct DriverOptions {
    std::string model = "Linux Desktop";
    int pixelW = 405, pixelH = 720;
    std::string locale = "en";
    std::uint32_t seed = 7;
    bool canvas = true;   // a software renderer, for screenshots and real text sizes
    bool standInAds = false;   // the desktop's stand-in ad networks instead of none
    std::string script;   // a --script file's text, played on the platform's clock
};

class Driver {
public:
    explicit Driver(DriverOptions o = {});
    // Prepares the fakes before the game is built (a stored record, a device...).
    FakeServices fakes;

    void start();   // builds the game and runs its start-up
    void advance(std::int64_t ms) { runner().advance(ms); }   // platform ms
    void tap(double x, double y) { runner().tap(x, y); }
    void key(const std::string& name) { runner().key(name); }
    void suspend() { runner().suspend(); }
    void resume() { runner().resume(); }
    bool screenshot(const std::string& path) { return runner().screenshot(path); }
    std::int64_t now() { return runner().engine().now(); }      // the game's clock
    std::int64_t clock() { return runner().clock(); }           // the platform's: runs on while suspended

    app::Runner& runner();
    engine::Engine& engine() { return runner().engine(); }
    std::string currentScene();
    std::string overlay();

private:
    DriverOptions opts_;
    platform::Services table_;
    std::unique_ptr<app::Runner> runner_;
};

// The first live object named `name` under `root`, depth first, or nullptr.
using engine::findNamed;

}  // namespace testsupport
