// Start-up: the first launch, later launches, push registration, the key handler and the
// splash's hand-over to the title.
#include "GameTestUtil.h"
#include "game/helpers/gnHelper.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "engine/Scenes.h"

using namespace gametest;

namespace {

// Driver options for a device set to German with the other options at their defaults. The
// first-launch test needs a device language that differs from the English a new record names, so
// that a language taken from the device can be told from one taken from the record.
DriverOptions german() {
    DriverOptions o;
    o.locale = "de";
    return o;
}

}  // namespace

TEST(FirstLaunch, SavesNewRecordReportsInstallOnceAndOpensSplash) {
    Driver d(german());
    // The month and day chosen here come back in the expected record below: month 7 and day 4 make
    // the "0704" handed to newRecord, two digits each. Change the date and that text must change
    // with it.
    d.fakes.system.time = {2027, 7, 4, 9, 30, 0, 0, 185};
    d.start();
    auto& g = gameOf(d);

    // Saved at once with exactly the fields of a new record. Localization runs after the
    // record is made, so the file may still name English until the next save.
    json saved = savedRecord(d);
    // An assertion that ends the test, because the next lines index the value by key and need an
    // object for that.
    ASSERT_TRUE(saved.is_object());
    EXPECT_TRUE(saved["language"] == "en" || saved["language"] == "de") << saved["language"];
    // With the language forced to one value, the comparison that follows can cover the whole
    // record exactly and still accept a file saved before or after localization ran.
    saved["language"] = "en";
    EXPECT_EQ(saved, newRecord("0704", "en"));
    EXPECT_EQ(g.myData.settings.language, "de");
    EXPECT_EQ(g.myData.language, "de");

    json cfg = buildConfig();
    // Exactly one report must exist before installReport's result is dereferenced on the next
    // line.
    ASSERT_EQ(installReports(d), 1);
    const auto& report = *installReport(d);
    EXPECT_EQ(report.method, "POST");
    EXPECT_EQ(report.url, cfg["promotionServiceURL"].get<std::string>() + "track_install.php?game=" +
                              cfg["promotionGameId"].get<std::string>() + "&platform=android");

    // A new record leads to no push registration; that takes a stored record with pushShown set,
    // as a test further down shows.
    EXPECT_TRUE(d.fakes.push.registrations.empty());

    // The title is built but not on screen; the splash is.
    engine::Scene* title = d.engine().scenes().get("title");
    ASSERT_NE(title, nullptr);
    EXPECT_GT(title->view->numChildren(), 0u);
    EXPECT_EQ(title->view->parent(), nullptr);
    EXPECT_EQ(d.currentScene(), "splash");
    EXPECT_TRUE(testsupport::findNamed(d.engine().sceneLayer(), "bramblo"));
    EXPECT_TRUE(testsupport::findNamed(d.engine().sceneLayer(), "kestrane"));

    // Once the title has shown, the file holds the resolved language; still one report.
    d.advance(3400);
    EXPECT_EQ(savedRecord(d)["language"], "de");
    EXPECT_EQ(installReports(d), 1);
}

TEST(FirstLaunch, InstallReportNamesAndroidOnAppleDevicesToo) {
    Driver d(onDevice("iPhone7,2", 750, 1334));
    d.start();
    ASSERT_EQ(installReports(d), 1);
    const std::string& url = installReport(d)->url;
    // Compares just the tail of the address, as many characters as the expected ending has, so the
    // host and game id in front of it do not matter. The device is an iPhone, yet the platform
    // named is still android.
    EXPECT_EQ(url.substr(url.size() - std::string("&platform=android").size()), "&platform=android");
}

TEST(Lifecycle, ComingBackFromTheBackgroundReloadsAndFetchesNothing) {
    Driver d;
    d.start();
    d.advance(1000);   // start-up's own requests are out by now
    auto& g = gameOf(d);
    // This score exists in memory and is not saved here, while the file is about to be given 99.
    // If resuming read the file again, the 8 expected at the end would have been replaced.
    g.myData.settings.bestScore = 8;
    // Taken once start-up's requests are out and before the suspend, so a request sent by
    // suspending, waiting or resuming shows up as a higher count.
    const std::size_t calls = d.fakes.http.calls.size();
    json other = newRecord("0101", "en");
    other["bestScore"] = 99;
    storeRecord(d, other.dump());
    d.suspend();
    d.advance(5000);
    d.resume();
    d.advance(1000);
    EXPECT_EQ(g.myData.settings.bestScore, 8);
    EXPECT_EQ(d.fakes.http.calls.size(), calls);
}

TEST(LaterLaunch, KeepsTheRecordAndSendsNoSecondInstallReport) {
    Driver d;
    d.start();
    gameOf(d).myData.settings.bestScore = 17;
    // The second start reads its record from the documents folder, so the 17 has to be written out
    // here to reach it.
    game::mydata::save(gameOf(d));
    d.start();   // the next run of the app, same documents folder
    // gameOf is called afresh after the second start instead of keeping a reference from the first
    // run, so the score checked is the one the new run loaded.
    EXPECT_EQ(gameOf(d).myData.settings.bestScore, 17);
    // The fakes live as long as the driver, so this count spans both runs: one report from the
    // first launch and none from the second.
    EXPECT_EQ(installReports(d), 1);
    EXPECT_TRUE(d.fakes.push.registrations.empty());
}

TEST(LaterLaunch, PushShownRegistersWithBuildIdsAndTheNotificationHandler) {
    Driver d;
    json rec = newRecord("0101", "en");
    // The record is in place before the start, and with this flag set start-up is expected to
    // register for push by itself. The launches above leave the flag alone and expect no
    // registration.
    rec["pushShown"] = true;
    rec["totalGames"] = 4;
    storeRecord(d, rec.dump());
    d.start();

    json cfg = buildConfig();
    ASSERT_EQ(d.fakes.push.registrations.size(), 1u);
    const auto& r = d.fakes.push.registrations[0];
    EXPECT_EQ(r.appId, cfg["pushAppId"].get<std::string>());
    EXPECT_EQ(r.senderId, cfg["androidSenderId"].get<std::string>());
    // The handler is called directly below, so a registration without one has to end the test
    // here.
    ASSERT_TRUE(r.handler);

    // What the service delivers reaches the game's handler.
    r.handler({"Hello", std::nullopt, false});
    ASSERT_EQ(d.fakes.ui.alerts.size(), 1u);
    EXPECT_EQ(d.fakes.ui.alerts[0].title, "Quillop");
    EXPECT_EQ(d.fakes.ui.alerts[0].message, "Hello");
    // The data names version 2, which is above the version of the stored record, so the title
    // changes to the update one. The alerts are not cleared in between, which is why this one is
    // found at index 1.
    r.handler({"New", std::string(R"({"newVersion": 2})"), true});
    ASSERT_EQ(d.fakes.ui.alerts.size(), 2u);
    EXPECT_EQ(d.fakes.ui.alerts[1].title, "Quillop Updated");
    // A record was already in the folder when the app started, so this launch does not count as an
    // install.
    EXPECT_EQ(installReports(d), 0);
}

// ---------------------------------------------------------------- the notification handler

namespace {

// What a notification may put on screen. NothingOrPlain is for data without a usable version:
// staying silent and showing the ordinary alert are both accepted, but an update alert fails the
// case.
enum class Shows { Nothing, Update, Plain, NothingOrPlain };

// One notification to try. Data of nullopt means that no additional data came with it, which is a
// different case from data that is present but empty: the first must show the plain alert, the
// second may also show nothing.
struct NoteCase {
    const char* name;
    std::optional<std::string> data;
    Shows shows;
};

}  // namespace

TEST(Notification, AlertDependsOnTheAdditionalData) {
    // The driver starts on a new record, whose version these cases take to be 1. So 2 and 14 lie
    // above it and announce an update, 1 and 0 do not, and digits in quotes count like a number.
    // From "version missing" on, the data holds no version that can be compared, and the handler
    // has to get through it without an update alert, even where brackets are nested 100000 deep.
    const NoteCase cases[] = {
        {"number above version", R"({"newVersion": 2})", Shows::Update},
        {"digits above version", R"({"newVersion": "2"})", Shows::Update},
        {"well above", R"({"newVersion": 14, "other": "x"})", Shows::Update},
        {"same version", R"({"newVersion": 1})", Shows::Nothing},
        {"same version as text", R"({"newVersion": "1"})", Shows::Nothing},
        {"older version", R"({"newVersion": 0})", Shows::Nothing},
        {"no additional data", std::nullopt, Shows::Plain},
        {"version missing", R"({"other": 3})", Shows::NothingOrPlain},
        {"letters", R"({"newVersion": "abc"})", Shows::NothingOrPlain},
        {"null", R"({"newVersion": null})", Shows::NothingOrPlain},
        {"negative", R"({"newVersion": -5})", Shows::NothingOrPlain},
        {"huge", R"({"newVersion": 1e300})", Shows::NothingOrPlain},
        {"boolean", R"({"newVersion": true})", Shows::NothingOrPlain},
        {"a list", R"({"newVersion": [2]})", Shows::NothingOrPlain},
        {"not JSON", "newVersion=2", Shows::NothingOrPlain},
        {"JSON but a list", R"([{"newVersion": 2}])", Shows::NothingOrPlain},
        {"empty text", "", Shows::NothingOrPlain},
        {"deeply nested", "{\"newVersion\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         Shows::NothingOrPlain},
    };
    Driver d;
    d.start();
    auto& g = gameOf(d);
    auto& alerts = d.fakes.ui.alerts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One driver serves the whole table, so the list is emptied first; the sizes checked below
        // then count this case's alerts and no earlier ones.
        alerts.clear();
        // Calls the game's handler directly. This start has a new record and so no push
        // registration through which the notification could be delivered.
        g.DidReceiveRemoteNotification("Version two is out", c.data, false);
        switch (c.shows) {
            case Shows::Nothing: EXPECT_TRUE(alerts.empty()); break;
            case Shows::Update:
                ASSERT_EQ(alerts.size(), 1u);
                EXPECT_EQ(alerts[0].title, "Quillop Updated");
                EXPECT_EQ(alerts[0].message, "Version two is out");
                EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Cancel", "OK"}));
                break;
            case Shows::Plain:
            case Shows::NothingOrPlain:
                // Silence is accepted for this kind of case and ends it here. If an alert did
                // appear, it goes on to the same checks as a plain one, so a wrong title or an
                // extra button still fails.
                if (c.shows == Shows::NothingOrPlain && alerts.empty()) break;
                ASSERT_EQ(alerts.size(), 1u);
                EXPECT_EQ(alerts[0].title, "Quillop");
                EXPECT_EQ(alerts[0].message, "Version two is out");
                EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"OK"}));
                // Choices count from 1, so this presses the single OK. A plain alert's OK must not
                // lead to the store, unlike the OK of an update alert, which is choice 2 after
                // Cancel.
                if (alerts[0].onChoice) alerts[0].onChoice(1);
                EXPECT_TRUE(d.fakes.ui.storePopups.empty());
                break;
        }
    }
}

// The version arrives as the text "3", above the new record's 1, so the update alert is shown. Its
// title and Cancel button come from the German texts, while OK reads the same in both languages.
TEST(Notification, UpdateAlertIsInThePlayersLanguage) {
    Driver d(german());
    d.start();
    gameOf(d).DidReceiveRemoteNotification("Neu", std::string(R"({"newVersion": "3"})"), false);
    ASSERT_EQ(d.fakes.ui.alerts.size(), 1u);
    EXPECT_EQ(d.fakes.ui.alerts[0].title, "Quillop aktualisiert");
    EXPECT_EQ(d.fakes.ui.alerts[0].buttons, (std::vector<std::string>{"Abbrechen", "OK"}));
}

TEST(Notification, ComparesWithTheRecordsVersion) {
    // A record from a later release: version 2 is not news to it.
    Driver d;
    json rec = newRecord("0101", "en");
    rec["version"] = 3;
    storeRecord(d, rec.dump());
    d.start();
    gameOf(d).DidReceiveRemoteNotification("m", std::string(R"({"newVersion": 2})"), false);
    EXPECT_TRUE(d.fakes.ui.alerts.empty());
    // Version 4 is above the record's 3. The list was still empty after the first notification, so
    // the single alert counted next belongs to this call.
    gameOf(d).DidReceiveRemoteNotification("m", std::string(R"({"newVersion": 4})"), false);
    EXPECT_EQ(d.fakes.ui.alerts.size(), 1u);
}

// The same two answers are tried on an Android and an Apple device, since the store request is
// filled in differently for each: a package name with a list of stores on one, an App Store id on
// the other.
TEST(Notification, OkOpensTheStorePageAndCancelDoesNothing) {
    json cfg = buildConfig();
    struct Case {
        const char* model;
        int w, h;
        bool apple;
    } cases[] = {{"Pixel 7", 1080, 1920, false}, {"iPhone7,2", 750, 1334, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // A new driver for each device, so popups and alerts of the first one cannot be counted
        // for the second.
        Driver d(onDevice(c.model, c.w, c.h));
        d.start();
        auto& ui = d.fakes.ui;
        gameOf(d).DidReceiveRemoteNotification("m", std::string(R"({"newVersion": 2})"), false);
        // Choice 1 is Cancel, the first of the two buttons, and must leave the store popups empty.
        ui.choose(1);
        EXPECT_TRUE(ui.storePopups.empty());

        // The first alert has been answered, so the notification is sent a second time to get one
        // on which OK can be pressed.
        gameOf(d).DidReceiveRemoteNotification("m", std::string(R"({"newVersion": 2})"), false);
        ui.choose(2);
        ASSERT_EQ(ui.storePopups.size(), 1u);
        const auto& t = ui.storePopups[0];
        if (c.apple) {
            EXPECT_EQ(t.iOSAppId, cfg["qlAppStoreId"].get<std::string>());
        } else {
            EXPECT_EQ(t.androidAppPackageName, cfg["androidPackage"].get<std::string>());
            // The order counts here: the vectors are compared element by element, so google has to
            // come before amazon.
            EXPECT_EQ(t.supportedAndroidStores, (std::vector<std::string>{"google", "amazon"}));
        }
    }
}

// ---------------------------------------------------------------- keys, taps, the splash

TEST(AppKeys, BackIsConsumedVolumeIsNot) {
    Driver d;   // an unknown model counts as Android
    d.start();
    auto& g = gameOf(d);
    // Both halves of a key press have to get the same answer. A back key consumed on "down" but
    // not on "up" would still leave one event to the platform.
    for (const char* phase : {"down", "up"}) {
        SCOPED_TRACE(phase);
        EXPECT_TRUE(g.onAppKey({"back", phase}));
        // The plain letter b is treated as back and is consumed as well, while the volume keys and
        // space are left to the platform.
        EXPECT_TRUE(g.onAppKey({"b", phase}));
        EXPECT_FALSE(g.onAppKey({"volumeUp", phase}));
        EXPECT_FALSE(g.onAppKey({"volumeDown", phase}));
        EXPECT_FALSE(g.onAppKey({"space", phase}));
        // The installed handler answers the platform the same way.
        EXPECT_TRUE(d.engine().key({"back", phase}));
        EXPECT_TRUE(d.engine().key({"b", phase}));
        EXPECT_FALSE(d.engine().key({"volumeUp", phase}));
        EXPECT_FALSE(d.engine().key({"volumeDown", phase}));
    }
    // Back is consumed on the splash but must have no effect there. After both keys the splash is
    // still the current scene, no quit overlay has opened and no exit was requested.
    d.key("back");
    d.key("b");
    d.advance(100);
    EXPECT_EQ(d.currentScene(), "splash");
    EXPECT_EQ(d.overlay(), "");
    EXPECT_FALSE(d.fakes.ui.exitRequested);
}

TEST(Splash, HandsOverToThePreloadedTitleAfterThreeSeconds) {
    Driver d;
    d.start();
    auto& sm = d.engine().scenes();
    engine::Scene* title = sm.get("title");
    ASSERT_NE(title, nullptr);
    // Keeps hold of the preloaded view itself, so that after the hand-over it can be compared with
    // the view then on screen.
    engine::Obj titleView = title->view;
    ASSERT_TRUE(testsupport::findNamed(titleView, "titleTxt"));
    auto studio = testsupport::findNamed(d.engine().sceneLayer(), "bramblo");
    ASSERT_TRUE(studio);
    EXPECT_EQ(studio->alpha, 1);

    // Taps anywhere on the splash, logos included, do nothing and do not hurry it.
    const double W = d.engine().contentW(), H = d.engine().contentH();
    // The five points are the middle of the screen, the centres of the two logos and two opposite
    // corners. Each tap must report that nothing took it. The 100 ms after each add up to 500 ms,
    // which must not bring the title any sooner.
    for (auto [x, y] : {std::pair{W / 2, H / 2}, {W / 2, H / 2 + H / 5 - 20}, {W / 2 - 10, H / 2 - H / 5 - 10},
                        {1.0, 1.0}, {W - 1, H - 1}}) {
        EXPECT_FALSE(d.engine().tap(x, y)) << x << "," << y;
        d.advance(100);
    }
    // The argument is the time left until 2950 ms, not a fixed wait, because the taps have already
    // used some. With the clock at 500, for instance, this advances 2450. The splash must still be
    // up just before its three seconds end.
    d.advance(2950 - d.now());
    EXPECT_EQ(d.currentScene(), "splash");
    EXPECT_EQ(titleView->parent(), nullptr);

    // By 3300 ms the three seconds and the 200 ms cross-fade are both over, with some room for the
    // step in which the splash first appeared. That is why the title is checked for full alpha and
    // the logo for none.
    d.advance(3300 - d.now());
    EXPECT_EQ(d.currentScene(), "title");
    // The same title that was preloaded, not a second one.
    EXPECT_EQ(sm.get("title")->view, titleView);
    // Having a parent is what tells a title on display from one merely built; before the hand-over
    // the same view had none.
    EXPECT_NE(titleView->parent(), nullptr);
    EXPECT_EQ(titleView->alpha, 1);
    EXPECT_EQ(studio->alpha, 0);
    EXPECT_EQ(d.overlay(), "");
}

// The logos sit at their places, whole, for three seconds; then they fade out in 200 ms while
// the title cross-fades in.
TEST(Splash, LogosInPlaceThenAFadeOf200Ms) {
    Driver d;
    d.start();
    const double W = d.engine().contentW(), H = d.engine().contentH();
    auto studio = testsupport::findNamed(d.engine().sceneLayer(), "bramblo");
    auto publisher = testsupport::findNamed(d.engine().sceneLayer(), "kestrane");
    ASSERT_TRUE(studio && publisher);
    // One logo and the look expected of it. Positions are worked out from the content size, so the
    // test holds for whatever screen the driver uses by default.
    struct Logo {
        engine::Obj o;
        const char* image;
        double w, h, x, y;
    };
    for (const Logo& l : {Logo{studio, "images/splash/bramblo.png", 200, 152, W / 2, H / 2 + H / 5 - 20},
                          Logo{publisher, "images/splash/kestrane.png", 280, 125, W / 2 - 10, H / 2 - H / 5 - 10}}) {
        EXPECT_EQ(l.o->image, l.image);
        EXPECT_EQ(l.o->width, l.w);
        EXPECT_EQ(l.o->height, l.h);
        EXPECT_EQ(l.o->x, l.x);
        EXPECT_EQ(l.o->y, l.y);
        // Both anchors in the middle mean that the x and y checked above are the logo's centre,
        // not a corner.
        EXPECT_EQ(l.o->anchorX, 0.5);
        EXPECT_EQ(l.o->anchorY, 0.5);
    }
    // The splash appears with the first step; its timers count from there.
    std::int64_t shown = -1;
    // Walks one millisecond at a time, so a dip in alpha at any step before the end is caught and
    // the moment the splash appears is found exactly. It stops 17 ms short of three seconds, which
    // leaves the start of the fade out of the check.
    for (; d.now() < 3000 - 17; d.advance(1)) {
        EXPECT_EQ(studio->alpha, 1);
        EXPECT_EQ(publisher->alpha, 1);
        // Kept once, the first time the splash is the current scene. The times below are measured
        // from this moment, not from zero.
        if (shown < 0 && d.currentScene() == "splash") shown = d.now();
    }
    ASSERT_GE(shown, 0);
    // Moves to 100 ms into the fade. With shown at 16, that is 3116 on the driver's clock.
    d.advance(3000 + shown + 100 - d.now());
    // The share of the 200 ms fade that has passed: 100 ms in, it is 0.5, so the logos should be
    // about half gone. The tolerance of 0.09 equals 18 ms of fading, since the last drawn step may
    // lie a little before the current time.
    const double part = static_cast<double>(d.now() - 3000 - shown) / 200;
    EXPECT_NEAR(studio->alpha, 1 - part, 0.09);
    // Compared exactly, with no tolerance: the two logos must fade in step.
    EXPECT_EQ(publisher->alpha, studio->alpha);
    // The title is already the current scene while the splash is still fading, so the scene's name
    // alone does not show that the change is over.
    EXPECT_EQ(d.currentScene(), "title");
    d.advance(3000 + shown + 200 - d.now());
    EXPECT_EQ(studio->alpha, 0);
    EXPECT_EQ(publisher->alpha, 0);
}

// The title built before the splash shows speaks the device's language on a first launch.
TEST(FirstLaunch, PreloadedTitleSpeaksTheDeviceLanguage) {
    struct Case {
        const char* locale;
        const char* best;
        const char* mode;
    };
    // The Spanish literal is in two pieces because a hex escape takes in as many hex digits as
    // follow it, and the C of CORD is one. Joined together, the escape would no longer end after
    // 89. The bytes C3 89 are the letter É in UTF-8.
    for (const Case c : {Case{"de", "REKORD", "MODUS"}, Case{"es", "R\xc3\x89" "CORD", "MODO"}, Case{"en", "BEST", "MODE"}}) {
        SCOPED_TRACE(c.locale);
        DriverOptions o;
        o.locale = c.locale;
        Driver d(o);
        d.start();
        // Fetched before the splash has gone, so the words checked are those of the title built
        // during start-up. The last check of the loop makes sure the same scene is still there
        // after the hand-over and was not replaced to correct its language.
        engine::Scene* title = d.engine().scenes().get("title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(testsupport::findNamed(title->view, "bestTxt")->text, c.best);
        EXPECT_EQ(testsupport::findNamed(title->view, "modeTxt")->text, c.mode);
        d.advance(3400);
        EXPECT_EQ(d.engine().scenes().get("title"), title);
    }
}

// blankScene passes on to a new gameplay scene 200 ms after it has appeared, and removes
// itself once it has hidden.
TEST(BlankScene, HandsOverToAFreshRunAfter200MsAndGoes) {
    Driver d;
    d.start();
    gameOf(d).myData.settings.loadTute = false;
    d.advance(3400);
    auto& sm = d.engine().scenes();
    sm.gotoScene("blankScene");
    ASSERT_EQ(d.currentScene(), "blankScene");
    // The moment blankScene became current; the limits below count from here.
    const std::int64_t shown = d.now();
    // At 183 ms the scene must still be waiting.
    d.advance(200 - 17);
    EXPECT_EQ(d.currentScene(), "blankScene");
    // Steps until gameplay is current, allowing 40 ms more, which reaches 223 ms. The next check
    // is tighter: the change must have come before 217 ms.
    ASSERT_TRUE(stepUntil(d, [&] { return d.currentScene() == "gameplay"; }, 40));
    EXPECT_LT(d.now(), shown + 200 + 17);
    // Gameplay is current while the old scene is still fading, so blankScene has to exist until
    // the transition ends. Its removal is checked after that.
    EXPECT_TRUE(sm.transitioning());
    EXPECT_NE(sm.get("blankScene"), nullptr) << "still fading out";
    ASSERT_TRUE(stepUntil(d, [&] { return !sm.transitioning(); }, 400));
    // The 200 ms wait and a transition of 300 ms follow one another, so the end cannot come before
    // 500 ms. An earlier end would mean that one of the two was cut short.
    EXPECT_GE(d.now(), shown + 200 + 300);
    EXPECT_EQ(sm.get("blankScene"), nullptr);
    // Entered again, it is built afresh and passes on again.
    sm.gotoScene("blankScene");
    // 600 ms is enough for the 500 ms that the wait and the transition take together.
    d.advance(600);
    EXPECT_EQ(d.currentScene(), "gameplay");
    EXPECT_EQ(sm.get("blankScene"), nullptr);
}

// The language is changed first and the scene entered afterwards; langInterScene then leads back
// to a title built with the new texts. The flag is set beforehand so that its clearing on the way
// can be seen.
TEST(LangInterScene, RebuildsTheTitleInTheNewLanguageAndRemovesItself) {
    Driver d;
    d.start();
    d.advance(3400);
    auto& g = gameOf(d);
    auto& sm = d.engine().scenes();
    ASSERT_EQ(d.currentScene(), "title");
    engine::Obj oldTitle = sm.get("title")->view;   // held, so a new title cannot reuse it

    g.myData.hasTriggeredBest = true;
    g.loc.changeLanguage(4);   // Deutsch
    sm.gotoScene("langInterScene", "crossFade", 200);
    // Long enough for the 200 ms cross-fade into langInterScene, its own hand-over and the fade
    // into the new title.
    d.advance(1200);

    EXPECT_FALSE(g.myData.hasTriggeredBest);
    EXPECT_EQ(d.currentScene(), "title");
    engine::Scene* title = sm.get("title");
    ASSERT_NE(title, nullptr);
    EXPECT_NE(title->view, oldTitle);
    // The handle still refers to the old view, but the view itself must have been removed, not
    // just hidden behind the new one.
    EXPECT_FALSE(oldTitle->alive());
    EXPECT_TRUE(testsupport::findNamed(title->view, "titleTxt"));
    EXPECT_EQ(sm.get("langInterScene"), nullptr);
    EXPECT_EQ(g.myData.language, "de");
    EXPECT_EQ(g.myData.langId, 4);
    EXPECT_EQ(g.myData.txt_sz_titleBest, 24);
    // The choice has to be in the saved file as well as in memory, otherwise the next launch would
    // not find it.
    EXPECT_EQ(savedRecord(d)["language"], "de");

    // Going through it again works the same way.
    g.myData.hasTriggeredBest = true;
    // This time the language is left as it is, so the scene has to do its work without a change to
    // react to, and after having removed itself once.
    sm.gotoScene("langInterScene", "crossFade", 200);
    d.advance(1200);
    EXPECT_FALSE(g.myData.hasTriggeredBest);
    EXPECT_EQ(d.currentScene(), "title");
    EXPECT_EQ(sm.get("langInterScene"), nullptr);
}

// ---------------------------------------------------------------- one game per data folder

namespace {
// Every file under a folder with its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
        // Folders have no bytes to read and are skipped, so the result covers files alone.
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // Keyed by the full path, so a file that was added, removed or renamed makes two snapshots
        // differ just as changed bytes do.
        out[e.path().string()] = ss.str();
    }
    return out;
}
}  // namespace

TEST(DataFolder, ASecondGameOnTheSameFolderStopsBeforeTouchingIt) {
    Driver first(onDevice("Linux Desktop", 405, 720));
    first.start();
    // Runs the first game on to its title, past the save made there, before the folder is
    // recorded. A save still to come would otherwise look like the second game's doing.
    first.advance(3400);
    const auto before = snapshot(first.fakes.files.root());

    // The second game gets fakes of its own, so its requests and analytics can be told from those
    // of the first.
    testsupport::FakeServices others;
    platform::FolderFiles sameRoot(first.fakes.files.root());
    platform::Services table = others.table();
    // The table keeps a pointer to sameRoot, so sameRoot has to outlive the runner. It is declared
    // earlier and is therefore destroyed later.
    table.files = &sameRoot;
    app::Options o;
    o.headless = true;
    app::Runner second(o, &table, false);
    // With the services handed in, the runner is built without complaint and the refusal comes
    // from startGame. In the next test the runner opens the folder itself and is refused while
    // being constructed.
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.startGame());
    EXPECT_EQ(app::code(second.exitCode()), 3);
    EXPECT_NE(second.error().find("in use"), std::string::npos) << second.error();
    // Compares paths and bytes of the whole folder, so even a rewritten settings file with other
    // contents would be noticed.
    EXPECT_EQ(snapshot(first.fakes.files.root()), before);
    EXPECT_TRUE(others.http.calls.empty());
    EXPECT_TRUE(others.analytics.key.empty() && others.analytics.events.empty());

    // The first goes on saving as before.
    gameOf(first).myData.settings.bestScore = 12;
    game::mydata::save(gameOf(first));
    EXPECT_EQ(savedRecord(first)["bestScore"], 12);
}

// A runner of its own on a folder another game holds (as a second benchmark beside the
// first): refused with the lock's line, and asking it to start is a plain no.
TEST(DataFolder, ARunnerOnAFolderHeldElsewhereIsRefusedWithTheLocksLine) {
    testsupport::TempFiles scratch;
    const std::string root = scratch.root() + "/held";
    platform::FolderFiles holder(root);
    std::string why;
    // Has to succeed, or the refusal below would not be caused by this lock. The holder stays in
    // scope to the end of the test and keeps the claim for as long as the second runner exists.
    ASSERT_EQ(holder.claimRoot(why), platform::RootClaim::Ready) << why;
    app::Options o;
    o.headless = true;
    o.runFor = 1000;
    o.dataDir = root;
    app::Runner second(o);
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(app::code(second.exitCode()), 3);
    EXPECT_NE(second.error().find("in use by another copy"), std::string::npos) << second.error();
    // Asking a refused runner to start returns false and leaves exit code 3 standing.
    EXPECT_FALSE(second.startGame());
    EXPECT_EQ(app::code(second.exitCode()), 3);
}

// ---------------------------------------------------------------- the start in steps

// The browser runs the start one step a frame. Started in steps, a runner does nothing until
// asked; the data folder is touched only once the fonts and texts are known good, the window
// comes after it; the last step leaves the game on its splash, as a start at once does.
TEST(StartInSteps, OneStepAtATimeTheDataFolderAfterTheFontsAndTheWindowAfterIt) {
    testsupport::TempFiles scratch;
    // A folder inside the scratch folder that does not exist yet, so the moment it appears shows
    // which step created it.
    const std::string root = scratch.root() + "/steps";
    app::Options o;
    o.headless = true;
    o.runFor = 1000;
    o.seed = 3;
    o.dataDir = root;
    app::Runner r(o, nullptr, true, app::Runner::Start::InSteps);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(std::filesystem::exists(root)) << "nothing is done before the first step";

    std::vector<std::string> names;
    std::size_t folderMadeAt = 0;
    // nextStep names the step about to run, startStep runs it and tells whether more follow. The
    // guard of 100 keeps a start that does not end from hanging the test.
    for (int guard = 0; guard < 100 && !r.nextStep().empty(); ++guard) {
        names.emplace_back(r.nextStep());
        const bool more = r.startStep();
        // Records the number of the step after which the folder first exists, counting from 1
        // because the name has already been added. Zero means that it has not appeared yet.
        if (!folderMadeAt && std::filesystem::exists(root)) folderMadeAt = names.size();
        if (!more) break;
    }
    EXPECT_TRUE(r.nextStep().empty());
    ASSERT_TRUE(r.started()) << r.error();
    EXPECT_TRUE(r.ok());
    // Gives a step's position counted from 1, to match folderMadeAt. A name that is not in the
    // list gives one more than its length, which is how the loop below notices a missing step.
    auto at = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin()) + 1;
    };
    for (const char* name : {"fonts", "data folder", "window", "record", "sounds"})
        EXPECT_LE(at(name), names.size()) << "no step " << name;
    EXPECT_LT(at("fonts"), at("data folder"));
    EXPECT_EQ(folderMadeAt, at("data folder")) << "the data folder is made by its own step";
    EXPECT_LT(at("data folder"), at("window"));
    EXPECT_LT(at("record"), names.size()) << "the record is read before the last step";
    EXPECT_EQ(r.engine().scenes().currentName(), "splash");
    EXPECT_FALSE(r.startStep()) << "a start that is over has no step left";
}

// A step that fails ends the start there: no later step runs, and the reason stays.
TEST(StartInSteps, AFolderHeldElsewhereEndsTheStartAtItsStep) {
    testsupport::TempFiles scratch;
    const std::string root = scratch.root() + "/held";
    platform::FolderFiles holder(root);
    std::string why;
    ASSERT_EQ(holder.claimRoot(why), platform::RootClaim::Ready) << why;
    app::Options o;
    o.headless = true;
    o.runFor = 1000;
    o.dataDir = root;
    app::Runner r(o, nullptr, true, app::Runner::Start::InSteps);
    std::string failedAt;
    for (int guard = 0; guard < 100; ++guard) {
        // Copied before the step runs, because startStep moves on and nextStep then gives another
        // name, or an empty one after a failure.
        const std::string name(r.nextStep());
        // False comes back both when a step fails and when the last one is done. So the name is
        // kept here, and started, ok and the exit code are checked below to tell the two apart.
        if (!r.startStep()) {
            failedAt = name;
            break;
        }
    }
    EXPECT_EQ(failedAt, "data folder");
    EXPECT_TRUE(r.nextStep().empty());
    EXPECT_FALSE(r.started());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(app::code(r.exitCode()), 3);
    EXPECT_NE(r.error().find("in use by another copy"), std::string::npos) << r.error();
    EXPECT_FALSE(r.startGame());
}

// ---------------------------------------------------------------- damaged assets

namespace {
// The game's assets with one data file replaced: links to everything else.
struct PatchedAssets {
    std::filesystem::path dir;
    // Builds an asset folder under root that reads like the shipped one. The data folder is a real
    // directory whose files are linked one by one, since a link to the whole folder would leave no
    // room to swap a single file.
    PatchedAssets(const std::string& root, const std::string& dataFile, const std::string& content) {
        namespace fs = std::filesystem;
        const fs::path real = platform::findAssetDir();
        dir = fs::path(root) / "assets";
        fs::create_directories(dir / "data");
        for (auto& e : fs::directory_iterator(real))
            if (e.path().filename() != "data") fs::create_directory_symlink(e.path(), dir / e.path().filename());
        for (auto& e : fs::directory_iterator(real / "data"))
            if (e.path().filename() != dataFile) fs::create_symlink(e.path(), dir / "data" / e.path().filename());
        // The replaced file was left out of the links above on purpose: writing through a link
        // would overwrite the shipped file. The stream is a temporary that closes at the end of
        // the statement, so the content is on disk before a start reads it.
        std::ofstream(dir / "data" / dataFile) << content;
    }
};
}  // namespace

TEST(DamagedAssets, DeepBuildConfigurationIsNamedOnceAndTheGameStarts) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    Driver d(onDevice("Linux Desktop", 405, 720));
    PatchedAssets assets(d.fakes.files.root(), "build.json", deep);
    d.fakes.assetDir = assets.dir.string();
    // Capturing starts just before the start and ends right after it, so the text holds what
    // start-up printed and nothing of the later steps.
    testing::internal::CaptureStderr();
    d.start();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("build configuration"), std::string::npos) << err;
    EXPECT_NE(err.find("nested too deep"), std::string::npos) << err;
    // One newline means one line of output: the damaged file is reported once, not again for each
    // value read from it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(gameOf(d).myData.config.qlAppStoreId.empty());
    EXPECT_EQ(installReports(d), 0) << "no promotion service without the configuration";
    d.advance(3400);
    EXPECT_EQ(d.currentScene(), "title");
}

// Members of the wrong type in the shipped documents: each read checks its type, so the
// game starts and a text falls back to its key, a value to none.
TEST(DamagedAssets, WrongTypedMembersOfTheShippedDocumentsStartTheGame) {
    // Ninety levels are deep for a member but, unlike the 100000 used elsewhere, still parse. The
    // loop wraps the text from the inside out: "1" becomes {"d": 1}, then {"d": {"d": 1}}, and so
    // on.
    std::string deepObject = "1";
    for (int i = 0; i < 90; ++i) deepObject = "{\"d\": " + deepObject + "}";
    const std::string deepArray = std::string(90, '[') + std::string(90, ']');
    json catalogue = json::parse(testsupport::readFile(platform::findAssetDir() + "/data/translations.json"));
    json build = json::parse(testsupport::readFile(platform::findAssetDir() + "/data/build.json"));
    struct Case {
        const char* file;
        std::string content;
    };
    // Five bad values, each put in four places, make twenty cases: whole catalogue entries, just
    // their English text, single members of the build file, and the nested gameNetwork tables.
    std::vector<Case> cases;
    for (const std::string& bad : {std::string("null"), std::string("5"), std::string("\"x\""), deepObject, deepArray}) {
        json c = catalogue;
        for (const char* key : {"Vantro", "Play", "Free Continue?", "Yes", "No"}) c[key] = json::parse(bad);
        cases.push_back({"translations.json", c.dump()});
        json en = catalogue;
        for (const char* key : {"Play", "Best", "score"}) en[key]["en"] = json::parse(bad);
        cases.push_back({"translations.json", en.dump()});
        json b = build;
        for (const char* key : {"settingsDocumentURL", "shareLink", "publisherHandle", "gameNetwork", "appStoreHost"})
            b[key] = json::parse(bad);
        cases.push_back({"build.json", b.dump()});
        json gn = build;
        gn["gameNetwork"]["android"]["playsGcCodes"] = json::parse(bad);
        // A list in which a bad value stands beside a plain number and a null, so the entries have
        // to be checked one by one and not just the list as a whole.
        gn["gameNetwork"]["android"]["pointsGcCodes"] = json::array({json::parse(bad), 7, nullptr});
        gn["gameNetwork"]["ios"] = json::parse(bad);
        cases.push_back({"build.json", gn.dump()});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.content.substr(0, 60));
        Driver d(onDevice("Linux Desktop", 405, 720));
        // Placed beside the driver's data folder and not inside it, so the game's own files stay
        // apart from the assets.
        PatchedAssets assets(d.fakes.files.root() + "-assets", c.file, c.content);
        d.fakes.assetDir = assets.dir.string();
        ASSERT_NO_THROW(d.start());
        if (std::string(c.file) == "translations.json") {
            // The lookup has to return some text even when the entry for Play is null, a number or
            // a deep list.
            EXPECT_FALSE(gameOf(d).loc.text("Play").empty());
        }
        d.advance(3400);
        EXPECT_EQ(d.currentScene(), "title");
        // A played run earns and sends achievements through whatever the tables hold.
        gameOf(d).myData.settings.totalGames = 5;
        // Called directly in place of playing five runs; the total was set by hand just above.
        // This is where the damaged gameNetwork tables get read.
        game::playsCheck(gameOf(d));
        game::checkAchievements(gameOf(d));
        d.advance(100);
        // Removes the "-assets" folder that holds dir, not just dir. The linked entries are
        // removed as links, so the shipped files they point to remain.
        std::filesystem::remove_all(assets.dir.parent_path());
    }
}

// Without its texts there is no game: the start fails with one line naming the catalogue,
// before the data folder is touched.
TEST(DamagedAssets, AnUnreadableCatalogueStopsTheStartNamingIt) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const char* file : {"translations.json", "translations_v2.json"}) {
        // Three ways of being unreadable: nested too deep, cut off in the middle, and valid JSON
        // that is a list where an object is needed.
        for (const std::string& content : {deep, std::string("{\"Play\": "), std::string("[1, 2]")}) {
            SCOPED_TRACE(std::string(file) + " " + content.substr(0, 12));
            Driver d(onDevice("Linux Desktop", 405, 720));
            PatchedAssets assets(d.fakes.files.root() + "-assets", file, content);
            d.fakes.assetDir = assets.dir.string();
            // Stays empty if the start does not throw, and the prefix check below then fails, so a
            // start that wrongly succeeds is caught too.
            std::string error;
            try {
                d.start();
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            // Searching backwards from position 0 can match at the very beginning only, so a
            // result of 0 means that the message starts with this text, including the full path of
            // the damaged file.
            EXPECT_EQ(error.rfind("text catalogue " + (assets.dir / "data" / file).string() + " is ", 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            // The start stopped before a record was made, so the documents folder holds no
            // settings file.
            EXPECT_FALSE(d.fakes.files.exists(Folder::Documents, "settings.json"));
            std::filesystem::remove_all(assets.dir.parent_path());
        }
    }
}
