#pragma once
// Every kind of outside service the game reaches. The game sees only these interfaces;
// app/ wires the desktop implementations and tests wire fakes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Display.h"
#include "platform/Ads.h"
#include "platform/Http.h"
#include "platform/OnlineBoards.h"

namespace platform {

// ---------------------------------------------------------------- system information

struct LocalTime {
    int year = 2026, month = 1, day = 1;   // month 1..12
    int hour = 0, minute = 0, second = 0;
    int weekday = 0;                        // 0 = Sunday
    int yearDay = 1;                        // 1..366
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual std::string model() const = 0;             // e.g. "iPhone10,3", "Pixel 7", "Linux Desktop"
    virtual std::string platformName() const = 0;      // "iPhone OS", "Android", "Linux"
    virtual std::string platformVersion() const = 0;   // "10.3.1"
    virtual bool isSimulator() const = 0;
    virtual int pixelWidth() const = 0;                // portrait
    virtual int pixelHeight() const = 0;
    virtual std::string locale() const = 0;            // preferred locale language, e.g. "de"
    virtual std::string uiLanguage() const = 0;        // UI language preference
    virtual LocalTime localTime() const = 0;
    virtual std::int64_t epochSeconds() const = 0;     // seeds the random generator
};

// ---------------------------------------------------------------- files

// Replays: the kept best runs, beside the documents in the data root. Outbox: the runs
// waiting to be sent to the online boards.
enum class Folder { Documents, Caches, Temporary, Replays, Outbox };

// What claiming the data root found.
enum class RootClaim {
    Ready,      // this process holds the root
    InUse,      // another copy of the game holds it
    Unusable,   // it is not a folder, or cannot be made one
};

class Files {
public:
    // No document of the game comes near this; larger files are not read at all.
    static constexpr std::size_t kMaxReadBytes = 4 * 1024 * 1024;

    virtual ~Files() = default;
    // Before anything in the data root is read or written: makes the folders, takes the root
    // for this process alone (a second copy of the game on the same root must not interleave
    // its saves with ours) and removes the temporary files that writes cut short by a kill
    // left behind. Answers Ready again while this object holds the root. `why` says what
    // went wrong, in a few words.
    virtual RootClaim claimRoot(std::string& why) = 0;
    virtual std::string path(Folder f, const std::string& name) const = 0;
    // The content of a regular file (links followed) of at most maxBytes; nothing when it is
    // missing, something else (a pipe, a device, a folder) or longer.
    std::optional<std::string> read(Folder f, const std::string& name, std::size_t maxBytes = kMaxReadBytes) const {
        return readAtMost(f, name, maxBytes);
    }
    // The new content goes to a temporary file of its own beside the old one, is flushed and
    // renamed over it: a crash or a full disk leaves the old file whole, and no temporary
    // file is left behind on failure. False when it failed.
    virtual bool writeAtomic(Folder f, const std::string& name, const std::string& content) = 0;
    // Something is there under that name (a file, a folder, even a broken link).
    virtual bool exists(Folder f, const std::string& name) const = 0;
    virtual bool rename(Folder f, const std::string& from, const std::string& to) = 0;
    virtual bool remove(Folder f, const std::string& name) = 0;
    // The names of the regular files in a folder (no temporary files), sorted; empty when
    // there are none or the platform cannot list.
    virtual std::vector<std::string> list(Folder f) const {
        (void)f;
        return {};
    }

protected:
    virtual std::optional<std::string> readAtMost(Folder f, const std::string& name, std::size_t maxBytes) const = 0;
};

// ---------------------------------------------------------------- native user interface

struct StoreTarget {
    std::string iOSAppId;                       // App Store id
    std::string androidAppPackageName;
    std::vector<std::string> supportedAndroidStores;   // "google", "amazon"
};

class NativeUI {
public:
    virtual ~NativeUI() = default;
    // onChoice receives the 1-based index of the chosen button.
    virtual void showAlert(const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttons,
                           std::function<void(int)> onChoice) = 0;
    virtual bool alertShown() const = 0;
    virtual bool openURL(const std::string& url) = 0;    // false when it could not be opened
    virtual void setClipboard(const std::string& text) = 0;
    virtual void showStorePopup(const StoreTarget& target) = 0;
    // False when the platform has no e-mail form to show.
    virtual bool showMailForm(const std::string& to, const std::string& subject, const std::string& body) = 0;
    virtual void setStatusBarHidden(bool hidden) = 0;
    virtual void setSystemBarMode(const std::string& mode) = 0;   // Android immersive modes
    virtual void requestExit() = 0;
    // A line that stays in view, without stopping play, until replaced or cleared with "" (a
    // save that keeps failing). Where the platform has no such line it says nothing.
    virtual void showNotice(const std::string& /*text*/) {}
};

// ---------------------------------------------------------------- audio

using SoundId = int;   // 0: none

class Audio {
public:
    virtual ~Audio() = default;
    virtual SoundId load(const std::string& path) = 0;   // 0 when it could not be loaded
    virtual void play(SoundId id) = 0;
    virtual void stopAll() = 0;
    virtual void setMasterVolume(double v) = 0;           // 0..1
    virtual double masterVolume() const = 0;
    // The platform's event-sound player (short interface sounds, outside the mixer).
    virtual SoundId loadEvent(const std::string& path) = 0;
    virtual void playEvent(SoundId id) = 0;
    virtual void setAmbientSession() = 0;                 // mix with other apps' audio, where offered
    // Holds every playing sound while the app is in the background, and lets it go on.
    virtual void setPaused(bool) {}
};

// ---------------------------------------------------------------- analytics

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void init(const std::string& apiKey) = 0;
    virtual void logEvent(const std::string& name) = 0;
};

// ---------------------------------------------------------------- push

struct PushNotification {
    std::string message;
    // The sender's additional data as JSON text, or nothing when absent.
    std::optional<std::string> additionalData;
    bool foreground = false;
};
using PushHandler = std::function<void(const PushNotification&)>;

class Push {
public:
    virtual ~Push() = default;
    virtual void registerApp(const std::string& appId, const std::string& senderId, PushHandler handler) = 0;
};

// ---------------------------------------------------------------- game network

// A report of the game network: to a start, a sign-in, a request for the local player, an
// unlock or a score.
struct GameNetworkEvent {
    std::string type;          // "init", "login", "loadLocalPlayer", "unlockAchievement", "setHighScore"
    bool data = false;         // the request succeeded
    int errorCode = 0;         // 0: no error
    std::string errorMessage;
    bool showSignIn = false;   // the network asks for its sign-in screen (it presents it itself)
    std::string detail;        // the player's alias, the achievement or the board
};
using GameNetworkListener = std::function<void(const GameNetworkEvent&)>;

class GameNetwork {
public:
    virtual ~GameNetwork() = default;
    // service: "google" (Google Play Games) or "gamecenter". The listener receives every
    // report of the start.
    virtual void init(const std::string& service, GameNetworkListener listener) = 0;
    virtual void login(bool userInitiated, GameNetworkListener listener) = 0;
    virtual void loadLocalPlayer(GameNetworkListener listener) = 0;
    virtual void unlockAchievement(const std::string& id, double percentComplete, bool showsCompletionBanner,
                                   GameNetworkListener listener) = 0;
    virtual void setHighScore(const std::string& leaderboard, std::int64_t value, GameNetworkListener listener) = 0;
    // The network's own screens; onClose runs when the player has closed them.
    virtual void showLeaderboards(const std::string& leaderboard, std::function<void()> onClose) = 0;
    virtual void showAchievements(std::function<void()> onClose) = 0;
    // The online boards behind this network; nothing when it has none (no server, or
    // turned off).
    virtual OnlineBoards* online() { return nullptr; }
};

// ---------------------------------------------------------------- share sheet

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Whether the share chooser can be shown for a service ("share").
    virtual bool canShow(const std::string& service) const = 0;
    // Offers an image file, a link and a text; done, when given, receives whether it was sent.
    virtual void share(const std::string& message, const std::string& imagePath, const std::string& url,
                       std::function<void(bool sent)> done) = 0;
    // One more thing the next share offers beside the picture and the text, where the sheet
    // has room for it (the desktop's: "Save replay"); `run` answers a line saying how it went.
    struct Extra {
        std::string label;
        std::function<std::string()> run;
        std::string file;   // what run() writes: a sheet that hands files on (the browser's) offers it
    };
    virtual void offerExtra(Extra extra) { (void)extra; }
    // A panel of the game's own (the desktop's, the browser's) rather than a phone's system
    // sheet: it takes the text in the form an iPhone's sheet does.
    virtual bool ownPanel() const { return false; }
};

// ---------------------------------------------------------------- off-screen canvas

// Draws a display tree that is not on the stage into a picture of its own and saves it as
// PNG: `width` x `height` content units at one pixel per unit, whatever the screen.
class PictureWriter {
public:
    virtual ~PictureWriter() = default;
    virtual bool savePNG(const engine::Obj& tree, int width, int height, const std::string& path) = 0;
};

// ---------------------------------------------------------------- controllers

// A short shake of the controller the player is holding, where it has a motor; nothing
// where it has none or where no controller is in use.
class Rumble {
public:
    virtual ~Rumble() = default;
    virtual void rumble(int ms) = 0;
};

// ---------------------------------------------------------------- all of them

struct Services {
    SystemInfo* system = nullptr;
    Files* files = nullptr;
    Http* http = nullptr;
    NativeUI* ui = nullptr;
    Audio* audio = nullptr;
    Analytics* analytics = nullptr;
    Push* push = nullptr;
    RewardedKit* appLovin = nullptr;   // the AppLovin network's kit
    AdService* ads = nullptr;          // the generic ad service, fronting Vungle
    GameNetwork* gameNetwork = nullptr;
    ShareSheet* share = nullptr;
    PictureWriter* pictures = nullptr;
    Rumble* rumble = nullptr;
    std::string assetDir;   // where images/, audio/, fonts/ and data/ are found
};

}  // namespace platform
