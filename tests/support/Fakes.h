/*
 * Plays the platform's services in memory, except for files, which are real ones in a temporary
 * folder. What the game asks lands in public fields and lists, and what it is told comes from
 * fields a test sets beforehand. Callbacks are stored instead of run, so the game gets no answer
 * until the test runs the stored one, in whatever order it likes. FakeServices holds the fakes
 * together, so a test scripts and reads them there while the game works through the table.
 */
#pragma once
// Fakes of every service: they record what the game asked and can be told to fail.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/FolderFiles.h"

namespace testsupport {

// Answers are read from the fields at each call, so a test can change the device halfway through
// and the next query sees it.
class FakeSystem : public platform::SystemInfo {
public:
    std::string modelName = "Linux Desktop", platform = "Linux", version = "6.1.0";
    bool simulator = false;
    int width = 405, height = 720;
    std::string localeCode = "en", uiLang = "en";
    platform::LocalTime time{2026, 12, 22, 12, 0, 0, 2, 356};
    std::int64_t epoch = 1'800'000'000;

    std::string model() const override { return modelName; }
    std::string platformName() const override { return platform; }
    std::string platformVersion() const override { return version; }
    bool isSimulator() const override { return simulator; }
    int pixelWidth() const override { return width; }
    int pixelHeight() const override { return height; }
    std::string locale() const override { return localeCode; }
    std::string uiLanguage() const override { return uiLang; }
    platform::LocalTime localTime() const override { return time; }
    std::int64_t epochSeconds() const override { return epoch; }
};

// The whole content of a file, empty when it cannot be read.
std::string readFile(const std::string& path);

// Real files in a temporary folder of the test's own.
class TempFiles : public platform::FolderFiles {
public:
    TempFiles();
    ~TempFiles() override;
};

// One request. get() and post() put their callback in done and leave request and answer empty;
// send() sets done to null and fills the last two, so a test answers through the member that fits
// the call.
struct HttpCall {
    std::string method, url, dest;
    platform::HttpCallback done;
    platform::HttpRequest request;        // send() only
    platform::HttpAnswerCallback answer;  // send() only
};

class FakeHttp : public platform::Http {
public:
    std::vector<HttpCall> calls;
    void get(const std::string& url, const std::string& destPath, platform::HttpCallback done,
             const platform::HttpOptions& = {}) override {
        // The destination is noted, not written: a test that plays a finished download has to put
        // the file there itself before it runs done.
        calls.push_back({"GET", url, destPath, std::move(done)});
    }
    void post(const std::string& url, platform::HttpCallback done, const platform::HttpOptions& = {}) override {
        calls.push_back({"POST", url, "", std::move(done)});
    }
    void send(const platform::HttpRequest& req, platform::HttpAnswerCallback done,
              const platform::HttpOptions& = {}) override {
        calls.push_back({req.method, req.url, "", nullptr, req, std::move(done)});
    }
    void pump() override {}
    // Counts recorded requests, answered ones too; the number falls when a test takes entries out
    // of calls.
    int pending() const override { return static_cast<int>(calls.size()); }
    int count(const std::string& method) const;
};

struct Alert {
    std::string title, message;
    std::vector<std::string> buttons;
    std::function<void(int)> onChoice;
};

class FakeUI : public platform::NativeUI {
public:
    std::vector<Alert> alerts;   // every alert shown, newest last
    std::vector<std::string> urls;
    std::vector<platform::StoreTarget> storePopups;
    std::vector<std::string> mails;
    std::string clipboard;
    bool canOpenURLs = true;
    bool exitRequested = false;
    bool open = false;

    void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   std::function<void(int)> onChoice) override {
        alerts.push_back({title, message, buttons, std::move(onChoice)});
        open = true;
    }
    bool alertShown() const override { return open; }
    // Presses a button (1-based) of the newest alert.
    void choose(int button);
    bool openURL(const std::string& url) override {
        // Noted before the answer is given, so a refused address is in urls as well.
        urls.push_back(url);
        return canOpenURLs;
    }
    void setClipboard(const std::string& text) override { clipboard = text; }
    std::vector<std::string> notices;   // every notice shown, "" where it was cleared
    void showNotice(const std::string& text) override { notices.push_back(text); }
    void showStorePopup(const platform::StoreTarget& t) override { storePopups.push_back(t); }
    bool canShowMail = true;
    bool showMailForm(const std::string& to, const std::string& subject, const std::string& body) override {
        // A refused form leaves no entry in mails, unlike a refused address in openURL().
        if (!canShowMail) return false;
        mails.push_back(to + "|" + subject + "|" + body);
        return true;
    }
    void setStatusBarHidden(bool h) override { statusBarHidden = h; }
    void setSystemBarMode(const std::string& m) override { systemBarMode = m; }
    void requestExit() override { exitRequested = true; }
    bool statusBarHidden = false;
    std::string systemBarMode;
};

// Two players share one record. Mixer sounds get the numbers 1, 2, 3 and on, event sounds 1001,
// 1002 and on, and both add to played and audible together, so the entries at one index belong to
// the same sound.
class FakeAudio : public platform::Audio {
public:
    std::vector<std::string> loaded, loadedEvents;
    std::vector<std::string> played;   // paths, in order
    std::vector<bool> audible;         // beside played: the event player does not go through the mixer's volume
    double volume = 1;
    bool ambient = false;

    platform::SoundId load(const std::string& path) override {
        loaded.push_back(path);
        // The size after the push is the number, so the first sound is 1 and 0 stays free as no
        // sound. Loading a path twice gives two numbers.
        return static_cast<platform::SoundId>(loaded.size());
    }
    void play(platform::SoundId id) override {
        // An unknown number is dropped without a record. Zero has to be kept out here, as it would
        // pass the size check and then index one before the start.
        if (id > 0 && static_cast<std::size_t>(id) <= loaded.size()) {
            played.push_back(loaded[static_cast<std::size_t>(id) - 1]);
            audible.push_back(volume > 0);
        }
    }
    void stopAll() override {}
    void setMasterVolume(double v) override { volume = v; }
    double masterVolume() const override { return volume; }
    platform::SoundId loadEvent(const std::string& path) override {
        loadedEvents.push_back(path);
        return 1000 + static_cast<platform::SoundId>(loadedEvents.size());
    }
    void playEvent(platform::SoundId id) override {
        // Undoes the offset of loadEvent(): 1002 gives 2, the second path. A number from load(),
        // say 5, gives -995, which becomes a huge unsigned value and fails the upper check; 1000
        // itself gives 0 and fails the lower one.
        std::size_t i = static_cast<std::size_t>(id - 1000);
        if (i >= 1 && i <= loadedEvents.size()) {
            played.push_back(loadedEvents[i - 1]);
            audible.push_back(true);
        }
    }
    void setAmbientSession() override { ambient = true; }
    void setPaused(bool p) override { paused = p; }
    bool paused = false;
};

class FakeAnalytics : public platform::Analytics {
public:
    std::string key;
    std::vector<std::string> events;
    void init(const std::string& k) override { key = k; }
    void logEvent(const std::string& name) override { events.push_back(name); }
    int count(const std::string& name) const;
};

class FakePush : public platform::Push {
public:
    struct Registration {
        std::string appId, senderId;
        platform::PushHandler handler;
    };
    // A repeated registration adds an entry and replaces none; a test delivers a push by calling
    // the handler kept here.
    std::vector<Registration> registrations;
    void registerApp(const std::string& appId, const std::string& senderId, platform::PushHandler h) override {
        registrations.push_back({appId, senderId, std::move(h)});
    }
};

// A network kit and a generic ad service that record every call; tests send the reports.
class FakeKit : public platform::RewardedKit {
public:
    std::string key;
    platform::KitListener listener;
    int requests = 0, shows = 0;
    bool loaded = false;
    void start(const std::string& k, bool, platform::KitListener l) override {
        key = k;
        listener = std::move(l);
    }
    void requestRewarded() override { ++requests; }
    bool rewardedLoaded() const override { return loaded; }
    void showRewarded() override { ++shows; }
    void send(platform::KitReport r) {
        if (listener) listener(r);
    }
};

class FakeAdService : public platform::AdService {
public:
    std::string current, initProvider, appId;
    platform::AdServiceListener listener;
    bool available = false;
    std::vector<std::string> log;   // "select vungle", "show incentivized", ...
    void setCurrentProvider(const std::string& p) override {
        current = p;
        log.push_back("select " + p);
    }
    void init(const std::string& p, const std::string& id, platform::AdServiceListener l) override {
        initProvider = p;
        appId = id;
        listener = std::move(l);
    }
    // The selected provider has to be the initialised one: after init of "a" with "b" selected
    // this is false even with available set. Before both calls the two names are empty and equal,
    // so available alone decides.
    bool isAdAvailable() const override { return available && current == initProvider; }
    void show(const std::string& kind, const platform::AdShowOptions& o) override {
        // With both options on the entry is plain, such as "show incentivized"; with either one
        // off the suffix is added, so a comparison of the text checks the options too.
        log.push_back("show " + kind + (o.animated && o.autoRotation ? "" : " (options off)"));
    }
    int shows() const;
    void send(platform::AdServiceReport r, bool error = false) {
        // The event names the initialised provider, whichever one is selected at the time.
        if (listener) listener(platform::AdServiceEvent{r, initProvider, error});
    }
};

// A game network that records every request and answers only when told to.
class FakeGameNetwork : public platform::GameNetwork {
public:
    // id holds whatever names the request: service, board, achievement or the kind of login. value
    // belongs to scores, percent and banner to unlocks; the two show requests carry onClose and
    // have no reply.
    struct Request {
        std::string type, id;   // "init", "login", "loadLocalPlayer", "unlock", "score", "showLeader", "showAchieve"
        std::int64_t value = 0;
        double percent = 0;
        bool banner = false;
        platform::GameNetworkListener reply;
        std::function<void()> onClose;
    };
    std::vector<Request> requests;

    void init(const std::string& service, platform::GameNetworkListener l) override { add({"init", service}, l); }
    void login(bool userInitiated, platform::GameNetworkListener l) override {
        add({"login", userInitiated ? "user" : "silent"}, l);
    }
    void loadLocalPlayer(platform::GameNetworkListener l) override { add({"loadLocalPlayer", ""}, l); }
    void unlockAchievement(const std::string& id, double percent, bool banner, platform::GameNetworkListener l) override {
        Request r{"unlock", id};
        r.percent = percent;
        r.banner = banner;
        add(r, l);
    }
    void setHighScore(const std::string& board, std::int64_t value, platform::GameNetworkListener l) override {
        Request r{"score", board};
        r.value = value;
        add(r, l);
    }
    void showLeaderboards(const std::string& board, std::function<void()> onClose) override {
        Request r{"showLeader", board};
        r.onClose = std::move(onClose);
        requests.push_back(std::move(r));
    }
    void showAchievements(std::function<void()> onClose) override {
        Request r{"showAchieve", ""};
        r.onClose = std::move(onClose);
        requests.push_back(std::move(r));
    }
    // The online boards behind it, when a test gives it some.
    platform::OnlineBoards* boards = nullptr;
    // A borrowed pointer, null by default; the test keeps the boards alive for as long as the game
    // may ask.
    platform::OnlineBoards* online() override { return boards; }
    // The identifiers of the unlocks asked for, in order.
    std::vector<std::string> unlocks() const;
    // Answers request i (0-based) with the event given.
    void answer(std::size_t i, platform::GameNetworkEvent ev);
    std::size_t count(const std::string& type) const;

private:
    // Common end of the requests that expect a reply. A reply that makes the game ask again grows
    // requests, so a reference to an entry taken earlier may no longer hold; use the index
    // instead.
    void add(Request r, platform::GameNetworkListener l) {
        r.reply = std::move(l);
        requests.push_back(std::move(r));
    }
};

// All fakes together, as a Services table.
struct FakeServices {
    std::string assetDir;   // empty: the game's own assets
    FakeSystem system;
    TempFiles files;
    FakeHttp http;
    FakeUI ui;
    FakeAudio audio;
    FakeAnalytics analytics;
    FakePush push;
    FakeKit kit;
    FakeAdService adService;
    bool withAds = false;   // hand the two fake ad networks to the game
    platform::Http* realHttp = nullptr;   // used instead of `http` when set
    FakeGameNetwork gameNetwork;
    platform::Services table();
};

}  // namespace testsupport
