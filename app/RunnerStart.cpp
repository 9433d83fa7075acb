// The runner's start, step by step: the desktop runs the steps in a row, the browser one per
// animation frame.
#include "app/Runner.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/FrontEnd.h"
#include "platform/sdl/Gamepads.h"
#include "app/ScriptPlayer.h"
#include "engine/Canvas.h"
#include "game/Game.h"
#include "game/helpers/device.h"
#include "game/helpers/gnHelper.h"
#include "game/helpers/localizationUtil.h"
#include "platform/Backend.h"
#include "platform/BoardsClient.h"
#include "platform/OfflineHttp.h"
#include "platform/sdl/AssetDir.h"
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

namespace app {

// ---------------------------------------------------------------- the start

// The narrowest the content area may be drawn, in pixels: its smallest texts stay readable.
constexpr int kMinContentPixels = 240;

// In this order: a game that cannot show a word stops before it has touched the data folder,
// and a second copy on that folder stops before a window opens.
const Runner::StartStep Runner::kStartSteps[] = {
    {"video", &Runner::startVideo},
    {"assets", &Runner::startAssets},
    {"fonts", &Runner::startFonts},
    {"texts", &Runner::startTexts},
    {"data folder", &Runner::startDataFolder},
    {"window", &Runner::startWindow},
    {"renderer", &Runner::startRenderer},
    {"canvas", &Runner::startCanvas},
    {"services", &Runner::startServices},
    {"game", &Runner::startGameObject},
    {"game texts", &Runner::startGameTexts},
    {"record", &Runner::startRecord},
    {"sounds", &Runner::startSounds},
    {"scenes", &Runner::startScenes},
    {"first scene", &Runner::startFirstScene},
};
const std::size_t Runner::kStartStepCount = std::size(kStartSteps);
// The constructor builds up to and with the game object; startGame() does the rest.
const std::size_t Runner::kBuiltAfter = [] {
    std::size_t i = 0;
    while (i < kStartStepCount && kStartSteps[i].name != "game") ++i;
    return i + 1;
}();

Runner::Runner(const Options& opts, platform::Services* injected, bool withCanvas, Start start)
    : withCanvas_(withCanvas), windowed_(!opts.headless && !injected), injected_(injected), opts_(opts) {
    if (start == Start::AtOnce)
        while (nextStep_ < kBuiltAfter && startStep()) {
        }
}

std::string_view Runner::nextStep() const {
    return nextStep_ < kStartStepCount ? kStartSteps[nextStep_].name : std::string_view();
}

bool Runner::startStep() {
    if (nextStep_ >= kStartStepCount) return false;
    const StartStep& s = kStartSteps[nextStep_];
    again_ = false;
    if (!(this->*s.run)()) {
        // A failed step ends the start: nothing after it runs.
        nextStep_ = kStartStepCount;
        return false;
    }
    if (again_) return true;   // the same step has more to do
    ++nextStep_;
    if (nextStep_ == kBuiltAfter) ok_ = true;
    if (nextStep_ == kStartStepCount) started_ = true;
    return nextStep_ < kStartStepCount;
}

bool Runner::startGame() {
    // A runner that could not be built (another copy holds the data folder, say) has its
    // reason in error() already, and no game to start.
    if (!ok_ || !game_) return false;
    while (startStep()) {
    }
    return started_;
}

bool Runner::startVideo() {
    if (!windowed_) {
        SDL_Init(0);
        return true;
    }
    platform::chooseVideoDriver();
    // A video driver that shows nothing would run the game unseen for ever: say so
    // instead, before anything touches the data folder.
    const char* driver = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    const std::string name = driver ? driver : "";
    if (name.empty() || name == "offscreen" || name == "dummy") {
        noDisplay_ = true;
        exitCode_ = ExitCode::Refused;
        error_ = "no display to open a window on" + (name.empty() ? std::string() : " (video driver " + name + ")") +
                 "; to play without one use --headless, e.g. quillop --headless --run-for 5000 --screenshot 1000:shot.png";
        return false;
    }
    return true;
}

// The assets first, and the fonts among them read and checked.
bool Runner::startAssets() {
    exitCode_ = ExitCode::Failed;
    std::string assetsWhy;
    assetDir_ = injected_ && !injected_->assetDir.empty() ? injected_->assetDir : platform::findAssetDir(&assetsWhy);
    if (assetDir_.empty()) {
        error_ = assetsWhy;
        return false;
    }
    TTF_Init();
    IMG_Init(IMG_INIT_PNG);
    exitCode_ = ExitCode::Ok;
    return true;
}

bool Runner::startFonts() {
    if ((windowed_ || withCanvas_) && !platform::checkFonts(assetDir_, error_, bool(platform::missingAssetFetcher()))) {
        exitCode_ = ExitCode::Failed;
        return false;
    }
    return true;
}

bool Runner::startTexts() {
    if (injected_) return true;
    nlohmann::json main, second;
    if (!game::LocalizationUtil::readCatalogues(assetDir_, main, second, error_)) {
        exitCode_ = ExitCode::Failed;
        return false;
    }
    return true;
}

// Then the data root: a second copy on it stops before anything reads or writes there.
bool Runner::startDataFolder() {
    if (injected_) return true;
    root_ = opts_.dataDir.empty() ? platform::defaultDataRoot() : opts_.dataDir;
    files_ = platform::makeFiles(root_);
    files_->durable = !opts_.scratchData;
    std::string why;
    platform::RootClaim claim = files_->claimRoot(why);
    if (claim != platform::RootClaim::Ready) {
        error_ = why;
        exitCode_ = claim == platform::RootClaim::InUse ? ExitCode::DataInUse : ExitCode::Refused;
        return false;
    }
    return true;
}

bool Runner::startWindow() {
    const int pw = opts_.pixelW, ph = opts_.pixelH;
    auto area = game::contentAreaFor(pw, ph);
    engine_ = std::make_unique<engine::Engine>(area.width, area.height);
    if (windowed_) {
        window_ = SDL_CreateWindow("Quillop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw, ph,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error_ = std::string("cannot open a window: ") + SDL_GetError();
            exitCode_ = ExitCode::Failed;
            return false;
        }
        if (SDL_Surface* icon = platform::loadImageFile(assetDir_ + "/images/icon@4x.png")) {
            SDL_SetWindowIcon(window_, icon);
            SDL_FreeSurface(icon);
        }
    }
    return true;
}

// The renderer (in the browser, its WebGL context: the start's one long step).
bool Runner::startRenderer() {
    const int pw = opts_.pixelW, ph = opts_.pixelH;
    auto area = game::contentAreaFor(pw, ph);
    if (windowed_) {
        // SDL's software renderer, when it is asked for by name or is all there is, presents
        // through the window system's own framebuffer: a tenth of the cost of the GL texture
        // SDL would otherwise stream each frame into, and no vertical sync to spin on (the
        // loop sleeps to the next step instead).
        const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        const bool software = driver && std::string(driver) == "software";
        if (!software) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        // Small enough to tuck away, never so small that the smallest text cannot be read
        // (after the renderer, which may make the window anew).
        const int minW = kMinContentPixels, minH = static_cast<int>(std::ceil(kMinContentPixels * area.height / area.width));
        SDL_SetWindowMinimumSize(window_, minW, minH);
        SDL_RendererInfo info{};
        vsync_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) &&
                 !(info.flags & SDL_RENDERER_SOFTWARE);
    } else if (withCanvas_) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    }
    if ((windowed_ || withCanvas_) && !renderer_) {
        error_ = std::string("cannot create a renderer: ") + SDL_GetError();
        exitCode_ = ExitCode::Failed;
        return false;
    }
    return true;
}

bool Runner::startCanvas() {
    if (!renderer_) return true;
    auto area = game::contentAreaFor(opts_.pixelW, opts_.pixelH);
    // What the software renderer draws into: blended fills over a flat frame are mixed once.
    Uint32 format = surface_ ? surface_->format->format : 0;
    SDL_RendererInfo info{};
    if (window_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
        if (SDL_Surface* ws = SDL_GetWindowSurface(window_)) format = ws->format->format;
    canvas_ = std::make_unique<platform::SdlCanvas>(renderer_, area.width, area.height, assetDir_, format);
    canvas_->fetchFont = platform::missingAssetFetcher();
    engine_->setTextMetrics(&canvas_->metrics());
    return true;
}

bool Runner::startServices() {
    if (injected_) {
        services_ = injected_;
        return true;
    }
    system_ = platform::makeSystem();
    if (!opts_.model.empty()) system_->modelName = opts_.model;
    system_->width = opts_.pixelW;
    system_->height = opts_.pixelH;
    if (!opts_.locale.empty()) system_->localeCode = system_->uiLang = opts_.locale;
    ui_ = platform::makeUI(*engine_, "fluctuation_rg");
    ui_->headless = opts_.headless;
    ui_->offline = opts_.offline;
    audio_ = std::make_unique<platform::SdlAudio>(opts_.headless);
    audio_->otherFormatStandsIn = platform::soundsInOneFormat();
    audio_->heldBack = platform::soundHeldBack();
    analytics_ = std::make_unique<platform::FileAnalytics>(*files_, engine_.get());
    // Headless runs are for reproducing and testing: they reach the network only when asked.
    if ((opts_.headless && !opts_.online) || opts_.offline) http_ = std::make_unique<platform::OfflineHttp>();
    else http_ = platform::makeNetworkHttp();
    gameNetwork_ = std::make_unique<platform::StandInGameNetwork>(*engine_, *files_, "gamenetwork.json",
                                                                  system_.get(), "fluctuation_rg");
    ownServices_ = std::make_unique<platform::Services>();
    auto& s = *ownServices_;
    s.gameNetwork = gameNetwork_.get();
    shareSheet_ = platform::makeShareSheet(*engine_, *ui_, "fluctuation_rg");
    pictures_ = std::make_unique<platform::SdlPictureWriter>(*engine_, assetDir_);
    s.share = shareSheet_.get();
    s.pictures = pictures_.get();
    s.system = system_.get();
    s.files = files_.get();
    s.http = http_.get();
    s.ui = ui_.get();
    s.audio = audio_.get();
    s.analytics = analytics_.get();
    services_ = ownServices_.get();
    addStandInAds();
    startBoards();
    return true;
}

bool Runner::startGameObject() {
    services_->assetDir = assetDir_;
    startPads();
    script_ = std::make_unique<ScriptPlayer>(*this, opts_.script);
    game_ = std::make_unique<game::Game>(*engine_, *services_, opts_.seed);
    game_->replays.saveRunsDir = opts_.saveRuns;
    game_->onWatched = [](const game::ReplayOutcome& o) {
        std::printf("watched %s\n", game::outcomeLine(o).c_str());
        std::fflush(stdout);
    };
    // The stand-in screens speak the game's language, as the platform's own screens would.
    words_.text = [this](const std::string& key) { return game_ ? game_->loc.platformText(key) : std::string(); };
    words_.upperText = [this](const std::string& key) {
        return game_ ? game::toUpper(game_->loc.platformText(key), game_->myData.language) : std::string();
    };
    words_.name = [this](const std::string& id) { return game_ ? game::gameNetworkName(*game_, id) : std::string(); };
    if (gameNetwork_) gameNetwork_->words = &words_;
    if (shareSheet_) shareSheet_->words = &words_;
    if (card_) card_->words = &words_;
    return true;
}

bool Runner::startGameTexts() {
    if (opts_.mode > 0) {
        int m = opts_.mode;
        game_->onRecordLoaded = [m](game::Game& g) { g.myData.settings.mode = m; };
    }
    if (!game_->startTexts()) {
        error_ = game_->rootError;
        // Another copy on the same folder is not a mistake of the command line.
        exitCode_ = game_->assetsMissing                                    ? ExitCode::Failed
                    : game_->rootClaim == platform::RootClaim::InUse ? ExitCode::DataInUse
                                                                        : ExitCode::Refused;
        return false;
    }
    return true;
}

bool Runner::startRecord() {
    game_->startRecord();
    return true;
}

// Each sound is decoded whole: a few at a time keep the step short.
bool Runner::startSounds() {
    constexpr std::size_t kSoundsPerStep = 2;
    again_ = !game_->startSounds(kSoundsPerStep);
    return true;
}

bool Runner::startScenes() {
    game_->startScenes();
    return true;
}

bool Runner::startFirstScene() {
    game_->startFirstScene();
    // The desktop network learns the game's achievements and boards as a console lists them.
    if (gameNetwork_) gameNetwork_->define(game::achievementList(*game_), game::leaderboardList(*game_));
    return true;
}

}  // namespace app
