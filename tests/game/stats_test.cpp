// The statistics overlay: what each page shows, its look per page and language, paging and
// the three ways of closing it.
#include <gtest/gtest.h>

#include <algorithm>

#include "OnTitle.h"
#include "engine/Scenes.h"
#include "game/scenes/statsOverlay.h"

namespace {

using namespace gametest;
using testsupport::findNamed;

TEST(StatsValues, AveragesRoundHalfUpToTwoDecimalsInTheirShortestForm) {
    struct Case {
        std::int64_t sum, games;
        const char* shown;
    };
    const Case cases[] = {{10, 3, "3.33"}, {5, 2, "2.5"},  {1, 8, "0.13"}, {0, 0, "0"},    {7, 0, "0"},
                          {0, 5, "0"},     {36, 3, "12"},  {247, 20, "12.35"}, {2, 3, "0.67"}, {1, 200, "0.01"},
                          {1, 201, "0"},   {101, 100, "1.01"}, {1'000'000'007, 1, "1000000007"}};
    for (const Case& c : cases) EXPECT_EQ(game::stats::averageText(c.sum, c.games), c.shown) << c.sum << "/" << c.games;
}

TEST(StatsValues, AFreshRecordShowsZerosAndNoSpeed) {
    const game::Settings fresh;
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        auto pg = game::stats::pageOf(fresh, p);
        for (const auto* pair : {&pg.best, &pg.average, &pg.games}) EXPECT_EQ(*pair, (std::array<std::string, 2>{"0", "0"}));
        EXPECT_EQ(pg.speed, "--");
        EXPECT_EQ(pg.continues, p == 3 ? "--" : "0");
    }
    auto total = game::stats::pageOf(fresh, 4);
    EXPECT_EQ(total.games, (std::array<std::string, 2>{"0", "0"}));
    EXPECT_EQ(total.speed, "--");
    EXPECT_EQ(total.continues, "0");
}

TEST(StatsValues, EachPageReadsItsOwnFieldsAndTheTotalPageOnlyTotals) {
    game::Settings s;
    s.normalGames = 8, s.totalScores = 1, s.totalGamesTodayNorm = 3, s.totalScoresToday = 10;
    s.bestScoreToday = 4, s.bestScore = 9, s.highestSpeed = "S3", s.continueCount = 2;
    s.reverseGames = 2, s.totalScoresRev = 5, s.totalGamesTodayRev = 0, s.revBestScore = 5, s.highestSpeedRev = "S2";
    s.continueCountRev = 1;
    s.hcGames = 1, s.totalScoresHc = 30, s.totalGamesTodayHc = 1, s.totalScoresTodayHc = 30, s.bestScoreTodayHc = 30;
    s.hcBestScore = 30, s.highestSpeedHc = "S6", s.continueCountHc = 7;   // a hardcore count can only come from a damaged record
    s.totalGames = 11, s.totalGamesToday = 4;

    auto n = game::stats::pageOf(s, 1);
    EXPECT_EQ(n.best, (std::array<std::string, 2>{"4", "9"}));
    EXPECT_EQ(n.average, (std::array<std::string, 2>{"3.33", "0.13"}));
    EXPECT_EQ(n.games, (std::array<std::string, 2>{"3", "8"}));
    EXPECT_EQ(n.speed, "S3");
    EXPECT_EQ(n.continues, "2");

    auto r = game::stats::pageOf(s, 2);
    EXPECT_EQ(r.average, (std::array<std::string, 2>{"0", "2.5"}));
    EXPECT_EQ(r.games, (std::array<std::string, 2>{"0", "2"}));
    EXPECT_EQ(r.speed, "S2");
    EXPECT_EQ(r.continues, "1");

    auto h = game::stats::pageOf(s, 3);
    EXPECT_EQ(h.best, (std::array<std::string, 2>{"30", "30"}));
    EXPECT_EQ(h.speed, "S6");
    EXPECT_EQ(h.continues, "--");

    auto t = game::stats::pageOf(s, 4);
    EXPECT_EQ(t.best, (std::array<std::string, 2>{"--", "--"}));
    EXPECT_EQ(t.average, (std::array<std::string, 2>{"--", "--"}));
    EXPECT_EQ(t.games, (std::array<std::string, 2>{"4", "11"}));
    EXPECT_EQ(t.speed, "--");
    EXPECT_EQ(t.continues, "10");
}

// ---------------------------------------------------------------- the overlay over the title

class StatsTest : public OnTitle {
protected:
    void boot(const std::string& locale = "en") {
        DriverOptions o;
        o.locale = locale;
        OnTitle::boot(o);
    }
    void SetUp() override { boot(); }
    void open() { openFromTitle("statsBu", "statsOverlay"); }
    std::string value(const char* n) { return named(n)->text; }
};

TEST_F(StatsTest, StartsOnTheCurrentModesPageAndPagesWithoutWrapping) {
    rec().mode = 3;
    open();
    auto left = named("statsArrowLeft"), right = named("statsArrowRight");
    EXPECT_EQ(named("statsPageTitle")->text, "HARDCORE");
    EXPECT_DOUBLE_EQ(left->alpha, 0.4);
    EXPECT_DOUBLE_EQ(right->alpha, 0.4);
    // The hardcore page has no continues.
    EXPECT_DOUBLE_EQ(named("statsCont")->alpha, 0.2);
    EXPECT_DOUBLE_EQ(named("statsSpeed")->alpha, 1);
    EXPECT_EQ(value("statsContValue"), "--");

    struct Step {
        engine::Obj arrow;
        const char* page;
        double left, right;
        int sounds;
    };
    const Step steps[] = {
        {right, "TOTAL", 0.4, 0.1, 1}, {right, "TOTAL", 0.4, 0.1, 0}, {left, "HARDCORE", 0.4, 0.4, 1},
        {left, "REVERSE", 0.4, 0.4, 1}, {left, "NORMAL", 0.1, 0.4, 1}, {left, "NORMAL", 0.1, 0.4, 0},
        {right, "REVERSE", 0.4, 0.4, 1},
    };
    for (const Step& s : steps) {
        const int before = buttonSounds();
        tapOn(s.arrow);
        SCOPED_TRACE(s.page);
        EXPECT_EQ(named("statsPageTitle")->text, s.page);
        EXPECT_DOUBLE_EQ(left->alpha, s.left);
        EXPECT_DOUBLE_EQ(right->alpha, s.right);
        EXPECT_EQ(buttonSounds() - before, s.sounds);
        EXPECT_EQ(d->overlay(), "statsOverlay") << "an arrow tap reached the backdrop";
    }
}

TEST_F(StatsTest, PageLooksFollowThePage) {
    rec().normalGames = rec().totalGames = 3;
    rec().totalScores = 10;
    rec().highestSpeed = "S4";
    open();
    EXPECT_EQ(value("statsValueAllTime2"), "3.33");
    EXPECT_EQ(value("statsSpeedValue"), "S4");
    struct Look {
        const char* title;
        engine::Color h1, h3, speed, cont;
        double a1, a2, a3, aSpeed, aCont;
    };
    using namespace game::palette;
    const Look looks[] = {
        {"NORMAL", red, green, cyan, magenta, 1, 1, 1, 1, 1},
        {"REVERSE", cyan, blue, yellow, green, 1, 1, 1, 1, 1},
        {"HARDCORE", green, cyan, magenta, red, 1, 1, 1, 1, 0.2},
        {"TOTAL", red, green, cyan, magenta, 0.2, 0.2, 1, 0.2, 1},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.title);
        EXPECT_EQ(named("statsPageTitle")->text, l.title);
        EXPECT_EQ(named("statsHeading1")->fill, l.h1);
        EXPECT_EQ(named("statsHeading3")->fill, l.h3);
        EXPECT_EQ(named("statsSpeed")->fill, l.speed);
        EXPECT_EQ(named("statsCont")->fill, l.cont);
        EXPECT_DOUBLE_EQ(named("statsHeading1")->alpha, l.a1);
        EXPECT_DOUBLE_EQ(named("statsHeading2")->alpha, l.a2);
        EXPECT_DOUBLE_EQ(named("statsHeading3")->alpha, l.a3);
        EXPECT_DOUBLE_EQ(named("statsSpeed")->alpha, l.aSpeed);
        EXPECT_DOUBLE_EQ(named("statsCont")->alpha, l.aCont);
        // The value sits 15 right of its label's right end.
        auto label = named("statsSpeed"), v = named("statsSpeedValue");
        EXPECT_DOUBLE_EQ(v->x, label->x + label->width / 2 + 15);
        tapOn(named("statsArrowRight"));
    }
    EXPECT_EQ(value("statsSpeedValue"), "--");
    EXPECT_EQ(value("statsValueToday1"), "--");
    EXPECT_EQ(value("statsValueAllTime2"), "--");
    EXPECT_EQ(value("statsValueAllTime3"), "3");
}

TEST_F(StatsTest, TodayAndAllTimeLabelsSitInwardsByTheLanguagesOffset) {
    struct Case {
        const char* locale;
        int row;
        double d;
    };
    for (const Case& c : {Case{"de", 2, 60}, Case{"de", 3, 27}, Case{"en", 1, -5}, Case{"ko", 1, -18}, Case{"ja", 2, 0}}) {
        SCOPED_TRACE(std::string(c.locale) + " row " + std::to_string(c.row));
        boot(c.locale);
        open();
        const std::string r = std::to_string(c.row);
        auto heading = named("statsHeading" + r), today = named("statsToday" + r), all = named("statsAllTime" + r);
        ASSERT_TRUE(heading && today && all);
        EXPECT_GT(heading->width, 0);
        EXPECT_DOUBLE_EQ(today->x, heading->x - heading->width / 2 + c.d);
        EXPECT_DOUBLE_EQ(all->x, heading->x + heading->width / 2 - c.d);
        EXPECT_DOUBLE_EQ(today->y, heading->y + 24);
        EXPECT_DOUBLE_EQ(named("statsValueToday" + r)->x, today->x);
        EXPECT_DOUBLE_EQ(named("statsValueToday" + r)->y, today->y + 24);
    }
}

TEST_F(StatsTest, ClosesThreeWaysAndGivesTheTitleItsBackKey) {
    struct Case {
        const char* how;
        int sounds;
    };
    for (const Case& c : {Case{"close", 1}, Case{"backdrop", 1}, Case{"back", 0}}) {
        SCOPED_TRACE(c.how);
        boot();
        open();
        const int before = buttonSounds();
        const std::string how = c.how;
        const std::int64_t t = d->now();
        if (how == "close") tapOn(named("statsCloseBu"));
        if (how == "backdrop") d->tap(10, 10);
        if (how == "back") d->key("back");
        if (how == "close") {
            EXPECT_EQ(named("statsCloseBu")->fill, (engine::Color{1, 1, 1}));
        }
        // Quick second taps and keys while it waits and fades answer nothing.
        for (int i = 0; i < 4; ++i) {
            d->tap(10, 10);
            tapOn(named("statsCloseBu"));
            tapOn(named("statsArrowRight"));
            d->key("back");
            d->advance(30);
        }
        EXPECT_EQ(buttonSounds() - before, c.sounds);
        EXPECT_EQ(named("statsPageTitle")->text, "NORMAL");
        d->advance(t + 70 + 200 + 20 - d->now());
        EXPECT_EQ(d->overlay(), "");
        EXPECT_EQ(d->engine().focus(), nullptr);
        // The title has its back key again.
        d->key("back");
        d->advance(520);
        EXPECT_EQ(d->overlay(), "quit");
    }
}

TEST_F(StatsTest, PanelTapsAndTapsWhileSlidingInDoNothing) {
    tapOn(title("statsBu"));
    d->advance(220 + 200);
    ASSERT_EQ(d->overlay(), "statsOverlay");
    d->tap(10, 10);
    d->key("back");
    d->advance(220);
    EXPECT_EQ(d->overlay(), "statsOverlay");
    EXPECT_EQ(named("statsPageTitle")->text, "NORMAL");
    // On the panel: beside the headings, in the empty space under Close.
    d->tap(40, named("statsHeading2")->y);
    d->tap(d->engine().contentW() / 2, named("statsCloseBu")->y + 30);
    d->advance(300);
    EXPECT_EQ(d->overlay(), "statsOverlay");
    d->tap(10, 10);
    d->advance(300);
    EXPECT_EQ(d->overlay(), "");
}

TEST_F(StatsTest, EveryTextStaysOnThePanelInEveryLanguage) {
    for (const char* lang : {"en", "fr", "de", "it", "es", "nl", "tr", "pt-br", "ru", "ja", "zh-hans", "ko"}) {
        SCOPED_TRACE(lang);
        boot(lang);
        rec().continueCount = 999;   // a long value
        open();
        auto panel = named("statsPanel");
        const double left = panel->x - panel->width / 2, right = panel->x + panel->width / 2;
        for (int page = 1; page <= 4; ++page) {
            for (const char* n : {"statsHeading1", "statsHeading2", "statsHeading3", "statsToday2", "statsAllTime2",
                                  "statsSpeed", "statsCont", "statsContValue", "statsSpeedValue", "statsCloseTxt"}) {
                auto o = named(n);
                EXPECT_GE(o->x - o->width / 2, left) << n << " " << o->text;
                EXPECT_LE(o->x + o->width / 2, right) << n << " " << o->text;
            }
            tapOn(named("statsArrowRight"));
        }
    }
}

}  // namespace
