#include "app/Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/sdl/Gamepads.h"
#include "app/HeadlessLoop.h"
#include "app/ScriptPlayer.h"
#include "app/WindowLoop.h"
#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/helpers/gnHelper.h"
#include "platform/Json.h"
#include "platform/Backend.h"
#include "platform/BoardsClient.h"
#include "platform/FolderFiles.h"
#include "platform/standin/StandInGameNetwork.h"
#include "platform/FileAnalytics.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlPictureWriter.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/SdlUI.h"
#include "platform/standin/StandInShare.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/standin/StandInAds.h"
#include "platform/sdl/StopSignals.h"

namespace app {

Runner::~Runner() {
    // The game and its scenes go before the services and the renderer they use.
    game_.reset();
    script_.reset();
    pads_.reset();
    adService_.reset();
    kit_.reset();
    card_.reset();
    if (gameNetwork_) gameNetwork_->setOnline(nullptr);
    boards_.reset();
    gameNetwork_.reset();
    shareSheet_.reset();
    engine_.reset();
    canvas_.reset();
    http_.reset();
    boardsHttp_.reset();
    audio_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
}

void Runner::addStandInAds() {
    if (card_) return;
    card_ = std::make_unique<platform::VideoCard>(*engine_, "fluctuation_rg");
    if (game_) card_->words = &words_;
    kit_ = std::make_unique<platform::StandInKit>(*engine_, *card_);
    adService_ = std::make_unique<platform::StandInAdService>(*engine_, *card_);
    services_->appLovin = kit_.get();
    services_->ads = adService_.get();
}

bool Runner::step() {
    // The sound device opens beside the first frames; what waited for it is done once it is there.
    if (audio_ && audio_->poll()) std::fprintf(stderr, "quillop: no sound device; playing without sound\n");
    script_->playDue();
    if (pads_) pads_->poll(clock(), padsDue());
    ++ticks_;
    // A suspended app is frozen, as a phone freezes a background app: no timer, tween,
    // contact or reply of the game moves on. Only the platform's clock goes on.
    const bool stepped = !suspended_;
    if (stepped) {
        if (services_->http) services_->http->pump();
        if (boardsHttp_) boardsHttp_->pump();
        engine_->step();
    }
    script_->playDue();
    if (stepped && pendingReplay_) startPendingReplay();
    if (stepped && afterStep) afterStep();
    return stepped;
}

void Runner::playReplay(game::Replay r, bool check) {
    pendingReplay_ = std::move(r);
    checkReplay_ = check;
    // A check that never comes to its end has not verified anything.
    if (check) resultCode_ = ExitCode::Refused;
}

void Runner::openFile(const std::string& path) {
    std::string why;
    auto r = game::readReplayFile(path, why);
    if (!r) {
        std::fprintf(stderr, "quillop: %s\n", why.c_str());
        if (services_->ui) services_->ui->showAlert("Quillop", why, {"OK"}, nullptr);
        return;
    }
    playReplay(std::move(*r), false);
}

void Runner::startPendingReplay() {
    auto& sm = engine_->scenes();
    if (sm.currentName() != "title" || sm.transitioning() || sm.overlay()) return;
    game::Replay r = std::move(*pendingReplay_);
    pendingReplay_.reset();
    using From = game::ReplaySession::From;
    const bool check = checkReplay_;
    std::string why;
    const bool fits = game_->replays.fits(*game_, r, why);
    // It plays on the device it was played on, as this command line names one.
    if (!fits)
        why += "; open it with: quillop --device \"" + r.model + ":" + std::to_string(r.pixelW) + "x" +
               std::to_string(r.pixelH) + "\" FILE";
    bool ok = fits && game_->replays.play(*game_, std::move(r), check ? From::Check : From::File,
                                  [this, check](const game::ReplayOutcome& o) {
                                      std::printf("%s\n", game::outcomeLine(o).c_str());
                                      std::fflush(stdout);
                                      if (check) endWith(o.differsAt == 0 ? ExitCode::Ok : ExitCode::ReplayDiffers);
                                  },
                                  why);
    if (!ok) {
        std::fprintf(stderr, "quillop: %s\n", why.c_str());
        if (check) endWith(ExitCode::Refused);
        else if (services_->ui) services_->ui->showAlert("Quillop", why, {"OK"}, nullptr);
    }
}

void Runner::advance(std::int64_t ms) {
    std::int64_t target = clock() + ms;
    while (clock() < target) step();
}

// A background app gets no touches or keys.
void Runner::tap(double x, double y) {
    if (!suspended_) engine_->tap(x, y);
}

bool Runner::key(const std::string& name) {
    if (suspended_) return false;
    const bool taken = engine_->key({name, "down"});
    engine_->key({name, "up"});
    return taken;
}

void Runner::typeText(const std::string& text) {
    if (suspended_ || text.empty()) return;
    engine_->key({"text", "down", text});
    engine_->key({"text", "up", text});
}

// Where the online boards are: --network, else the page's own origin (the browser), else the
// build's address. Headless runs reach them only when told an address (or --online).
void Runner::startBoards() {
    if (opts_.offline || opts_.network == "none" || !gameNetwork_ || !files_) return;
    std::string base = opts_.network;
    if (base.empty()) base = platform::pageOrigin();
    if (base.empty() && (!opts_.headless || opts_.online)) {
        if (auto build = platform::readJsonFile(assetDir_ + "/data/build.json", platform::FileKind::Document);
            build && build->is_object())
            if (auto it = build->find("gameNetworkURL"); it != build->end() && it->is_string()) base = it->get<std::string>();
    }
    if (base.empty()) return;
    platform::Http* http = http_.get();
    if (opts_.headless && !opts_.online) {
        boardsHttp_ = platform::makeNetworkHttp();
        http = boardsHttp_.get();
    }
    boards_ = std::make_unique<platform::BoardsClient>(*engine_, *http, *files_, base);
    boards_->clock = [] {
        std::time_t t = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&t, &utc);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &utc);
        return std::string(buf) + " UTC";
    };
    platform::StandInGameNetwork* gn = gameNetwork_.get();
    boards_->onSignedIn = [this, gn] {
        if (boards_) boards_->sendUnlocks(gn->unlockedIds());
    };
    gameNetwork_->setOnline(boards_.get());
    // What the player holds already, in case an earlier session could not say it.
    if (boards_->consent() == platform::Consent::Yes) boards_->sendUnlocks(gn->unlockedIds());
}

// ---------------------------------------------------------------- controllers

std::int64_t monotonicUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Asking SDL for its events costs more than a headless step itself. A window's pass has
// asked already; otherwise at every step while a controller can press something (a
// script's, a test's), else often enough that nothing piles up in SDL's queue.
bool Runner::padsDue() {
    if (inFrame_) return false;
    if (pads_->live()) return true;
    constexpr std::int64_t kIdlePumpUs = 10000;
    const std::int64_t now = monotonicUs();
    if (padsPumpedUs_ >= 0 && now - padsPumpedUs_ < kIdlePumpUs) return false;
    padsPumpedUs_ = now;
    return true;
}

void Runner::startPads() {
    pads_ = std::make_unique<Gamepads>(opts_.headless);
    pads_->onPress = [this](const std::string& b) { padPress(b); };
    // A controller going away mid-run is the player's hands coming off the game.
    pads_->onLost = [this] {
        if (!suspended_) engine_->system(engine::SystemEvent::InputLost);
    };
    if (!services_->rumble) services_->rumble = pads_.get();
}

// The controller's buttons are keys the screens already answer: A is Enter (a tap during a
// run), B the back key, the D-pad and the stick the arrows. Start pauses a run; where nothing
// takes it, it is the back key.
void Runner::padPress(const std::string& button) {
    if (button == "start") {
        if (!key("start")) key("back");
        return;
    }
    key(button == "a" ? "enter" : button == "b" ? "back" : button);
}

void Runner::suspend() {
    if (suspended_) return;
    // The game hears of it first (it pauses a run), then it freezes.
    engine_->system(engine::SystemEvent::Suspend);
    suspended_ = true;
    if (services_->audio) services_->audio->setPaused(true);
}

void Runner::resume() {
    if (!suspended_) return;
    suspended_ = false;
    if (services_->audio) services_->audio->setPaused(false);
    engine_->system(engine::SystemEvent::Resume);
}

bool Runner::renderFrame(bool full) {
    if (!canvas_) return false;
    if (window_) {
        int w, h;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        canvas_->setOutputSize(w, h);
    }
    return engine_->render(*canvas_, full);
}

bool Runner::screenshot(const std::string& path) {
    if (!canvas_) return false;
    renderFrame(true);
    return canvas_->savePNG(path);
}

bool Runner::readFrame(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (!canvas_) return false;
    renderFrame(true);
    // What was drawn here is not presented: the window's next pass draws and presents it.
    redraw_ = true;
    width = canvas_->pixelWidth();
    height = canvas_->pixelHeight();
    return canvas_->readPixels(pixels);
}

namespace {
constexpr std::int64_t kUsPerStepScaled = 1000000;   // one step, in microseconds times the step rate
}  // namespace

int Runner::stepTo(std::int64_t clockUs, bool polled) {
    inFrame_ = polled;
    if (lastClockUs_ < 0) lastClockUs_ = clockUs;
    // Exact integers: microseconds times the step rate, so 60 steps are exactly one second.
    stepAcc_ += (clockUs - lastClockUs_) * engine::Engine::kStepsPerSecond;
    lastClockUs_ = clockUs;
    // After a stall (a dragged window, a debugger) the game skips ahead at most a few steps.
    stepAcc_ = std::clamp<std::int64_t>(stepAcc_, 0, 5 * kUsPerStepScaled);
    int stepped = 0;
    while (stepAcc_ >= kUsPerStepScaled && !quit_) {
        stepAcc_ -= kUsPerStepScaled;
        if (step()) ++stepped;
    }
    inFrame_ = false;
    return stepped;
}

std::int64_t Runner::usToNextStep() const {
    const std::int64_t rate = engine::Engine::kStepsPerSecond;
    return (kUsPerStepScaled - stepAcc_ + rate - 1) / rate;
}

// ---------------------------------------------------------------- the end

int Runner::run() {
    if (!ok_) return code(ExitCode::Failed);
    if (opts_.headless) return runHeadless(*this);
    redraw_ = true;
    WindowLoop loop(*this);
    return loop.run();
}

bool Runner::over() const {
    return quit_ || platform::stopSignal() || (ui_ && ui_->exitRequested) || (opts_.runFor >= 0 && clock() >= opts_.runFor);
}

bool Runner::boardsPending() const { return boardsHttp_ && boardsHttp_->pending() > 0; }

bool Runner::pumpBoards() {
    boardsHttp_->pump();
    return boardsHttp_->pending() > 0;
}

int Runner::exitStatus() const {
    if (int sig = platform::stopSignal()) return signalCode(sig);
    const bool failed = (script_ && script_->failedScreenshots()) || (game_ && game_->recordUnsaved);
    return code(failed ? ExitCode::Failed : resultCode_);
}

void Runner::finish() {
    if (onExit) onExit();
    // A save that kept failing gets one last try; what is still unsaved makes the exit code.
    if (game_ && game_->recordUnsaved) game::mydata::save(*game_);
    if (opts_.printRecord) printRecord();
    platform::stopSaved();
}

void Runner::printRecord() {
    // The record as saved, not as held in memory: what the next start would read.
    std::string line = "null";
    if (auto doc = platform::readJson(*services_->files, platform::Folder::Documents, "settings.json"))
        line = doc->dump();
    std::printf("record %s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace app
