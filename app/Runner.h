#pragma once
// Wires the platform backends, the engine and the game together and runs them: in a window
// on the wall clock, or headless on virtual time as fast as the machine allows. The test
// driver uses the same class with fake services.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DemoVision.h"
#include "engine/Engine.h"
#include "game/replay.h"
#include "platform/Services.h"
#include "platform/Words.h"

namespace platform {
class SdlCanvas;
class SdlSystem;
class FolderFiles;
class SdlUI;
class SdlAudio;
class FileAnalytics;
class VideoCard;
class StandInKit;
class StandInAdService;
class StandInGameNetwork;
class StandInShareSheet;
class SdlPictureWriter;
class BoardsClient;
}  // namespace platform

namespace game {
class Game;
}

namespace app {

class Gamepads;
class VirtualPad;

struct ScriptEvent {
    std::int64_t at = 0;
    std::string kind;   // "tap", "key", "text", "pad", "suspend", "resume", "screenshot"
    double x = 0, y = 0;
    std::string arg;
};

struct Options {
    bool headless = false;
    std::string dataDir;
    bool scratchData = false;   // dataDir is thrown away at the end: its writes need no syncs
    std::optional<std::uint32_t> seed;
    std::string model;           // empty: the desktop's own
    int pixelW = 405, pixelH = 720;
    bool deviceGiven = false;
    std::string locale;
    std::int64_t runFor = -1;
    std::vector<ScriptEvent> script;
    bool help = false;
    bool version = false;
    bool demo = false;
    std::vector<int> demoMiss;   // per run; the last one repeats
    int demoRuns = 0;
    bool demoContinue = false;
    bool demoSymbols = false;
    Vision demoVision = Vision::Gray;
    bool online = false;   // headless, but with the real HTTP client and wall-clock pacing
    bool offline = false;  // no network at all, windowed too
    int mode = 0;   // 0: as the record holds
    bool printRecord = false;   // at exit, print "record " and the saved record as one line
    std::string replay;         // a replay file to play (headless: to check)
    std::string saveRuns;       // a folder that gets every finished run's replay
    std::string network;        // the online boards' address; "none": none; empty: the build's
    std::string demoName;       // the demo answers the boards' question Yes under this name
};

// Parses the command line; on a mistake returns false with a one-line reason in `error`.
bool parseOptions(int argc, char** argv, Options& out, std::string& error);
// Parses a script file's text ("at MS tap X Y", ...); false with the line and reason.
bool parseScript(const std::string& text, std::vector<ScriptEvent>& out, std::string& error);
std::string usage();

class Runner {
public:
    // injected: services to use instead of the desktop's (tests); the canvas is still SDL's
    // software renderer when `withCanvas` is set.
    Runner(const Options& opts, platform::Services* injected = nullptr, bool withCanvas = true);
    ~Runner();

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    engine::Engine& engine() { return *engine_; }
    platform::Services& services() { return *services_; }
    game::Game& game() { return *game_; }
    platform::SdlCanvas* canvas() { return canvas_.get(); }

    // False when the game could not start; error() and exitCode() say why.
    bool startGame();
    int exitCode() const { return exitCode_; }
    // One 60 Hz step of the platform's clock, with the script's events that are due; the
    // game steps with it (and pending HTTP is pumped) unless the app is suspended.
    // Returns whether the game stepped.
    bool step();
    void advance(std::int64_t ms);   // platform milliseconds
    // The platform's virtual clock in ms: script times, --run-for and screenshots follow it.
    // It runs on while the app is suspended, when the game's own clock stands still.
    std::int64_t clock() const { return ticks_ * 1000 / engine::Engine::kStepsPerSecond; }
    bool suspended() const { return suspended_; }
    void tap(double x, double y);
    bool key(const std::string& name);   // true when someone took it
    // Text typed on the keyboard (composed by the system), as the window hands it over.
    void typeText(const std::string& text);
    // The online boards this runner reaches; nullptr when none.
    platform::BoardsClient* boards() { return boards_.get(); }
    // A controller's button ("a", "b", "start", "up", ...), as the game takes it from any
    // controller; the window loop and the script's pad lines both come through here.
    void padPress(const std::string& button);
    Gamepads* gamepads() { return pads_.get(); }
    void suspend();
    void resume();
    bool screenshot(const std::string& path);
    // Draws the frame and reads it back, ARGB8888 row after row; false without a canvas.
    bool readFrame(std::vector<std::uint32_t>& pixels, int& width, int& height);

    int run();   // the main loop; returns the exit code
    // One pass of the window loop: events, the steps the clock asks for, a frame when one
    // changed the game. False when the loop must end.
    bool frame();
    // The loop has ended: the exit hook, then the record when asked for.
    void finish();
    // Steps the game at 60 Hz up to a reading of a monotonic clock in microseconds (any
    // origin): as many steps as the time since the previous reading holds, at most a few
    // after a stall. Returns how many steps the game made. Any loop (window, browser) uses it.
    int stepTo(std::int64_t clockUs);
    std::int64_t usToNextStep() const;   // from the last reading
    bool noDisplay() const { return noDisplay_; }
    std::uint64_t presents() const { return presents_; }   // frames the window was shown

    std::function<void()> onExit;   // called before a run ends
    std::function<void()> afterStep;   // called after every step (the demo player)
    void quit() { quit_ = true; }
    void redraw() { redraw_ = true; }   // the next pass draws a frame, stepped or not
    // Ends the loop with that exit code (unless a screenshot failed).
    void endWith(int code) {
        resultCode_ = code;
        quit_ = true;
    }
    // Plays the replay once the title is up: `check` prints its outcome line and ends the
    // run with 0 when it verified and 4 when it differed; otherwise the game goes on.
    void playReplay(game::Replay r, bool check);
    // A file given to the window (dropped on it): a replay plays once the title is up; what
    // cannot be played is said in one line and an alert.
    void openFile(const std::string& path);

    // The desktop stand-ins of the two rewarded-video networks, drawn on this runner's
    // engine; windowed and headless runs always have them, tests ask for them.
    void addStandInAds();
    platform::VideoCard* videoCard() { return card_.get(); }
    // The words of the stand-in screens, answered by the game in the language in force.
    const platform::Words& words() const { return words_; }
    platform::StandInKit* standInKit() { return kit_.get(); }
    platform::StandInAdService* standInAdService() { return adService_.get(); }

private:
    int runInBrowser();   // the browser's frame callback drives frame() (app/WebLoop.cpp)
    void printRecord();
    int exitStatus() const;   // of a run that has ended
    void runScript();
    bool pollWindow();   // false when the window was closed
    void windowEvent(const SDL_WindowEvent& w);
    void toggleFullscreen();
    bool renderFrame(bool full);   // false when the frame is the one already shown
    void startPads();
    bool padsDue();   // whether this step asks SDL for the controllers' news
    void scriptPad(const std::string& what);
    void windowPointToContent(int wx, int wy, double& cx, double& cy);

    Options opts_;
    bool ok_ = false;
    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<platform::SdlCanvas> canvas_;
    std::unique_ptr<platform::SdlSystem> system_;
    std::unique_ptr<platform::FolderFiles> files_;
    std::unique_ptr<platform::SdlUI> ui_;
    std::unique_ptr<platform::SdlAudio> audio_;
    std::unique_ptr<platform::FileAnalytics> analytics_;
    std::unique_ptr<platform::Http> http_;
    std::unique_ptr<platform::Http> boardsHttp_;   // headless runs told an address: that one only
    std::unique_ptr<platform::BoardsClient> boards_;
    void startBoards(const std::string& root);
    platform::Words words_;
    std::unique_ptr<platform::VideoCard> card_;
    std::unique_ptr<platform::StandInKit> kit_;
    std::unique_ptr<platform::StandInAdService> adService_;
    std::unique_ptr<platform::StandInGameNetwork> gameNetwork_;
    std::unique_ptr<platform::StandInShareSheet> shareSheet_;
    std::unique_ptr<platform::SdlPictureWriter> pictures_;
    std::unique_ptr<platform::Services> ownServices_;
    std::unique_ptr<Gamepads> pads_;
    std::unique_ptr<VirtualPad> scriptPad_;   // the script's own controller, once it uses one
    platform::Services* services_ = nullptr;
    std::unique_ptr<game::Game> game_;
    std::size_t scriptNext_ = 0;
    std::int64_t ticks_ = 0;   // steps of the platform's clock
    bool suspended_ = false;
    bool quit_ = false;
    int exitCode_ = 0;
    bool failedScreenshots_ = false;   // the run ends with a non-zero exit
    bool noDisplay_ = false;
    std::string assetDir_;
    bool vsync_ = false;
    bool redraw_ = false;
    bool drew_ = false;   // the last pass drew a frame
    std::uint64_t presents_ = 0;
    bool minimized_ = false, hidden_ = false, unfocused_ = false;
    std::int64_t lastClockUs_ = -1, stepAcc_ = 0;
    bool inFrame_ = false;           // the steps of a window's pass, whose events are polled
    std::int64_t padsPumpedUs_ = -1;   // wall time of the last headless pump
    int resultCode_ = 0;
    std::optional<game::Replay> pendingReplay_;
    bool checkReplay_ = false;
    void startPendingReplay();
};

}  // namespace app
