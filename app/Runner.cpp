#include "app/Runner.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <locale>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/sdl/Gamepads.h"
#include "app/OptionTable.h"
#include "engine/Canvas.h"
#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/helpers/device.h"
#include "game/helpers/gnHelper.h"
#include "game/helpers/localizationUtil.h"
#include "platform/Json.h"
#include "platform/Backend.h"
#include "platform/BoardsClient.h"
#include "platform/OfflineHttp.h"
#include "platform/sdl/AssetDir.h"
#include "platform/FolderFiles.h"
#include "platform/standin/StandInGameNetwork.h"
#include "platform/FileAnalytics.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/SdlUI.h"
#include "platform/standin/StandInShare.h"
#include "platform/sdl/SdlPictureWriter.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/standin/StandInAds.h"
#include "platform/sdl/StopSignals.h"

namespace app {

// ---------------------------------------------------------------- options

std::string usage() { return helpText(); }

static bool toInt(const std::string& s, std::int64_t& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

constexpr double kMaxTapCoordinate = 100000;

// A decimal number as written in a script ("12", "-3.5", "1e2"); no hexadecimal, no sign
// but the minus.
static bool toNum(const std::string& s, double& v) {
    auto digits = [&](std::size_t& i) {
        const std::size_t from = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i - from;
    };
    std::size_t i = s.rfind('-', 0) == 0 ? 1 : 0;
    std::size_t n = digits(i);
    if (i < s.size() && s[i] == '.') n += digits(++i);
    if (n == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        if (++i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits(i) == 0) return false;
    }
    if (i != s.size()) return false;
    // Read in the classic locale, whatever the player's decimal separator.
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    in >> v;
    return !in.fail();
}

// The keys a script may press: the keyboard's, by the names the window gives the game.
static bool scriptKey(const std::string& name) {
    for (const char* k : {"tab", "shift+tab", "up", "down", "left", "right", "enter", "space", "back", "b", "backspace", "pause"})
        if (name == k) return true;
    return false;
}

// A name for a message: as it stands when it is plain printable text, else said to be none.
static std::string nameForMessage(const std::string& s) {
    const bool plain = s.size() <= 40 && std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    return plain ? "'" + s + "'" : std::string("that is not a plain name");
}

// A language code as a device reports one: a language of 2 or 3 letters, then subtags of 2 to
// 8 letters or digits ("de", "pt-PT", "zh-Hans", "es-419").
static bool languageCode(const std::string& s) {
    std::size_t i = 0, part = 0;
    while (i <= s.size()) {
        std::size_t j = s.find('-', i);
        if (j == std::string::npos) j = s.size();
        const std::string sub = s.substr(i, j - i);
        const bool letters = std::all_of(sub.begin(), sub.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        const bool alnum = std::all_of(sub.begin(), sub.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (part == 0 ? !(letters && sub.size() >= 2 && sub.size() <= 3) : !(alnum && sub.size() >= 2 && sub.size() <= 8))
            return false;
        ++part;
        i = j + 1;
    }
    return part <= 4;
}

bool parseScript(const std::string& text, std::vector<ScriptEvent>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        ++no;
        if (auto h = line.find('#'); h != std::string::npos) line.resize(h);
        std::istringstream ls(line);
        std::vector<std::string> w;
        for (std::string t; ls >> t;) w.push_back(t);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(no) + ": " + why;
            return false;
        };
        ScriptEvent ev;
        if (w.size() < 3 || w[0] != "at" || !toInt(w[1], ev.at) || ev.at < 0)
            return fail("expected 'at MS EVENT ...'");
        ev.kind = w[2];
        if (ev.kind == "tap") {
            if (w.size() != 5 || !toNum(w[3], ev.x) || !toNum(w[4], ev.y)) return fail("expected 'tap X Y'");
            // Content units: a screen is a few hundred wide, a tap off it is still a tap.
            auto sane = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxTapCoordinate; };
            if (!sane(ev.x) || !sane(ev.y)) return fail("tap X Y needs numbers between -100000 and 100000");
        } else if (ev.kind == "key" || ev.kind == "screenshot") {
            if (w.size() != 4) return fail("expected '" + ev.kind + " " + (ev.kind == "key" ? "NAME'" : "PATH'"));
            ev.arg = w[3];
            if (ev.kind == "key" && !scriptKey(ev.arg))
                return fail("unknown key " + nameForMessage(ev.arg) + " (tab, shift+tab, up, down, left, right, enter, space, back, b, backspace, pause)");
        } else if (ev.kind == "text") {
            if (w.size() != 4) return fail("expected 'text WORD'");
            ev.arg = w[3];
        } else if (ev.kind == "pad") {
            SDL_GameControllerButton b;
            if (w.size() != 4 || (w[3] != "plug" && w[3] != "unplug" && !padButtonOf(w[3], b)))
                return fail("expected 'pad BUTTON' (a, b, start, up, down, left, right), 'pad plug' or 'pad unplug'");
            ev.arg = w[3];
        } else if (ev.kind == "suspend" || ev.kind == "resume") {
            if (w.size() != 3) return fail("'" + ev.kind + "' takes no argument");
        } else {
            return fail("unknown event '" + ev.kind + "'");
        }
        out.push_back(ev);
    }
    std::stable_sort(out.begin(), out.end(), [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    return true;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    std::string demoOnly;   // the first option that means something only to the demo
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // "--name=value" is taken only where a value may follow the name directly.
        std::string given;
        bool hasGiven = false;
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            given = a.substr(eq + 1);
            a.resize(eq);
            hasGiven = true;
            if (a != "--demo-symbols" && findOption(a)) return error = a + " takes no value after =", false;
        }
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        // Only what the option table lists is an option, so --help and the manual page hold
        // every one there is.
        const bool positional = !a.empty() && a[0] != '-';
        if (!positional && !findOption(a)) return error = "unknown option " + a, false;
        if (a.rfind("--demo-", 0) == 0 && demoOnly.empty()) demoOnly = a;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
            if (o.dataDir.empty()) return error = "--data-dir needs a folder", false;
        } else if (a == "--seed") {
            std::int64_t n;
            if (!value(v)) return false;
            // Two seeds would leave the run to whichever came last.
            if (o.seed) return error = "--seed is given twice; a run has one seed", false;
            if (!toInt(v, n) || n < 0 || n > 0xffffffffLL) return error = "--seed needs a whole number", false;
            o.seed = static_cast<std::uint32_t>(n);
        } else if (a == "--device") {
            if (!value(v)) return false;
            // "WxH" alone keeps the platform's own model; "MODEL:" names one, never an empty one.
            auto colon = v.rfind(':');
            const std::size_t size = colon == std::string::npos ? 0 : colon + 1;
            auto x = v.find('x', size);
            std::int64_t w = 0, h = 0;
            if (colon == 0 || x == std::string::npos || !toInt(v.substr(size, x - size), w) ||
                !toInt(v.substr(x + 1), h) || w < 16 || h < 16 || w > 8192 || h > 8192)
                return error = "--device needs MODEL:WxH or WxH, e.g. \"iPhone10,3:1125x2436\"", false;
            o.model = colon == std::string::npos ? std::string() : v.substr(0, colon);
            o.pixelW = static_cast<int>(w);
            o.pixelH = static_cast<int>(h);
            o.deviceGiven = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--print-record") {
            o.printRecord = true;
        } else if (a == "--demo-symbols") {
            o.demoSymbols = true;
            // The vision may also come as the next word (a page's query "demo-symbols=protan").
            if (!hasGiven && i + 1 < argc && visionNamed(argv[i + 1], o.demoVision)) ++i;
            if (hasGiven && !visionNamed(given, o.demoVision))
                return error = "--demo-symbols=VISION needs protan, deutan, tritan or gray", false;
        } else if (a == "--demo-continue") {
            o.demoContinue = true;
        } else if (a == "--online") {
            o.online = true;
        } else if (a == "--offline") {
            o.offline = true;
        } else if (a == "--demo-miss") {
            if (!value(v)) return false;
            o.demoMiss.clear();
            std::istringstream list(v);
            for (std::string item; std::getline(list, item, ',');) {
                std::int64_t n;
                // Pairs count from 1; a demo that never misses would never end its run. A comma
                // at the end ("1,") is a number left out, as one at the start is.
                if (!toInt(item, n) || n < 1 || n > 1000000 || v.back() == ',')
                    return error = "--demo-miss needs a whole number of 1 or more, or several separated by commas (20,13)", false;
                o.demoMiss.push_back(static_cast<int>(n));
            }
            if (o.demoMiss.empty()) return error = "--demo-miss needs a whole number", false;
        } else if (a == "--demo-runs" || a == "--mode") {
            std::int64_t n;
            if (!value(v)) return false;
            if (!toInt(v, n) || n < 0 || n > 1000000) return error = a + " needs a whole number", false;
            if (a == "--mode" && (n < 1 || n > 3)) return error = "--mode needs 1, 2 or 3", false;
            // Runs count from 1; a demo that never stops would never end.
            if (a == "--demo-runs" && n < 1) return error = a + " needs a whole number of 1 or more", false;
            (a == "--demo-runs" ? o.demoRuns : o.mode) = static_cast<int>(n);
        } else if (a == "--locale") {
            if (!value(o.locale)) return false;
            if (!languageCode(o.locale)) return error = "--locale needs a language code such as de, pt-PT or zh-Hans", false;
        } else if (a == "--run-for") {
            if (!value(v)) return false;
            if (!toInt(v, o.runFor) || o.runFor < 0) return error = "--run-for needs milliseconds", false;
        } else if (a == "--script") {
            if (!value(v)) return false;
            std::string why;
            auto text = platform::readBounded(v, platform::FileKind::Script, &why);
            if (!text) return error = "cannot read script " + v + ": it is " + why, false;
            if (!parseScript(*text, o.script, error)) return false;
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            auto colon = v.find(':');
            ScriptEvent ev;
            ev.kind = "screenshot";
            if (colon == std::string::npos || !toInt(v.substr(0, colon), ev.at) || ev.at < 0 || colon + 1 >= v.size())
                return error = "--screenshot needs MS:PATH", false;
            ev.arg = v.substr(colon + 1);
            o.script.push_back(ev);
        } else if (a == "--replay") {
            if (!value(v)) return false;
            if (v.empty()) return error = "--replay needs a file", false;
            if (!o.replay.empty()) return error = "only one replay at a time", false;
            o.replay = v;
        } else if (a == "--network") {
            if (!value(o.network)) return false;
            const bool web = o.network.rfind("http://", 0) == 0 || o.network.rfind("https://", 0) == 0;
            if (o.network != "none" && (!web || o.network.find_first_of(" \t\r\n") != std::string::npos))
                return error = "--network needs an address (http://HOST:PORT or https://...) or none", false;
        } else if (a == "--demo-name") {
            if (!value(o.demoName)) return false;
            if (o.demoName.empty()) return error = "--demo-name needs a name", false;
        } else if (a == "--save-runs") {
            if (!value(o.saveRuns)) return false;
            if (o.saveRuns.empty()) return error = "--save-runs needs a folder", false;
        } else if (positional) {
            // A file given on its own is a replay to watch.
            if (!o.replay.empty()) return error = "only one replay at a time", false;
            o.replay = a;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (!o.demo && !demoOnly.empty()) return error = demoOnly + " needs --demo", false;
    // A demo that never misses would play one run for ever.
    if (o.demo && o.demoMiss.empty()) o.demoMiss = {kDefaultDemoMiss};
    if (o.online && o.offline) return error = "--online and --offline cannot go together", false;
    if (o.offline && !o.network.empty() && o.network != "none")
        return error = "--offline and --network cannot go together", false;
    std::stable_sort(o.script.begin(), o.script.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    // A screenshot the run never reaches would be missing without a word.
    for (const ScriptEvent& ev : o.script)
        if (ev.kind == "screenshot" && o.runFor >= 0 && ev.at > o.runFor)
            return error = "screenshot at " + std::to_string(ev.at) + " ms comes after --run-for " +
                           std::to_string(o.runFor) + " ms",
                   false;
    return true;
}

// ---------------------------------------------------------------- runner

// The narrowest the content area may be drawn, in pixels: its smallest texts stay readable.
constexpr int kMinContentPixels = 240;

Runner::Runner(const Options& opts, platform::Services* injected, bool withCanvas) : opts_(opts) {
    bool windowed = !opts_.headless && !injected;
    if (windowed) {
#ifndef __EMSCRIPTEN__   // the browser has its one driver
        // Outside a Wayland session its probe only prints noise; leave it out (SDL_VIDEODRIVER
        // still wins).
        if (const char* v = SDL_getenv("SDL_VIDEODRIVER"); v && !*v) unsetenv("SDL_VIDEODRIVER");
        if (!SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
#endif
        // A video driver that shows nothing would run the game unseen for ever: say so
        // instead, before anything touches the data folder.
        const char* driver = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
        const std::string name = driver ? driver : "";
        if (name.empty() || name == "offscreen" || name == "dummy") {
            noDisplay_ = true;
            error_ = "no display to open a window on" + (name.empty() ? std::string() : " (video driver " + name + ")") +
                     "; to play without one use --headless, e.g. quillop --headless --run-for 5000 --screenshot 1000:shot.png";
            return;
        }
    } else {
        SDL_Init(0);
    }
    // The assets first, and the fonts among them read and checked: a game that cannot show a
    // word stops before it has touched the data folder.
    std::string assetsWhy;
    assetDir_ = injected && !injected->assetDir.empty() ? injected->assetDir : platform::findAssetDir(&assetsWhy);
    if (assetDir_.empty()) {
        error_ = assetsWhy;
        return;
    }
    TTF_Init();
    IMG_Init(IMG_INIT_PNG);
    if ((windowed || withCanvas) && !platform::checkFonts(assetDir_, error_, bool(platform::missingAssetFetcher())))
        return;
    if (!injected) {
        nlohmann::json main, second;
        if (!game::LocalizationUtil::readCatalogues(assetDir_, main, second, error_)) return;
    }

    std::string root;
    if (!injected) {
        // Then the data root: a second copy on it stops before anything reads or writes there.
        root = opts_.dataDir.empty() ? platform::defaultDataRoot() : opts_.dataDir;
        files_ = platform::makeFiles(root);
        files_->durable = !opts_.scratchData;
        std::string why;
        platform::RootClaim claim = files_->claimRoot(why);
        if (claim != platform::RootClaim::Ready) {
            error_ = why;
            exitCode_ = claim == platform::RootClaim::InUse ? 3 : 2;
            return;
        }
    }
    int pw = opts_.pixelW, ph = opts_.pixelH;
    auto area = game::contentAreaFor(pw, ph);
    engine_ = std::make_unique<engine::Engine>(area.width, area.height);

    if (windowed) {
        window_ = SDL_CreateWindow("Quillop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw, ph,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error_ = std::string("cannot open a window: ") + SDL_GetError();
            return;
        }
        if (SDL_Surface* icon = platform::loadImageFile(assetDir_ + "/images/icon@4x.png")) {
            SDL_SetWindowIcon(window_, icon);
            SDL_FreeSurface(icon);
        }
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
    } else if (withCanvas) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    }
    if ((windowed || withCanvas) && !renderer_) {
        error_ = std::string("cannot create a renderer: ") + SDL_GetError();
        return;
    }
    if (renderer_) {
        // What the software renderer draws into: blended fills over a flat frame are mixed once.
        Uint32 format = surface_ ? surface_->format->format : 0;
        SDL_RendererInfo info{};
        if (window_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
            if (SDL_Surface* ws = SDL_GetWindowSurface(window_)) format = ws->format->format;
        canvas_ = std::make_unique<platform::SdlCanvas>(renderer_, area.width, area.height, assetDir_, format);
        canvas_->fetchFont = platform::missingAssetFetcher();
        engine_->setTextMetrics(&canvas_->metrics());
    }

    if (injected) {
        services_ = injected;
    } else {
        system_ = platform::makeSystem();
        if (!opts_.model.empty()) system_->modelName = opts_.model;
        system_->width = pw;
        system_->height = ph;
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
        startBoards(root);
    }
    services_->assetDir = assetDir_;
    startPads();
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
    ok_ = true;
}

Runner::~Runner() {
    // The game and its scenes go before the services and the renderer they use.
    game_.reset();
    scriptPad_.reset();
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

bool Runner::startGame() {
    // A runner that could not be built (another copy holds the data folder, say) has its
    // reason in error() already, and no game to start.
    if (!ok_ || !game_) return false;
    if (opts_.mode > 0) {
        int m = opts_.mode;
        game_->onRecordLoaded = [m](game::Game& g) { g.myData.settings.mode = m; };
    }
    if (!game_->start()) {
        error_ = game_->rootError;
        // Another copy on the same folder is not a mistake of the command line.
        exitCode_ = game_->assetsMissing ? 1 : game_->rootClaim == platform::RootClaim::InUse ? 3 : 2;
        return false;
    }
    // The desktop network learns the game's achievements and boards as a console lists them.
    if (gameNetwork_) gameNetwork_->define(game::achievementList(*game_), game::leaderboardList(*game_));
    return true;
}

void Runner::runScript() {
    while (scriptNext_ < opts_.script.size() && opts_.script[scriptNext_].at <= clock()) {
        const ScriptEvent& ev = opts_.script[scriptNext_++];
        if (ev.kind == "tap") tap(ev.x, ev.y);
        else if (ev.kind == "key") key(ev.arg);
        else if (ev.kind == "text") typeText(ev.arg);
        else if (ev.kind == "pad") scriptPad(ev.arg);
        else if (ev.kind == "suspend") suspend();
        else if (ev.kind == "resume") resume();
        else if (ev.kind == "screenshot") {
            if (!screenshot(ev.arg)) {
                std::fprintf(stderr, "quillop: could not save screenshot %s\n", ev.arg.c_str());
                failedScreenshots_ = true;
            }
        }
    }
}

bool Runner::step() {
    // The sound device opens beside the first frames; what waited for it is done once it is there.
    if (audio_ && audio_->poll()) std::fprintf(stderr, "quillop: no sound device; playing without sound\n");
    runScript();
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
    runScript();
    if (stepped && pendingReplay_) startPendingReplay();
    if (stepped && afterStep) afterStep();
    return stepped;
}

void Runner::playReplay(game::Replay r, bool check) {
    pendingReplay_ = std::move(r);
    checkReplay_ = check;
    // A check that never comes to its end has not verified anything.
    if (check) resultCode_ = 2;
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
                                      if (check) endWith(o.differsAt == 0 ? 0 : 4);
                                  },
                                  why);
    if (!ok) {
        std::fprintf(stderr, "quillop: %s\n", why.c_str());
        if (check) endWith(2);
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
void Runner::startBoards(const std::string& root) {
    (void)root;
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

namespace {
std::int64_t monotonicUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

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

// The script's controller is one on SDL's virtual driver, so its presses take a real
// controller's road: SDL's queue, then whichever loop reads it. Its first line plugs it in.
void Runner::scriptPad(const std::string& what) {
    if (what == "unplug") {
        scriptPad_.reset();
        return;
    }
    if (!scriptPad_) {
        scriptPad_ = std::make_unique<VirtualPad>();
        // Taken up at once, as a controller plugged in a moment before its first press would be.
        if (pads_) pads_->poll(clock());
    }
    SDL_GameControllerButton b;
    if (padButtonOf(what, b)) scriptPad_->press(b);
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

void Runner::windowPointToContent(int wx, int wy, double& cx, double& cy) {
    int ww = 1, wh = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    double px = wx * static_cast<double>(pw) / ww, py = wy * static_cast<double>(ph) / wh;
    SDL_Rect cr = canvas_->contentRect();
    cx = (px - cr.x) / canvas_->scale();
    cy = (py - cr.y) / canvas_->scale();
}

static std::string keyName(SDL_Keycode k, Uint16 mod) {
    switch (k) {
        // Backwards through the controls, as the scripts' "shift+tab" does.
        case SDLK_TAB: return (mod & KMOD_SHIFT) ? "shift+tab" : "tab";
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return "back";
        case SDLK_b: return "b";
        // A keyboard's pause, also on keyboards without the Pause key.
        case SDLK_PAUSE:
        case SDLK_p: return "pause";
        case SDLK_SPACE: return "space";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "enter";
        case SDLK_VOLUMEUP: return "volumeUp";
        case SDLK_VOLUMEDOWN: return "volumeDown";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        default: {
            std::string n = SDL_GetKeyName(k);
            std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
            return n;
        }
    }
}

void Runner::toggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_ = true;
}

// Away (minimised, hidden or without the keyboard focus) is the desktop's background.
void Runner::windowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: minimized_ = false; break;
        case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
        case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: unfocused_ = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: redraw_ = true; return;
        default: return;
    }
    if (minimized_ || hidden_ || unfocused_) suspend();
    else resume();
    redraw_ = true;
}

bool Runner::pollWindow() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: return false;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    double x, y;
                    windowPointToContent(e.button.x, e.button.y, x, y);
                    tap(x, y);
                }
                break;
            case SDL_FINGERDOWN: {
                int ww, wh;
                SDL_GetWindowSize(window_, &ww, &wh);
                double x, y;
                windowPointToContent(static_cast<int>(e.tfinger.x * ww), static_cast<int>(e.tfinger.y * wh), x, y);
                tap(x, y);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Keycode k = e.key.keysym.sym;
                const bool fullscreenKey =
                    k == SDLK_F11 || ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT));
                if (fullscreenKey) {
                    // The window's own key: the game never sees it, so Alt+Enter is no tap.
                    if (e.type == SDL_KEYDOWN && !e.key.repeat) toggleFullscreen();
                    break;
                }
                if (e.key.repeat || suspended_) break;
                engine_->key({keyName(k, e.key.keysym.mod), e.type == SDL_KEYDOWN ? "down" : "up"});
                break;
            }
            case SDL_TEXTINPUT: typeText(e.text.text); break;
            case SDL_WINDOWEVENT: windowEvent(e.window); break;
            case SDL_DROPFILE: {
                const std::string path = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
                if (!path.empty()) openFile(path);
                break;
            }
            default:
                if (pads_) pads_->take(e);   // a controller's: handled in its step
                break;
        }
    }
    return true;
}

namespace {
constexpr std::int64_t kUsPerStepScaled = 1000000;   // one step, in microseconds times the step rate
}  // namespace

int Runner::stepTo(std::int64_t clockUs) {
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
    return stepped;
}

std::int64_t Runner::usToNextStep() const {
    const std::int64_t rate = engine::Engine::kStepsPerSecond;
    return (kUsPerStepScaled - stepAcc_ + rate - 1) / rate;
}

int Runner::run() {
    if (!ok_) return 1;
    if (opts_.headless) {
        const auto over = [&] {
            return quit_ || platform::stopSignal() || (ui_ && ui_->exitRequested) ||
                   (opts_.runFor >= 0 && clock() >= opts_.runFor);
        };
        if (opts_.online) {
            // Online, virtual time keeps step with the clock, so replies arrive when they would
            // for a player.
            while (!over()) {
                stepTo(monotonicUs());
                const std::int64_t us = usToNextStep();
                if (us > 0) SDL_Delay(static_cast<Uint32>((us + 999) / 1000));
            }
        } else {
            while (!over()) {
                // Virtual time waits for the boards' answers, as a browser's virtual time waits
                // for the network: a script's look at a board finds it loaded.
                if (boardsHttp_ && boardsHttp_->pending() > 0) {
                    boardsHttp_->pump();
                    if (boardsHttp_->pending() > 0) SDL_Delay(1);
                    continue;
                }
                step();
            }
        }
        finish();
        return exitStatus();
    }
    redraw_ = true;
#ifdef __EMSCRIPTEN__
    return runInBrowser();
#endif
    while (frame()) {
        // Vsync paced the pass that drew; otherwise sleep to the next step, waking for input.
        if (!(drew_ && vsync_)) {
            const std::int64_t us = usToNextStep();
            if (us > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>((us + 999) / 1000));
        }
    }
    finish();
    return exitStatus();
}

int Runner::exitStatus() const {
    if (int sig = platform::stopSignal()) return 128 + sig;
    return failedScreenshots_ || (game_ && game_->recordUnsaved) ? 1 : resultCode_;
}

bool Runner::frame() {
    if (quit_ || platform::stopSignal() || (ui_ && ui_->exitRequested)) return false;
    if (!pollWindow()) return false;
    inFrame_ = true;
    const int stepped = stepTo(monotonicUs());
    inFrame_ = false;
    if (opts_.runFor >= 0 && clock() >= opts_.runFor) return false;
    // A frame only when something visible changed (or the window lost its pixels): a
    // frozen, idle or steady pass draws and presents nothing.
    drew_ = false;
    if (stepped > 0 || redraw_) {
        if (renderFrame(redraw_)) {
            SDL_RenderPresent(renderer_);
            ++presents_;
            drew_ = true;
        }
        redraw_ = false;
    }
    return true;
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
