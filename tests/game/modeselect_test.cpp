// Mode select over the title, driven in virtual time: its layout in every language, a pick
// with its feedback and the tutorial rule, and the two ways of closing it with nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameTestUtil.h"
#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/scenes/gameplay.h"
#include "support/Driver.h"

namespace {

using gametest::Driver;
using gametest::DriverOptions;
using testsupport::findNamed;

constexpr engine::Color kPanelGrey{60 / 255.0, 60 / 255.0, 60 / 255.0};
constexpr double kDim = 73 / 255.0;
// Row and label colours by mode: cyan, green, red rows with their dark tints as labels.
constexpr engine::Color kRowColour[3] = {{0, 1, 1}, {0, 1, 0}, {1, 0, 0}};
constexpr engine::Color kLabelColour[3] = {{0, kDim, kDim}, {0, kDim, 0}, {kDim, 0, 0}};
// The title's squares after a pick: the sixth pair of the picked mode's title set (magenta/cyan,
// yellow/green, magenta/red); the top row shows its second colour, the bottom row its first.
constexpr engine::Color kTopAfterPick[3] = {{0, 1, 1}, {0, 1, 0}, {1, 0, 0}};
constexpr engine::Color kBottomAfterPick[3] = {{1, 0, 1}, {1, 1, 0}, {1, 0, 1}};

struct LanguageLabels {
    const char* locale;
    double size;          // rows 1 and 2 (and 3 outside Russian)
    double thirdSize;
    std::vector<std::string> texts;
};

class ModeSelectTest : public ::testing::Test {
protected:
    // A started game on its title; `prepare` adjusts the record first.
    void begin(const std::string& locale = "en", const std::function<void(game::Settings&)>& prepare = {}) {
        DriverOptions o;
        o.locale = locale;
        d = std::make_unique<Driver>(o);
        d->start();
        if (prepare) prepare(rec());
        d->advance(3400);
        ASSERT_EQ(d->currentScene(), "title");
        W = d->engine().contentW();
        H = d->engine().contentH();
    }
    // Taps the title's Mode button and waits until the overlay is up and takes taps.
    void open() {
        auto bu = titleObj("modeBu");
        ASSERT_TRUE(bu);
        d->tap(bu->x, bu->y);
        ASSERT_TRUE(gametest::stepUntil(*d, [&] { return d->overlay() == "modeSelect"; }, 400));
        d->advance(20);
        ASSERT_FALSE(d->engine().scenes().transitioning());
        ASSERT_EQ(d->engine().focus(), nullptr) << "the overlay releases the mode button's lock";
    }
    game::Settings& rec() { return gametest::gameOf(*d).myData.settings; }
    engine::Obj titleObj(const std::string& n) { return findNamed(d->engine().sceneLayer(), n); }
    engine::Obj named(const std::string& n) { return findNamed(d->engine().overlayLayer(), n); }
    engine::Obj row(int i) { return named("modeRow" + std::to_string(i)); }
    engine::Obj label(int i) { return named("modeLabel" + std::to_string(i)); }
    engine::Obj tick(int i) {
        static const char* kTicks[3] = {"tickBlue", "tickGreen", "tickRed"};
        return named(kTicks[i - 1]);
    }
    // The grey tick of row i: the images of that name in row order.
    engine::Obj greyTick(int i) {
        for (auto& o : d->engine().scenes().overlay()->view->children)
            if (o->name == "tickGrey" && o->y == row(i)->y) return o;
        return nullptr;
    }
    // Which ticks show, as "c1" (coloured, row 1) or "g3" (grey, row 3).
    std::vector<std::string> ticksShown() {
        std::vector<std::string> out;
        for (int i = 1; i <= 3; ++i) {
            if (tick(i)->visible) out.push_back("c" + std::to_string(i));
            if (greyTick(i)->visible) out.push_back("g" + std::to_string(i));
        }
        return out;
    }
    void tapRow(int i) { d->tap(W / 2, row(i)->y); }
    int buttonSounds() { return gametest::soundsPlayed(*d, "buttonSound"); }
    std::vector<engine::Color> squares(const char* row) {
        std::vector<engine::Color> out;
        for (int i = 1; i <= 16; ++i) out.push_back(titleObj(row + std::to_string(i))->fill);
        return out;
    }
    std::vector<engine::Color> topSquares() { return squares("topSquare"); }

    std::unique_ptr<Driver> d;
    double W = 0, H = 0;
};

TEST_F(ModeSelectTest, PanelRowsLabelsAndTicksInEveryLanguage) {
    const LanguageLabels languages[] = {
        {"en", 24, 24, {"NORMAL", "REVERSE", "HARDCORE"}},
        {"fr", 24, 24, {}},
        {"de", 24, 24, {"NORMAL", "KOPFÜBER", "HARDCORE"}},
        {"it", 24, 24, {}},
        {"es", 24, 24, {}},
        {"nl", 24, 24, {}},
        {"tr", 24, 24, {"NORMAL", "TERS", "ZORLU"}},
        {"pt-BR", 24, 24, {}},   // not a code the game knows: English
        {"ru", 18, 14, {"ОБЫЧНЫЙ", "ОБРАТНЫЙ", "ХАРДКОР"}},
        {"ja", 24, 24, {"ノーマル", "リバース", "ハードコア"}},
        {"zh-Hans", 24, 24, {}},
        {"ko", 24, 24, {}},
    };
    for (const LanguageLabels& lang : languages) {
        SCOPED_TRACE(lang.locale);
        ASSERT_NO_FATAL_FAILURE(begin(lang.locale, [](game::Settings& s) { s.mode = 2; }));
        ASSERT_NO_FATAL_FAILURE(open());
        auto backdrop = named("modeBackdrop"), panel = named("modePanel");
        EXPECT_EQ(backdrop->width, W);
        EXPECT_EQ(backdrop->height, H);
        EXPECT_EQ(backdrop->alpha, 0.7);
        EXPECT_EQ(panel->width, W - 60);
        EXPECT_EQ(panel->height, 200);
        EXPECT_EQ(panel->x, W / 2);
        EXPECT_EQ(panel->y, H / 2);
        EXPECT_EQ(panel->fill, kPanelGrey);
        const double rowW = (W - 60) / 1.2;
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE(i);
            const std::size_t k = static_cast<std::size_t>(i - 1);
            auto r = row(i), l = label(i);
            EXPECT_EQ(r->width, rowW);
            EXPECT_EQ(r->height, 44);
            EXPECT_EQ(r->x, W / 2);
            EXPECT_EQ(r->y, H / 2 - 100 + 42 + 57 * (i - 1));
            EXPECT_EQ(r->fill, kRowColour[k]);
            if (!lang.texts.empty()) {
                EXPECT_EQ(l->text, lang.texts[k]);
            }
            EXPECT_FALSE(l->text.empty());
            EXPECT_EQ(l->fontSize, i == 3 ? lang.thirdSize : lang.size);
            EXPECT_EQ(l->fill, kLabelColour[k]);
            EXPECT_EQ(l->x - l->anchorX * l->width, W / 2 - 45);
            EXPECT_EQ(l->y, r->y);
            EXPECT_LE(l->x - l->anchorX * l->width + l->width, W / 2 + rowW / 2 - 4) << l->text << " fits its row";
            for (auto& t : {tick(i), greyTick(i)}) {
                ASSERT_TRUE(t);
                EXPECT_EQ(t->x, W / 2 - rowW / 2 + 28);
                EXPECT_EQ(t->y, r->y);
                EXPECT_EQ(t->width, 38);
                EXPECT_EQ(t->height, 38);
            }
            static const char* kImages[3] = {"tickBlue", "tickGreen", "tickRed"};
            EXPECT_EQ(tick(i)->image, std::string("images/modeselect/") + kImages[k] + ".png");
            EXPECT_EQ(greyTick(i)->image, "images/modeselect/tickGrey.png");
        }
        EXPECT_EQ(ticksShown(), (std::vector<std::string>{"c2"})) << "only the current mode is ticked";
    }
}

TEST_F(ModeSelectTest, PickStoresTheModeAndStartsARunThatIsTaughtWhenTheModeIsNew) {
    struct Case {
        const char* name;
        bool loadTute;
        int normalGames, reverseGames, pick;
        bool tutorial;
    };
    const Case cases[] = {
        {"fresh record, normal", true, 0, 0, 1, true},
        {"fresh record, reverse", true, 0, 0, 2, true},
        {"fresh record, hardcore", true, 0, 0, 3, true},
        {"reverse never played", false, 4, 0, 2, true},
        {"normal never played", false, 0, 3, 1, true},
        {"normal played before", false, 4, 3, 1, false},
        {"reverse played before", false, 4, 3, 2, false},
        {"hardcore before any run", false, 0, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(begin("en", [&](game::Settings& s) {
            s.loadTute = c.loadTute;
            s.normalGames = c.normalGames;
            s.reverseGames = c.reverseGames;
            s.totalGames = c.normalGames + c.reverseGames;
        }));
        ASSERT_NO_FATAL_FAILURE(open());
        d->fakes.analytics.events.clear();
        const int sounds = buttonSounds();
        const std::int64_t T = d->now();
        tapRow(c.pick);
        // Feedback: the row flashes white with a grey tick, then takes its colours and its tick.
        EXPECT_EQ(row(c.pick)->fill, (engine::Color{1, 1, 1}));
        EXPECT_EQ(label(c.pick)->fill, kPanelGrey);
        EXPECT_EQ(ticksShown(), (std::vector<std::string>{"g" + std::to_string(c.pick)}));
        EXPECT_EQ(rec().mode, c.pick);
        EXPECT_EQ(rec().loadTute, c.tutorial);
        EXPECT_EQ(buttonSounds(), sounds + 1);
        // The title's squares take the new mode's sixth pair at once.
        const auto k = static_cast<std::size_t>(c.pick - 1);
        for (auto& f : topSquares()) EXPECT_EQ(f, kTopAfterPick[k]);
        for (auto& f : squares("bottomSquare")) EXPECT_EQ(f, kBottomAfterPick[k]);
        tapRow(c.pick % 3 + 1);   // a second pick is not taken
        d->key("back");
        gametest::stepUpTo(*d, T + 149);
        EXPECT_EQ(row(c.pick)->fill, (engine::Color{1, 1, 1})) << "white for 150 ms";
        while (d->now() < T + 160) d->advance(1);
        EXPECT_EQ(row(c.pick)->fill, kRowColour[k]);
        EXPECT_EQ(label(c.pick)->fill, kLabelColour[k]);
        EXPECT_EQ(ticksShown(), (std::vector<std::string>{"c" + std::to_string(c.pick)}));
        EXPECT_EQ(rec().mode, c.pick);
        // The overlay fades from 400 ms; once it has gone the title starts the run.
        while (d->now() < T + 380) d->advance(1);
        EXPECT_FALSE(d->engine().scenes().transitioning());
        for (auto& f : topSquares()) EXPECT_EQ(f, kTopAfterPick[k]) << "the title's wave does not start again";
        ASSERT_TRUE(gametest::stepUntil(*d, [&] { return d->currentScene() == "gameplay"; }, 400));
        EXPECT_GE(d->now(), T + 400 + 200 + 50);
        auto* g = dynamic_cast<game::Gameplay*>(d->engine().scenes().current());
        ASSERT_TRUE(g);
        EXPECT_EQ(g->mode(), c.pick);
        EXPECT_EQ(g->inTutorial(), c.tutorial);
        const char* modeEvent[3] = {"QL_play_normal", "QL_play_reverse", "QL_play_hardcore"};
        std::vector<std::string> want;
        if (c.tutorial) want.push_back("QL_play_tute");
        want.push_back(modeEvent[c.pick - 1]);
        EXPECT_EQ(d->fakes.analytics.events, want);
        EXPECT_EQ(buttonSounds(), sounds + 1) << "a run started from here plays no button sound";
        d->advance(400);
        EXPECT_EQ(d->engine().focus(), nullptr);
        // The gameplay scene saves the choice when it shows.
        auto saved = gametest::savedRecord(*d);
        EXPECT_EQ(saved["mode"], c.pick);
        EXPECT_EQ(saved["loadTute"], c.tutorial);
    }
}

TEST_F(ModeSelectTest, ClosingWithoutAPickChangesNothing) {
    struct Case {
        const char* name;
        std::function<void()> close;
        int sounds;
    };
    const Case cases[] = {
        {"tap beside the panel", [this] { d->tap(10, H / 2); }, 1},
        {"tap above the panel", [this] { d->tap(W / 2, H / 2 - 101); }, 1},
        {"back key", [this] { d->key("back"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(begin("en", [](game::Settings& s) {
            s.mode = 2;
            s.loadTute = false;
        }));
        // Two quick taps on the Mode button open one overlay.
        auto bu = titleObj("modeBu");
        const int before = buttonSounds();
        d->tap(bu->x, bu->y);
        d->advance(20);
        d->tap(bu->x, bu->y);
        EXPECT_EQ(buttonSounds(), before + 1);
        ASSERT_NO_FATAL_FAILURE(open());
        EXPECT_EQ(buttonSounds(), before + 1);

        // Taps on the panel, its very edges and the gaps between rows included, do nothing.
        const double top = H / 2 - 100;
        for (auto [x, y] : std::vector<std::pair<double, double>>{
                 {30, H / 2}, {W - 30, H / 2}, {W / 2, top}, {W / 2, top + 200}, {W / 2, top + 70.5}, {40, top + 42}})
            d->tap(x, y);
        d->advance(300);
        EXPECT_EQ(d->overlay(), "modeSelect");
        EXPECT_EQ(buttonSounds(), before + 1);

        const std::int64_t T = d->now();
        c.close();
        EXPECT_EQ(buttonSounds(), before + 1 + c.sounds);
        // Nothing answers while it closes: a row, the backdrop, the back key.
        tapRow(3);
        d->tap(10, 10);
        d->key("back");
        d->advance(100);
        d->key("back");
        tapRow(1);
        EXPECT_EQ(buttonSounds(), before + 1 + c.sounds);
        const auto squares = topSquares();
        ASSERT_TRUE(gametest::stepUntil(*d, [&] { return d->overlay().empty(); }, 400));
        EXPECT_GE(d->now(), T + 70 + 200);
        EXPECT_EQ(rec().mode, 2);
        EXPECT_FALSE(rec().loadTute);
        EXPECT_EQ(d->currentScene(), "title");
        // The title's wave runs on, and the title answers again once the lock is released.
        d->advance(600);
        EXPECT_NE(topSquares(), squares);
        EXPECT_EQ(d->engine().focus(), nullptr);
        d->key("back");
        d->advance(600);
        EXPECT_EQ(d->overlay(), "quit") << "the title's back key is attached again";
    }
}

}  // namespace
