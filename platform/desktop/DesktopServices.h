#pragma once
// Desktop implementations of the services a desktop has.
#include <SDL_mixer.h>
#include <SDL_thread.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/RetriedWrites.h"
#include "platform/Services.h"
#include "platform/desktop/UrlOpener.h"

namespace platform {

// The tag a phone would report for a desktop locale's language and country ("de", "DE" gives
// "de"; "pt", "BR" gives "pt" and "pt", "PT" "pt-PT"; "zh", "TW" gives "zh-Hant", "zh", "CN" "zh-Hans").
std::string localeTag(const std::string& language, const std::string& country);

class DesktopSystem : public SystemInfo {
public:
    std::string modelName = "Linux Desktop";
    std::string platform = "Linux";
    std::string version;   // read from the kernel when empty
    int width = 405, height = 720;
    std::string localeCode;   // from the environment's locale when empty
    std::string uiLang;
    // Fixed time for reproducible runs; otherwise the real clock.
    bool fixedTime = false;
    LocalTime fixed;
    std::int64_t fixedEpoch = 0;

    DesktopSystem();
    std::string model() const override { return modelName; }
    std::string platformName() const override { return platform; }
    std::string platformVersion() const override { return version; }
    bool isSimulator() const override { return false; }
    int pixelWidth() const override { return width; }
    int pixelHeight() const override { return height; }
    std::string locale() const override { return localeCode; }
    std::string uiLanguage() const override { return uiLang.empty() ? localeCode : uiLang; }
    LocalTime localTime() const override;
    std::int64_t epochSeconds() const override;
};

// A mail link's body is plain text: the lines of an HTML body, with line breaks for its
// <br> tags and no other tag.
std::string plainTextOf(const std::string& html);

// Native dialogs drawn by the engine above every scene, so they work headless and in tests.
class DesktopUI : public NativeUI {
public:
    DesktopUI(engine::Engine& e, std::string font);
    void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   std::function<void(int)> onChoice) override;
    bool alertShown() const override { return shown_ != nullptr; }
    bool openURL(const std::string& url) override;
    void setClipboard(const std::string& text) override;
    void showStorePopup(const StoreTarget& target) override;
    bool showMailForm(const std::string& to, const std::string& subject, const std::string& body) override;
    void setStatusBarHidden(bool) override {}
    void setSystemBarMode(const std::string&) override {}
    void requestExit() override { exitRequested = true; }
    // A dark strip along the top, above every scene, that takes no taps.
    void showNotice(const std::string& text) override;
    const std::string& notice() const { return noticeText_; }

    void choose(int button);   // as if the player pressed that button (1-based)
    bool exitRequested = false;
    bool headless = false;     // no URL is opened; the request is only remembered
    bool offline = false;      // no URL is opened, and the game hears it could not be
    std::vector<std::string> openedURLs;
    UrlOpener opener;          // the desktop's; tests point it at opener scripts of their own

private:
    struct Pending {
        std::string title, message;
        std::vector<std::string> buttons;
        std::function<void(int)> onChoice;
    };
    void present();
    engine::Engine& engine_;
    std::string font_;
    std::deque<Pending> queue_;
    std::unique_ptr<Pending> shown_;
    engine::Obj layer_;
    engine::ListenerId keyListener_ = 0;
    engine::Obj noticeLayer_;
    std::string noticeText_;
};

// The sound file to load for path: path itself, or where it is missing, the same sound in the
// other format (X.mp3 for X.wav and back) when that one is there.
std::string soundFile(const std::string& path);

class SdlAudio : public Audio {
public:
    // Opens the sound device; false leaves the game silent. The default is SDL_mixer's.
    using Opener = std::function<bool()>;
    static bool openMixer();

    // Headless runs open no device at all. A window opens it on a thread of its own, so the
    // first frame never waits for it: until it is ready, loads and plays are kept and done
    // when it is (poll), so no sound asked for early is lost.
    explicit SdlAudio(bool headless = false, Opener opener = openMixer);
    ~SdlAudio() override;
    SoundId load(const std::string& path) override;
    void play(SoundId id) override;
    // A build that ships each sound in one format (the browser's) loads the other where the
    // asked one is missing (soundFile).
    bool otherFormatStandsIn = false;
    // True while the browser holds sound back: a sound asked for then is dropped, so that none
    // plays late at the first touch.
    std::function<bool()> heldBack;
    void stopAll() override;
    void setMasterVolume(double v) override;
    double masterVolume() const override { return volume_; }
    SoundId loadEvent(const std::string& path) override { return load(path); }
    void playEvent(SoundId id) override { play(id); }
    void setAmbientSession() override {}
    void setPaused(bool paused) override;
    // Called every step: once the device is ready, does what waited for it. True the one
    // time the opening ends without a device.
    bool poll();
    bool open() const { return open_; }
    bool opening() const { return thread_ != nullptr; }

private:
    void ready();
    Mix_Chunk* decode(std::size_t i);
    bool open_ = false;
    bool paused_ = false;
    double volume_ = 1;
    std::vector<Mix_Chunk*> chunks_;
    std::vector<std::string> paths_;          // by id, decoded once the device is ready
    std::vector<std::string> bytes_;          // by id, the file's content; empty when unusable
    std::vector<SoundId> waiting_;            // plays asked for before it was
    Opener opener_;
    SDL_Thread* thread_ = nullptr;            // an SDL thread: SDL frees what it kept for it
    std::atomic<int> openResult_{-1};         // -1 still opening, 0 no device, 1 open
};

// One JSON line per event, with its time, appended to "analytics.log" in the data root.
// Events as lines of "analytics.log" in the data root. A line the files refuse is said and
// kept, and goes with the next that lands (or the next try, every few seconds), in order.
class FileAnalytics : public Analytics {
public:
    // clock: the engine, whose time stamps each line and whose timers try again.
    FileAnalytics(Files& files, engine::Engine* clock) : clock_(*clock), writes_(*clock, files) {}
    void init(const std::string& apiKey) override;
    void logEvent(const std::string& name) override;
    // Lines wait in memory for a write the files refused.
    bool unsaved() const { return writes_.waiting(); }

private:
    void append(const std::string& line);
    engine::Engine& clock_;
    RetriedWrites writes_;
};

}  // namespace platform
