#pragma once
// Wires the platform backends, the engine and the game together and steps them: the window
// loop (app/WindowLoop.h) and the headless loop (app/HeadlessLoop.h) drive it, a script
// (app/ScriptPlayer.h) and the demo (app/DemoPlayer.h) play through it. The test driver uses
// the same class with fake services.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"
#include "app/ExitCode.h"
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
class ScriptPlayer;

// A monotonic clock in microseconds (any origin), as the loops read it.
std::int64_t monotonicUs();

class Runner {
public:
    // AtOnce: the constructor builds everything and startGame() starts the game. InSteps: the
    // constructor does nothing; startStep() runs the start one step at a time (the browser runs
    // one per animation frame, so that no task holds the page for long).
    enum class Start { AtOnce, InSteps };
    // injected: services to use instead of the desktop's (tests); the canvas is still SDL's
    // software renderer when `withCanvas` is set.
    Runner(const Options& opts, platform::Services* injected = nullptr, bool withCanvas = true,
           Start start = Start::AtOnce);
    ~Runner();

    // Runs the start's next step (a step with much to do, the sounds, runs in several
    // parts); false once none is left (the start is over, or a step failed: error() and
    // exitCode() say why).
    bool startStep();
    // The name of the step startStep() runs next ("window", "fonts", ...); empty at the end.
    std::string_view nextStep() const;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    engine::Engine& engine() { return *engine_; }
    platform::Services& services() { return *services_; }
    game::Game& game() { return *game_; }
    platform::SdlCanvas* canvas() { return canvas_.get(); }

    // Runs what is left of the start. False when the game could not start; error() and
    // exitCode() say why.
    bool startGame();
    ExitCode exitCode() const { return exitCode_; }
    bool started() const { return started_; }   // the start is over and the game runs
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

    // The headless loop or the window loop, to the end; returns the exit status.
    int run();
    // The loop has ended: the exit hook, then the record when asked for.
    void finish();
    // The exit status of a run that has ended.
    int exitStatus() const;
    // Whether the run must end now: told to quit, a stop signal, the player's Quit, or the
    // platform's clock past --run-for.
    bool over() const;
    // Steps the game at 60 Hz up to a reading of a monotonic clock in microseconds (any
    // origin): as many steps as the time since the previous reading holds, at most a few
    // after a stall. Returns how many steps the game made. Any loop (window, browser) uses it.
    // polled: the caller has just taken SDL's events (a window's pass), so the controllers
    // need not ask again.
    int stepTo(std::int64_t clockUs, bool polled = false);
    std::int64_t usToNextStep() const;   // from the last reading
    bool noDisplay() const { return noDisplay_; }
    const Options& options() const { return opts_; }

    // The window and its renderer; null headless.
    SDL_Window* window() { return window_; }
    SDL_Renderer* renderer() { return renderer_; }
    bool vsync() const { return vsync_; }   // presenting waits for the display
    // Draws the frame into the renderer (full: every pixel, not only what changed); false
    // when it is the frame already drawn.
    bool renderFrame(bool full);
    // Whether a frame was asked for since the last call (redraw(), a frame read back).
    bool takeRedraw() {
        const bool r = redraw_;
        redraw_ = false;
        return r;
    }
    // Whether the headless boards' own HTTP client has an answer on its way; pumpBoards()
    // pumps it once and says whether one still is.
    bool boardsPending() const;
    bool pumpBoards();

    std::function<void()> onExit;   // called before a run ends
    std::function<void()> afterStep;   // called after every step (the demo player)
    void quit() { quit_ = true; }
    void redraw() { redraw_ = true; }   // the next pass draws a frame, stepped or not
    // Ends the loop with that exit code (unless a screenshot failed).
    void endWith(ExitCode code) {
        resultCode_ = code;
        quit_ = true;
    }
    // Plays the replay once the title is up: `check` prints its outcome line and ends the
    // run with Ok when it verified and ReplayDiffers when it differed; otherwise the game
    // goes on.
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
    // The start's steps, in order; each false when the start cannot go on.
    bool startVideo();
    bool startAssets();
    bool startFonts();
    bool startTexts();
    bool startDataFolder();
    bool startWindow();
    bool startRenderer();
    bool startCanvas();
    bool startServices();
    bool startGameObject();
    bool startGameTexts();
    bool startRecord();
    bool startSounds();
    bool startScenes();
    bool startFirstScene();
    struct StartStep {
        std::string_view name;
        bool (Runner::*run)();
    };
    static const StartStep kStartSteps[];
    static const std::size_t kStartStepCount;
    static const std::size_t kBuiltAfter;   // the steps the constructor runs when AtOnce
    std::size_t nextStep_ = 0;
    bool again_ = false;   // set by a step that must run once more
    bool started_ = false;
    bool withCanvas_ = true;
    bool windowed_ = false;
    platform::Services* injected_ = nullptr;
    std::string root_;

    void printRecord();
    void startPads();
    bool padsDue();   // whether this step asks SDL for the controllers' news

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
    void startBoards();
    platform::Words words_;
    std::unique_ptr<platform::VideoCard> card_;
    std::unique_ptr<platform::StandInKit> kit_;
    std::unique_ptr<platform::StandInAdService> adService_;
    std::unique_ptr<platform::StandInGameNetwork> gameNetwork_;
    std::unique_ptr<platform::StandInShareSheet> shareSheet_;
    std::unique_ptr<platform::SdlPictureWriter> pictures_;
    std::unique_ptr<platform::Services> ownServices_;
    std::unique_ptr<Gamepads> pads_;
    std::unique_ptr<ScriptPlayer> script_;
    platform::Services* services_ = nullptr;
    std::unique_ptr<game::Game> game_;
    std::int64_t ticks_ = 0;   // steps of the platform's clock
    bool suspended_ = false;
    bool quit_ = false;
    ExitCode exitCode_ = ExitCode::Ok;
    bool noDisplay_ = false;
    std::string assetDir_;
    bool vsync_ = false;
    bool redraw_ = false;
    std::int64_t lastClockUs_ = -1, stepAcc_ = 0;
    bool inFrame_ = false;           // the steps of a window's pass, whose events are polled
    std::int64_t padsPumpedUs_ = -1;   // wall time of the last headless pump
    ExitCode resultCode_ = ExitCode::Ok;
    std::optional<game::Replay> pendingReplay_;
    bool checkReplay_ = false;
    void startPendingReplay();
};

}  // namespace app
