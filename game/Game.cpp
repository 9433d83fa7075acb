#include "game/Game.h"

#include <cmath>

#include "engine/Scenes.h"
#include "game/scenes/scenes.h"
#include "platform/Json.h"
#include "platform/Log.h"

namespace game {

Game::Game(engine::Engine& e, platform::Services& s, std::optional<std::uint32_t> seed)
    : engine(e), services(s), loadsave(s.files), loc(*this), seedOverride_(seed) {
    rng.seed(seed ? *seed : 0u);
}

static int drawFrom(std::mt19937& r, int lo, int hi) {
    // An empty or single-value range returns lo without a draw, so the generator does not advance.
    // Otherwise the remainder is shifted: for lo 1, hi 5 and a draw of 12, 12 % 5 is 2 and the
    // result is 3.
    if (hi <= lo) return lo;
    // Plain modulo keeps the sequence the same on every standard library.
    return lo + static_cast<int>(r() % static_cast<std::uint32_t>(hi - lo + 1));
}

int Game::random(int lo, int hi) { return drawFrom(rng, lo, hi); }
int Game::boardRandom(int lo, int hi) { return drawFrom(myData.boardRng, lo, hi); }

// The generator gives 32-bit values, so dividing by 2^32 yields a number from 0 up to but not
// including 1. The draw comes from rng and so shifts what random() returns next.
double Game::random01() { return static_cast<double>(rng()) / 4294967296.0; }

void Game::createMyData(bool withConfig) {
    MyData& d = myData;
    mydata::computeDateStamp(*this);
    // Build configuration, shipped with the assets.
    const std::string cfgPath = services.assetDir + "/data/build.json";
    std::string why;
    json cfg = withConfig ? platform::readJsonFile(cfgPath, platform::FileKind::Catalogue, &why).value_or(json()) : json();
    if (!withConfig) {
        // A game that only plays replays back needs none of it.
    } else if (!cfg.is_object()) {
        warn("build configuration " + cfgPath + " is " + (why.empty() ? "not a JSON object" : why) +
             "; starting without it");
    } else {
        auto str = [&](const char* k) { return cfg.contains(k) && cfg[k].is_string() ? cfg[k].get<std::string>() : std::string(); };
        BuildConfig& c = d.config;
        c.all = cfg;
        c.analyticsKeyApple = str("analyticsKeyApple");
        c.analyticsKeyAndroid = str("analyticsKeyAndroid");
        c.pushAppId = str("pushAppId");
        c.androidSenderId = str("androidSenderId");
        c.qlAppStoreId = str("qlAppStoreId");
        c.androidPackage = str("androidPackage");
        c.supportEmail = str("supportEmail");
        c.webSite = str("webSite");
        c.socialPage = str("socialPage");
        c.socialPageWeb = str("socialPageWeb");
        c.shareLink = str("shareLink");
        c.settingsDocumentURL = str("settingsDocumentURL");
        c.promotionServiceURL = str("promotionServiceURL");
        c.promotionGameId = str("promotionGameId");
        d.applovinId = str("applovinId");
        d.vungleId = str(device.isApple ? "vungleIdIos" : "vungleIdAndroid");
    }
    if (services.analytics)
        services.analytics->init(device.isApple ? d.config.analyticsKeyApple : d.config.analyticsKeyAndroid);
    if (services.system) {
        int major = majorVersion(services.system->platformVersion());
        d.iOSVersion = d.androidVersion = major;
    }
    d.isSimulator = device.isSimulator;
    d.settings = Settings{};
    // The focus sink: off screen on every device, no handlers, lives as long as the game.
    d.fakeFocusObj = engine::newRect(engine.topLayer(), 500, 20, 20, 100);
    d.fakeFocusObj->fill = {0, 0, 0};
    d.fakeFocusObj->name = "fakeFocusObj";
}

bool Game::start() {
    if (!startTexts()) return false;
    startRecord();
    startSounds();
    startScenes();
    startFirstScene();
    return true;
}

bool Game::startTexts() {
    // The texts first: without them there is no game, and the data folder stays untouched.
    if (!loc.loadCatalogues(services.assetDir, rootError)) {
        assetsMissing = true;
        return false;
    }
    // One game per data root, claimed before anything in it is read or written.
    if (services.files) {
        rootClaim = services.files->claimRoot(rootError);
        if (rootClaim != platform::RootClaim::Ready) return false;
    }
    return true;
}

void Game::startRecord() {
    if (services.audio) services.audio->setAmbientSession();
    if (services.ui) services.ui->setStatusBarHidden(true);
    engine.background = {0, 0, 0};
    rng.seed(seedOverride_ ? *seedOverride_
                           : static_cast<std::uint32_t>(services.system ? services.system->epochSeconds() : 0));
    myData.boardRng.seed(seedOverride_ ? *seedOverride_
                                : static_cast<std::uint32_t>(services.system ? services.system->epochSeconds() : 0));
    if (services.system) device.compute(*services.system);
    createMyData();
    mydata::load(*this);
    if (onRecordLoaded) onRecordLoaded(*this);
    mydata::setDeviceSpecific(*this);
    mydata::resetColors(*this);
}

bool Game::startSounds(std::size_t most) {
    if (!soundsStarted_) sfx.init(*this);
    soundsStarted_ = true;
    return sfx.loadSounds(*this, most);
}

void Game::startScenes() {
    loc.init();
    loc.updateTextSizes();
    mydata::showUnsavedNotice(*this);   // the start-up save's, now in the player's language
    if (myData.settings.pushShown && services.push) {
        services.push->registerApp(myData.config.pushAppId, myData.config.androidSenderId,
                                   [this](const platform::PushNotification& n) {
                                       DidReceiveRemoteNotification(n.message, n.additionalData, n.foreground);
                                   });
    }
    if (myData.config.all.contains("appStoreHost") && myData.config.all["appStoreHost"].is_string())
        rateit.appStoreHost = myData.config.all["appStoreHost"].get<std::string>();
    rateit.setiTunesURL(myData.config.qlAppStoreId, services.system);
    rateit.setAndroidURL(myData.config.androidPackage);
    rateit.webSite = myData.config.webSite;
    defineScenes();
    engine.scenes().loadScene("title");
}

void Game::startFirstScene() {
    engine.scenes().gotoScene("splash");
    adManager->init(*this);
    // What the previous run stored is in effect at once; the fresh copy comes when it comes.
    configUtil.init(*this);
    configUtil.loadConfig(*this);
    engine.after(100, [this] { configUtil.getConfig(*this); });
    if (device.isAndroid) engine.onKey([this](const engine::KeyEvent& ev) { return onAppKey(ev); });
}

bool Game::onAppKey(const engine::KeyEvent& ev) {
    // The app never leaves by the back key; screens that use it have handlers of their own.
    return ev.name == "back" || ev.name == "b";
}

namespace {
// "newVersion" as a whole number, from a JSON number or a text of digits; nothing when it
// is missing, malformed or beyond any real release number.
std::optional<double> newVersionOf(const json& data) {
    auto it = data.find("newVersion");
    if (it == data.end()) return std::nullopt;
    double v;
    if (it->is_number()) {
        v = it->get<double>();
    } else if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s.empty() || s.size() > 9) return std::nullopt;
        for (char c : s)
            if (c < '0' || c > '9') return std::nullopt;
        // Only one to nine digits get here, so the conversion cannot throw. "0042" gives 42, while
        // "4.2" and "-1" were turned away above.
        v = std::stod(s);
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(v) || v < 0 || v > 1e6) return std::nullopt;
    return v;
}
}  // namespace

void Game::DidReceiveRemoteNotification(const std::string& message, const std::optional<std::string>& additionalData,
                                        bool) {
    if (!services.ui) return;
    // Additional data of whatever form, even unparsable, ends in a return inside this branch; the
    // plain alert below is for messages without it. With settings.version at 41, a newVersion of
    // 42 brings the update alert and 41 brings nothing.
    if (additionalData) {
        json data = platform::parseJson(*additionalData).value_or(json());
        auto v = data.is_object() ? newVersionOf(data) : std::nullopt;
        // Additional data without a usable version number is not an update notice.
        if (!v || !(static_cast<double>(myData.settings.version) < *v)) return;
        services.ui->showAlert(loc.text2("Quillop Updated"), message, {loc.text("Cancel"), loc.text("Ok")},
                               [this](int button) {
                                   // Button 2 is the second label, Ok. The answer comes after this
                                   // method has returned, so the service is checked again.
                                   if (button != 2 || !services.ui) return;
                                   platform::StoreTarget t;
                                   if (device.isApple) {
                                       t.iOSAppId = myData.config.qlAppStoreId;
                                   } else {
                                       t.androidAppPackageName = myData.config.androidPackage;
                                       t.supportedAndroidStores = {"google", "amazon"};
                                   }
                                   services.ui->showStorePopup(t);
                               });
        return;
    }
    services.ui->showAlert("Quillop", message, {"OK"}, nullptr);
}

void Game::startForReplays() {
    replaysOnly_ = true;
    engine.background = {0, 0, 0};
    rng.seed(seedOverride_ ? *seedOverride_ : 0u);
    myData.boardRng.seed(seedOverride_ ? *seedOverride_ : 0u);
    if (services.system) device.compute(*services.system);
    createMyData(false);
    mydata::load(*this);
    mydata::setDeviceSpecific(*this);
    mydata::resetColors(*this);
    sfx.init(*this);
    loc.init();
    loc.updateTextSizes();
    defineScenes();
}

void Game::warn(const std::string& message) {
    if (replaysOnly_) return;   // a checker's own caller says what went wrong
    platform::logLine(message);
}

void Game::defineScenes() { registerScenes(*this); }

}  // namespace game
