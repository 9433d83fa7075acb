#pragma once
// The one object that owns the game's state for a process: the engine it runs on, the
// services it reaches, the shared state and the random generator every choice draws from.
// Tests build a fresh one with fakes.
#include <cstdint>
#include <optional>
#include <random>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/helpers/ads/adManager.h"
#include "game/helpers/configUtil.h"
#include "game/helpers/device.h"
#include "game/helpers/gnHelper.h"
#include "game/helpers/loadsave.h"
#include "game/helpers/localizationUtil.h"
#include "game/helpers/rateit.h"
#include "game/helpers/replays.h"
#include "game/myData.h"
#include "game/sfx.h"
#include "platform/Services.h"

namespace game {

class Game {
public:
    Game(engine::Engine& e, platform::Services& s, std::optional<std::uint32_t> seed = std::nullopt);
    virtual ~Game() = default;

    // The start-up sequence; runs once per process. False when a text catalogue cannot be
    // read (`assetsMissing`) or the data root cannot be had (another copy of the game holds
    // it, or it is no folder): then nothing was read or written there, and `rootClaim` and
    // `rootError` say why.
    bool start();
    // The same start in its parts, in this order, for a platform that runs one at a time
    // between its frames; start() runs them in a row. startTexts() fails as start() does, and
    // then none of the others may run.
    bool startTexts();       // the text catalogues, then the data root
    void startRecord();      // the random generators, the device, the record
    // At most `most` more sounds; true once all are loaded.
    bool startSounds(std::size_t most = static_cast<std::size_t>(-1));
    void startScenes();      // the texts in the player's language, the scenes, the title built
    void startFirstScene();  // the splash shown; ads, the configuration
    // The start of a game that only plays replays back, as the server checks them: no text
    // catalogue, file, sound, network or screen but the board; nothing is read or written.
    void startForReplays();

    // Whole number in [lo, hi], both included.
    int random(int lo, int hi);
    double random01();
    // The same from the board's own generator: colour pairs and gates. Each run seeds it
    // afresh, so a run follows from its seed alone, whatever else drew before it.
    int boardRandom(int lo, int hi);

    // The push handler that start-up registers.
    void DidReceiveRemoteNotification(const std::string& message, const std::optional<std::string>& additionalData,
                                      bool foreground);
    // Answers whether the game handled the key, so the platform skips its default action.
    bool onAppKey(const engine::KeyEvent& ev);

    // One line on standard error: something the game went on without (a damaged asset).
    void warn(const std::string& message);

    void logEvent(const std::string& name) {
        if (services.analytics && replays.allows(Effect::Analytics)) services.analytics->logEvent(name);
    }
    // A short shake of the player's controller.
    void rumble(int ms) {
        if (services.rumble && replays.allows(Effect::Rumble)) services.rumble->rumble(ms);
    }

    engine::Engine& engine;
    platform::Services& services;
    std::mt19937 rng;
    Device device;
    MyData myData;
    LoadSave loadsave;
    LocalizationUtil loc;
    Rateit rateit;
    Sfx sfx;
    GnHelper gnHelper;
    std::unique_ptr<AdManager> adManager = std::make_unique<AdManager>();
    ConfigUtil configUtil;
    Replays replays;
    std::string damagedCopy;   // where the last unreadable record was kept
    // The last save of the record failed: what memory holds is not on the disk. Said once
    // when it starts, and the save is tried again (mydata::save) until one lands.
    bool recordUnsaved = false;
    engine::TimerId saveRetry = 0;
    std::string unsavedNotice;   // the notice shown for it, "" for none
    platform::RootClaim rootClaim = platform::RootClaim::Ready;
    std::string rootError;
    bool assetsMissing = false;
    // Runs right after the record is loaded at start-up (the driver sets a mode with it).
    std::function<void(Game&)> onRecordLoaded;
    // A run from the online boards was watched to its end (the command line prints it).
    std::function<void(const ReplayOutcome&)> onWatched;

    engine::Scope scope{engine};   // the game's own timers: they go with it

private:
    void createMyData(bool withConfig = true);
    bool replaysOnly_ = false;
    void defineScenes();
    std::optional<std::uint32_t> seedOverride_;
    bool soundsStarted_ = false;
};

}  // namespace game
