// The pause overlay and the two quit confirmations, shown over a stand-in scene that records
// what they report back.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/scenes/scenes.h"
#include "GameTestUtil.h"
#include "support/Driver.h"

namespace {

using testsupport::Driver;
using testsupport::findNamed;

struct Report {
    std::string what;   // "quitAction" or "resumeGame"
    bool confirmed = false;
    std::int64_t at = 0;
};

// Stands in for the title and the gameplay scene: records the overlays' reports and every key
// that the overlay above let through.
class Opener : public game::GameScene, public game::QuitParent, public game::PauseParent {
public:
    Opener(game::Game& g, std::vector<Report>& reports, std::vector<std::string>& keys)
        : GameScene(g), reports_(reports), keys_(keys) {}
    void create() override {
        scope.onKey([this](const engine::KeyEvent& ev) {
            keys_.push_back(ev.name + ":" + ev.phase);
            return true;
        });
    }
    void quitAction(bool confirmed) override { reports_.push_back({"quitAction", confirmed, engine.now()}); }
    void resumeGame() override { reports_.push_back({"resumeGame", false, engine.now()}); }

private:
    std::vector<Report>& reports_;
    std::vector<std::string>& keys_;
};

class OverlayTest : public ::testing::Test {
protected:
    void startWith(testsupport::DriverOptions o = {}) {
        d = std::make_unique<Driver>(std::move(o));
        d->start();
        d->advance(3400);   // past the splash, onto the title
        auto& sm = d->engine().scenes();
        sm.define("opener", [this](engine::Engine&) {
            return std::make_unique<Opener>(d->runner().game(), reports, keys);
        });
        sm.gotoScene("opener");
        ASSERT_EQ(d->currentScene(), "opener");
        W = d->engine().contentW();
        H = d->engine().contentH();
    }
    void SetUp() override { startWith(); }

    // Opens a confirmation the way the title and the run do, and waits until it has slid in.
    void openQuit(const std::string& name) {
        d->engine().scenes().showOverlay(name, true, "fromLeft", 500);
        d->advance(500);
        ASSERT_EQ(d->overlay(), name);
        ASSERT_FALSE(d->engine().scenes().transitioning());
    }
    engine::Obj named(const std::string& n) { return findNamed(d->engine().overlayLayer(), n); }
    int buttonSounds() {
        return gametest::soundsPlayed(*d, "buttonSound");
    }
    bool keyDown(const std::string& name) { return d->engine().key({name, "down"}); }
    // Yes, No, beside the panel, on the panel beside the buttons.
    void tapYes() { d->tap(W / 2 + 60, H / 2 + 25); }
    void tapNo() { d->tap(W / 2 - 60, H / 2 + 25); }
    void tapBackdrop() { d->tap(W / 2, H / 2 - 120); }
    void tapPanel() { d->tap(20, H / 2 + 25); }

    std::unique_ptr<Driver> d;
    std::vector<Report> reports;
    std::vector<std::string> keys;
    double W = 0, H = 0;
};

// ---------------------------------------------------------------- pause

TEST_F(OverlayTest, PauseCountsDownThreeTwoOneAndResumesAfterItsFixedTime) {
    // Every distinct number the countdown shows, in order.
    std::vector<std::string> shown;
    d->engine().onFrame([&] {
        auto t = named("countdownTxt");
        if (t && t->effectivelyVisible() && (shown.empty() || shown.back() != t->text)) shown.push_back(t->text);
    });
    const std::int64_t t0 = d->now();
    d->engine().scenes().showOverlay("pauseOverlay");
    ASSERT_EQ(d->overlay(), "pauseOverlay");

    struct Sample {
        std::int64_t at;   // ms after the overlay appeared
        bool paused;       // "PAUSED" shown
        const char* number;
    };
    const Sample samples[] = {{0, true, nullptr},     {700, true, nullptr}, {780, false, "3"},
                              {1730, false, "3"},     {1780, false, "2"},   {2730, false, "2"},
                              {2780, false, "1"},     {3730, false, "1"}};
    for (const Sample& s : samples) {
        d->advance(t0 + s.at - d->now());
        SCOPED_TRACE(s.at);
        auto paused = named("pausedTxt"), countdown = named("countdownTxt");
        ASSERT_TRUE(paused && countdown);
        EXPECT_EQ(paused->visible, s.paused);
        EXPECT_EQ(paused->text, "PAUSED");
        EXPECT_EQ(countdown->visible, s.number != nullptr);
        if (s.number) {
            EXPECT_EQ(countdown->text, s.number);
        }
        EXPECT_TRUE(reports.empty());
    }
    d->advance(t0 + 3930 - d->now());
    EXPECT_TRUE(reports.empty()) << "resumed before the fade ended";
    d->advance(100);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].what, "resumeGame");
    // The fade starts at the first step after the 3000 ms timer.
    EXPECT_GE(reports[0].at, t0 + 750 + 3000 + 200);
    EXPECT_LT(reports[0].at, t0 + 750 + 3000 + 200 + 17);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
}

TEST_F(OverlayTest, PauseIgnoresThePlayer) {
    const std::int64_t t0 = d->now();
    d->engine().scenes().showOverlay("pauseOverlay");
    for (int i = 0; i < 8; ++i) {
        d->advance(500);
        d->tap(W / 2, H / 2);
        d->key("back");
    }
    d->advance(t0 + 4100 - d->now());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_GE(reports[0].at, t0 + 3950);
    EXPECT_LT(reports[0].at, t0 + 3950 + 17);
    // The title's own start sound may fall in this time; no button sound may.
    EXPECT_EQ(buttonSounds(), 0);
}

// ---------------------------------------------------------------- confirmations

TEST_F(OverlayTest, ConfirmationAnswers) {
    struct Case {
        const char* input;
        bool confirmed;
        int sounds;
        std::int64_t delay;   // from the input to the start of hiding
    };
    const Case cases[] = {
        {"yes", true, 1, 0},
        {"no", false, 1, 0},
        {"backdrop", false, 1, 70},
        {"back", false, 0, 0},
        {"b", false, 0, 0},
    };
    for (const char* overlay : {"quit", "quitGameplay"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(overlay) + " / " + c.input);
            reports.clear();
            keys.clear();
            const int soundsBefore = buttonSounds();
            openQuit(overlay);
            const std::int64_t t = d->now();
            const std::string in = c.input;
            if (in == "yes") tapYes();
            if (in == "no") tapNo();
            if (in == "backdrop") tapBackdrop();
            if (in == "back" || in == "b") {
                EXPECT_TRUE(keyDown(in));
            }
            EXPECT_TRUE(keys.empty()) << "the key reached the scene below";
            EXPECT_EQ(buttonSounds() - soundsBefore, c.sounds);
            if (c.delay > 0) {
                d->advance(c.delay - 20);
                EXPECT_TRUE(reports.empty()) << "hid before the delay";
            }
            d->advance(c.delay + 20 - (d->now() - t));
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].what, "quitAction");
            EXPECT_EQ(reports[0].confirmed, c.confirmed);
            // Reported when hiding starts, not when the fade has ended.
            EXPECT_GE(reports[0].at, t + c.delay);
            EXPECT_LT(reports[0].at, t + c.delay + 17);
            EXPECT_EQ(d->overlay(), overlay) << "still fading";
            d->advance(250);
            EXPECT_EQ(d->overlay(), "");
            EXPECT_EQ(reports.size(), 1u);
            EXPECT_EQ(buttonSounds() - soundsBefore, c.sounds);
        }
    }
}

TEST_F(OverlayTest, ConfirmationPanelTapsAndOtherKeysAnswerNothing) {
    openQuit("quit");
    tapPanel();
    d->tap(W / 2, H / 2 - 35);   // on the question
    d->tap(W / 2, H / 2 + 60);   // between and below the buttons, still on the panel
    keyDown("space");   // not the overlay's: it goes on to the scene below
    EXPECT_TRUE(d->engine().key({"back", "up"})) << "a lone key-up is consumed";
    d->advance(1000);
    EXPECT_EQ(d->overlay(), "quit");
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(buttonSounds(), 0);
    EXPECT_EQ(keys, (std::vector<std::string>{"space:down"}));
    // Still answering afterwards.
    tapYes();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].confirmed);
}

TEST_F(OverlayTest, NothingAnswersOnceTheConfirmationIsClosing) {
    struct Case {
        const char* first;
        bool confirmed;
    };
    for (const Case& c : {Case{"yes", true}, Case{"no", false}, Case{"backdrop", false}, Case{"back", false}}) {
        SCOPED_TRACE(c.first);
        reports.clear();
        keys.clear();
        openQuit("quitGameplay");
        const int soundsBefore = buttonSounds();
        const std::string first = c.first;
        if (first == "yes") tapYes();
        if (first == "no") tapNo();
        if (first == "backdrop") tapBackdrop();
        if (first == "back") keyDown("back");
        // Everything again, also inside the 70 ms before a backdrop tap starts the fade.
        for (int i = 0; i < 3; ++i) {
            tapYes();
            tapNo();
            tapBackdrop();
            keyDown("b");
            d->advance(30);
        }
        d->advance(300);
        EXPECT_EQ(d->overlay(), "");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].confirmed, c.confirmed);
        EXPECT_EQ(buttonSounds() - soundsBefore, first == "back" ? 0 : 1);
        // The later keys found no overlay handler and went on to the scene below.
        EXPECT_EQ(keys.size(), 3u);
    }
}

TEST_F(OverlayTest, ConfirmationDoesNothingUntilItHasSlidIn) {
    d->engine().scenes().showOverlay("quit", true, "fromLeft", 500);
    d->advance(300);
    auto backdrop = named("quitBackdrop");
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->alpha, 0);
    keyDown("back");
    d->tap(W / 2, H / 2 - 120);
    d->advance(150);
    EXPECT_EQ(d->overlay(), "quit");
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(keys, (std::vector<std::string>{"back:down"}));
    // Appeared: the backdrop darkens over 200 ms.
    d->advance(100);
    EXPECT_GT(backdrop->alpha, 0);
    EXPECT_LT(backdrop->alpha, 0.7);
    d->advance(150);
    EXPECT_DOUBLE_EQ(backdrop->alpha, 0.7);
}

TEST_F(OverlayTest, EveryOpeningStartsNotConfirmed) {
    openQuit("quit");
    tapYes();
    d->advance(300);
    openQuit("quit");
    keyDown("back");
    d->advance(300);
    openQuit("quitGameplay");
    tapYes();
    d->advance(300);
    openQuit("quitGameplay");
    tapBackdrop();
    d->advance(300);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_TRUE(reports[0].confirmed);
    EXPECT_FALSE(reports[1].confirmed);
    EXPECT_TRUE(reports[2].confirmed);
    EXPECT_FALSE(reports[3].confirmed);
}

TEST_F(OverlayTest, QuitOnAppleLeavesTheBackKeyAlone) {
    startWith({.model = "iPhone10,1"});
    openQuit("quit");
    EXPECT_TRUE(keyDown("back"));   // the scene below took it
    d->advance(300);
    EXPECT_EQ(d->overlay(), "quit");
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(keys, (std::vector<std::string>{"back:down"}));
}

// ---------------------------------------------------------------- look

// The catalogue's longest texts must stay inside their button and the panel in every language.
TEST_F(OverlayTest, ConfirmationTextsFitInEveryLanguage) {
    for (const char* lang : {"en", "fr", "de", "it", "es", "nl", "tr", "pt-br", "ru", "ja", "zh-hans", "ko"}) {
        testsupport::DriverOptions o;
        o.locale = lang;
        startWith(o);
        ASSERT_EQ(d->runner().game().myData.language, lang);
        for (const char* overlay : {"quit", "quitGameplay"}) {
            SCOPED_TRACE(std::string(lang) + " / " + overlay);
            openQuit(overlay);
            auto question = named("quitQuestion"), panel = named("quitPanel");
            ASSERT_TRUE(question && panel);
            EXPECT_GT(question->width, 0);
            EXPECT_LE(question->width, panel->width - 10) << question->text;
            for (const char* bu : {"yesBu", "noBu"}) {
                auto button = named(bu), label = named(std::string(bu) + "Txt");
                ASSERT_TRUE(button && label);
                EXPECT_LE(label->width, button->width - 6) << label->text;
                EXPECT_LE(label->height, button->height) << label->text;
            }
            keyDown("back");
            d->advance(300);
        }
    }
}

}  // namespace
