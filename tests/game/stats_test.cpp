// The statistics overlay: what each page shows, its look per page and language, paging and
// the three ways of closing it.
#include <gtest/gtest.h>

#include <algorithm>

#include "Looks.h"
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
    // Worked examples: 247 / 20 is 12.35 and keeps both decimals, 36 / 3 is shown as 12 without
    // zeros. 1 / 200 is 0.005, exactly a half, and goes up to 0.01, while 1 / 201 lies just below
    // and gives 0. With no games the answer is 0 whatever the sum. 57 / 200 is 0.285 and must give
    // 0.29 even though a double holds slightly less.
    const Case cases[] = {{10, 3, "3.33"}, {5, 2, "2.5"},  {1, 8, "0.13"}, {0, 0, "0"},    {7, 0, "0"},
                          {0, 5, "0"},     {36, 3, "12"},  {247, 20, "12.35"}, {2, 3, "0.67"}, {1, 200, "0.01"},
                          {1, 201, "0"},   {101, 100, "1.01"}, {1'000'000'007, 1, "1000000007"},
                          // Halves that binary floating point stores just below the half.
                          {57, 200, "0.29"}, {29, 200, "0.15"}, {201, 200, "1.01"}, {1, 40, "0.03"}};
    for (const Case& c : cases) EXPECT_EQ(game::stats::averageText(c.sum, c.games), c.shown) << c.sum << "/" << c.games;
}

TEST(StatsValues, AFreshRecordShowsZerosAndNoSpeed) {
    const game::Settings fresh;
    // Pages 1 to 3 belong to the three modes and page 4 to the totals, which is checked separately
    // below because it shows other things.
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        auto pg = game::stats::pageOf(fresh, p);
        for (const auto* pair : {&pg.best, &pg.average, &pg.games}) EXPECT_EQ(*pair, (std::array<std::string, 2>{"0", "0"}));
        EXPECT_EQ(pg.speed, "--");
        // Hardcore has no continues, so page 3 shows dashes where the other modes show a zero
        // count.
        EXPECT_EQ(pg.continues, p == 3 ? "--" : "0");
    }
    auto total = game::stats::pageOf(fresh, 4);
    EXPECT_EQ(total.games, (std::array<std::string, 2>{"0", "0"}));
    EXPECT_EQ(total.speed, "--");
    EXPECT_EQ(total.continues, "0");
}

TEST(StatsValues, EachPageReadsItsOwnFieldsAndTheTotalPageOnlyTotals) {
    // Every field holds a value no other field holds, so a page that reads another mode's field shows.
    game::Settings s;
    // Page 1 is worked out from these: today's average is 10 / 3, shown as 3.33, and the one for
    // all time is 1 / 8, or 0.125, shown as 0.13.
    s.normalGames = 8, s.totalScores = 1, s.totalGamesTodayNorm = 3, s.totalScoresToday = 10;
    s.bestScoreToday = 4, s.bestScore = 9, s.highestSpeed = "S3", s.continueCount = 2;
    // For page 2, 19 / 6 gives 3.17 today and 5 / 2 gives 2.5 for all time.
    s.reverseGames = 2, s.totalScoresRev = 5, s.totalGamesTodayRev = 6, s.totalScoresTodayRev = 19;
    s.bestScoreTodayRev = 11, s.revBestScore = 13, s.highestSpeedRev = "S2", s.continueCountRev = 1;
    // For page 3, 15 / 7 gives 2.14 today, and 57 / 200 is the half that has to go up to 0.29.
    s.hcGames = 200, s.totalScoresHc = 57, s.totalGamesTodayHc = 7, s.totalScoresTodayHc = 15;
    s.bestScoreTodayHc = 12, s.hcBestScore = 14, s.highestSpeedHc = "S6";
    s.continueCountHc = 5;   // a hardcore count can only come from a damaged record
    // The totals agree with the modes: 8 + 2 + 200 games make 210, and 3 + 6 + 7 today make 16.
    // Page 4 expects 8 continues, which is 2 + 1 + 5, so the hardcore count goes into the sum
    // although page 3 does not show it.
    s.totalGames = 210, s.totalGamesToday = 16;

    using Two = std::array<std::string, 2>;   // today, all time
    struct Want {
        int page;
        Two best, average, games;
        const char *speed, *continues;
    };
    const Want want[] = {
        {1, {"4", "9"}, {"3.33", "0.13"}, {"3", "8"}, "S3", "2"},
        {2, {"11", "13"}, {"3.17", "2.5"}, {"6", "2"}, "S2", "1"},
        {3, {"12", "14"}, {"2.14", "0.29"}, {"7", "200"}, "S6", "--"},
        {4, {"--", "--"}, {"--", "--"}, {"16", "210"}, "--", "8"},
    };
    for (const Want& w : want) {
        SCOPED_TRACE(w.page);
        auto pg = game::stats::pageOf(s, w.page);
        EXPECT_EQ(pg.best, w.best);
        EXPECT_EQ(pg.average, w.average);
        EXPECT_EQ(pg.games, w.games);
        EXPECT_EQ(pg.speed, w.speed);
        EXPECT_EQ(pg.continues, w.continues);
    }
}

// ---------------------------------------------------------------- the overlay over the title

class StatsTest : public OnTitle {
protected:
    // Starts the game on its title in the given language. Tests that loop over languages or ways
    // of closing call it again to begin each round from a fresh title.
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
    // Set before the overlay opens, because the mode decides which page comes up first.
    rec().mode = 3;
    open();
    // The two arrows are fetched once and used to the end of the test: paging changes their alpha
    // and does not replace them.
    auto left = named("statsArrowLeft"), right = named("statsArrowRight");
    EXPECT_EQ(named("statsPageTitle")->text, "HARDCORE");
    EXPECT_DOUBLE_EQ(left->alpha, 0.4);
    EXPECT_DOUBLE_EQ(right->alpha, 0.4);
    // The hardcore page has no continues.
    EXPECT_DOUBLE_EQ(named("statsCont")->alpha, 0.2);
    EXPECT_DOUBLE_EQ(named("statsSpeed")->alpha, 1);
    EXPECT_EQ(value("statsContValue"), "--");

    // One tap and what should follow it: the page shown, how bright the two arrows are and how
    // many button sounds were played.
    struct Step {
        engine::Obj arrow;
        const char* page;
        double left, right;
        int sounds;
    };
    // Starts on page 3. Right leads to TOTAL, where the right arrow dims to 0.1; a second tap
    // there changes nothing and makes no sound. Going left, NORMAL is the end in the same way. The
    // last step shows that paging still works after running into an end.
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
        // The difference to the count before the tap, so a silent tap gives 0 whatever was played
        // earlier.
        EXPECT_EQ(buttonSounds() - before, s.sounds);
        EXPECT_EQ(d->overlay(), "statsOverlay") << "an arrow tap reached the backdrop";
    }
}

TEST_F(StatsTest, PageLooksFollowThePage) {
    // Total games are set along with the normal ones because the last page shows them: the 3
    // checked at the very end comes from there.
    rec().normalGames = rec().totalGames = 3;
    rec().totalScores = 10;
    rec().highestSpeed = "S4";
    open();
    EXPECT_EQ(value("statsValueAllTime2"), "3.33");
    EXPECT_EQ(value("statsSpeedValue"), "S4");
    struct Look {
        const char* title;
        engine::Color h1, h2, h3, speed, cont;
        double a1, a2, a3, aSpeed, aCont;
    };
    constexpr engine::Color red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1}, cyan{0, 1, 1}, magenta{1, 0, 1},
        yellow{1, 1, 0};
    // In page order, since the loop walks through them by tapping the right arrow. An alpha of 0.2
    // marks a line that the page has no value for: the continues in hardcore; and best, average
    // and speed among the totals.
    const Look looks[] = {
        {"NORMAL", red, yellow, green, cyan, magenta, 1, 1, 1, 1, 1},
        {"REVERSE", cyan, magenta, blue, yellow, green, 1, 1, 1, 1, 1},
        {"HARDCORE", green, yellow, cyan, magenta, red, 1, 1, 1, 1, 0.2},
        {"TOTAL", red, yellow, green, cyan, magenta, 0.2, 0.2, 1, 0.2, 1},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.title);
        EXPECT_EQ(named("statsPageTitle")->text, l.title);
        EXPECT_EQ(named("statsHeading1")->fill, l.h1);
        EXPECT_EQ(named("statsHeading2")->fill, l.h2);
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
        // The label is placed by its centre, so half its width leads to its right end. The 15 is
        // measured from there to the value's x.
        EXPECT_DOUBLE_EQ(v->x, label->x + label->width / 2 + 15);
        // Moves on to the next row's page. After TOTAL there is none and the tap has no effect, so
        // the checks below still read the totals.
        tapOn(named("statsArrowRight"));
    }
    EXPECT_EQ(value("statsSpeedValue"), "--");
    EXPECT_EQ(value("statsValueToday1"), "--");
    EXPECT_EQ(value("statsValueAllTime2"), "--");
    EXPECT_EQ(value("statsValueAllTime3"), "3");
}

TEST_F(StatsTest, PanelLayoutAsDrawn) {
    // Two games with a sum of 7 give the average of 3.5 checked near the end.
    rec().normalGames = rec().totalGames = 2;
    rec().totalScores = 7;
    open();
    const double W = d->engine().contentW(), H = d->engine().contentH();
    // The edges of the panel: 460 high around the middle and 30 in from each side. The places
    // below are written relative to these edges and so hold for other screen sizes.
    const double top = H / 2 - 230, bottom = H / 2 + 230, left = 30, right = W - 30;
    const engine::Color white{1, 1, 1}, black{0, 0, 0};
    std::vector<Look> looks = {
        {.name = "statsBackdrop", .x = W / 2, .y = H / 2, .width = W, .height = H, .alpha = 0},
        {.name = "statsPanel", .x = W / 2, .y = H / 2, .width = W - 60, .height = 460, .fill = grey(60), .alpha = 1},
        {.name = "statsPageTitle", .x = W / 2, .y = top + 30, .fill = black, .alpha = 0.5, .fontSize = 24},
        {.name = "statsArrowRight", .x = right - 30, .y = top + 30, .width = 50, .height = 50},
        {.name = "statsArrowLeft", .x = left + 30, .y = top + 30, .width = 50, .height = 50},
        {.name = "statsSpeed", .x = W / 2, .y = top + 326, .alpha = 1, .fontSize = 19},
        {.name = "statsSpeedValue", .y = top + 326, .fill = white, .alpha = 0.85, .fontSize = 19},
        {.name = "statsCont", .x = W / 2, .y = top + 366, .alpha = 1, .fontSize = 19},
        {.name = "statsContValue", .y = top + 366, .fill = white, .alpha = 0.85, .fontSize = 19},
        {.name = "statsCloseBu", .x = W / 2, .y = bottom - 48, .width = 117, .height = 37, .fill = grey(91), .alpha = 1},
        {.name = "statsCloseTxt", .x = W / 2, .y = bottom - 48, .fill = grey(209), .alpha = 1, .fontSize = 20},
    };
    // The three blocks are 87 apart, so their headings lie 65, 152 and 239 below the panel's top.
    // Within a block the labels come 24 under the heading and the values 48 under it.
    for (int r = 1; r <= 3; ++r) {
        const std::string n = std::to_string(r);
        const double y = top + 65 + 87 * (r - 1);
        looks.push_back({.name = "statsHeading" + n, .x = W / 2, .y = y, .alpha = 1, .fontSize = 19});
        for (const char* side : {"statsToday", "statsAllTime"}) {
            looks.push_back({.name = side + n, .y = y + 24, .fill = white, .alpha = 0.5, .fontSize = 16});
        }
        for (const char* side : {"statsValueToday", "statsValueAllTime"}) {
            looks.push_back({.name = side + n, .y = y + 48, .fill = white, .alpha = 1, .fontSize = 22});
        }
    }
    expectLooks([&](const std::string& n) { return named(n); }, looks);
    // Both arrows use the same picture, which points right; the left one is turned by 180 degrees.
    EXPECT_EQ(named("statsArrowLeft")->rotation, 180);
    EXPECT_EQ(named("statsArrowRight")->rotation, 0);
    EXPECT_EQ(named("statsArrowLeft")->image, "images/stats/arrowRight.png");
    EXPECT_EQ(value("statsValueAllTime2"), "3.5");
    // Each value sits 15 right of its label's right end.
    for (auto [label, v] : {std::pair{"statsSpeed", "statsSpeedValue"}, std::pair{"statsCont", "statsContValue"}}) {
        auto l = named(label), o = named(v);
        EXPECT_DOUBLE_EQ(o->x, l->x + l->width / 2 + 15) << v;
        EXPECT_DOUBLE_EQ(o->anchorX, 0.5) << v;
    }
}

TEST_F(StatsTest, TodayAndAllTimeLabelsSitInwardsByTheLanguagesOffset) {
    struct Case {
        const char* locale;
        double d[3];
    };
    // The offsets for the three headings, in row order. A positive one moves both labels in
    // towards the middle, a negative one moves them outwards.
    const Case cases[] = {
        {"en", {-5, 10, 10}},      {"fr", {12, 0, 12}},  {"zh-hans", {-25, -17, -17}}, {"de", {0, 60, 27}},
        {"it", {38, 10, 10}},      {"es", {0, 22, 22}},  {"nl", {0, 22, 22}},          {"tr", {0, 10, 22}},
        {"pt-br", {0, 30, 30}},    {"ru", {-15, 35, 4}}, {"ja", {0, 0, 29}},           {"ko", {-18, -18, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        boot(c.locale);
        open();
        for (int row = 1; row <= 3; ++row) {
            SCOPED_TRACE(row);
            const double off = c.d[row - 1];
            const std::string r = std::to_string(row);
            auto heading = named("statsHeading" + r), today = named("statsToday" + r), all = named("statsAllTime" + r);
            ASSERT_TRUE(heading && today && all);
            // A heading without width would let the checks below pass without the text having been
            // measured.
            EXPECT_GT(heading->width, 0);
            // Today is counted from the heading's left end and All time from its right end, with
            // opposite signs. In English the second row has 10, so both labels sit 10 inside the
            // ends; the first has -5, so both stand 5 outside.
            EXPECT_DOUBLE_EQ(today->x, heading->x - heading->width / 2 + off);
            EXPECT_DOUBLE_EQ(all->x, heading->x + heading->width / 2 - off);
            EXPECT_DOUBLE_EQ(today->y, heading->y + 24);
            EXPECT_DOUBLE_EQ(named("statsValueToday" + r)->x, today->x);
            EXPECT_DOUBLE_EQ(named("statsValueAllTime" + r)->x, all->x);
            EXPECT_DOUBLE_EQ(named("statsValueToday" + r)->y, today->y + 24);
        }
    }
}

TEST_F(StatsTest, ClosesThreeWaysAndGivesTheTitleItsBackKey) {
    struct Case {
        const char* how;
        int sounds;
    };
    // Close and the backdrop make one button sound, the back key none. A fresh title is started
    // for each, because closing ends the overlay.
    for (const Case& c : {Case{"close", 1}, Case{"backdrop", 1}, Case{"back", 0}}) {
        SCOPED_TRACE(c.how);
        boot();
        open();
        const int before = buttonSounds();
        const std::string how = c.how;
        // The moment of the first tap or key. The times below are absolute points counted from it,
        // so small steps in between do not add up to a drift.
        const std::int64_t t = d->now();
        if (how == "close") tapOn(named("statsCloseBu"));
        // The point 10, 10 is on the backdrop: the panel begins 30 from the side.
        if (how == "backdrop") d->tap(10, 10);
        if (how == "back") d->key("back");
        // A second tap at once answers nothing either.
        d->tap(10, 10);
        tapOn(named("statsCloseBu"));
        d->key("back");
        if (how == "close") {
            EXPECT_EQ(named("statsCloseBu")->fill, (engine::Color{1, 1, 1}));
            EXPECT_EQ(named("statsCloseTxt")->fill, grey(91));
            // Checked on both sides of the limit: the button is still white 49 ms after the tap
            // and has its own colours again at 51.
            stepUpTo(*d, t + 49);
            EXPECT_EQ(named("statsCloseBu")->fill, (engine::Color{1, 1, 1})) << "white for 50 ms";
            d->advance(t + 51 - d->now());
            EXPECT_EQ(named("statsCloseBu")->fill, grey(91));
            EXPECT_EQ(named("statsCloseTxt")->fill, grey(209));
        }
        // The fade starts 70 ms after the tap, not before.
        stepUpTo(*d, t + 69);
        // The same kind of check for the fade: at 69 ms no transition is running, at 71 one is.
        EXPECT_FALSE(d->engine().scenes().transitioning());
        d->advance(t + 71 - d->now());
        EXPECT_TRUE(d->engine().scenes().transitioning());
        // Quick second taps and keys while it waits and fades answer nothing.
        for (int i = 0; i < 4; ++i) {
            d->tap(10, 10);
            tapOn(named("statsCloseBu"));
            tapOn(named("statsArrowRight"));
            d->key("back");
            // Four rounds of 30 ms run from 71 to 191 ms after the tap, which lies within the fade
            // that ends at about 270.
            d->advance(30);
        }
        // One sound at most, in spite of the many taps, and the page below is still NORMAL
        // although the right arrow was tapped too. A closing overlay takes no more input.
        EXPECT_EQ(buttonSounds() - before, c.sounds);
        EXPECT_EQ(named("statsPageTitle")->text, "NORMAL");
        // The wait of 70 ms and the fade of 200 end at 270; the 20 on top leave room for the last
        // step.
        d->advance(t + 70 + 200 + 20 - d->now());
        EXPECT_EQ(d->overlay(), "");
        EXPECT_EQ(d->engine().focus(), nullptr);
        // The title has its back key again.
        d->key("back");
        // Long enough for the quit overlay to open. That it opens shows that the key reaches the
        // title again and is not held by the closed overlay.
        d->advance(520);
        EXPECT_EQ(d->overlay(), "quit");
    }
}

TEST_F(StatsTest, PanelTapsAndTapsWhileSlidingInDoNothing) {
    // Opened by hand instead of through open, so that the test can stop while the panel is still
    // sliding in.
    tapOn(title("statsBu"));
    d->advance(220 + 200);
    ASSERT_EQ(d->overlay(), "statsOverlay");
    // The overlay is already the current one but still moving. A tap on the backdrop and a back
    // key at this point must not close it, now or once it has arrived.
    d->tap(10, 10);
    d->key("back");
    d->advance(220);
    EXPECT_EQ(d->overlay(), "statsOverlay");
    EXPECT_EQ(named("statsPageTitle")->text, "NORMAL");
    // On the panel: beside the headings, in the empty space under Close.
    d->tap(40, named("statsHeading2")->y);
    // Under the Close button but still on the panel, so it must neither press the button nor count
    // as the backdrop.
    d->tap(d->engine().contentW() / 2, named("statsCloseBu")->y + 30);
    // Closing takes 70 ms and a fade of 200, so a close set off by either tap would be over by now
    // and the overlay gone.
    d->advance(300);
    EXPECT_EQ(d->overlay(), "statsOverlay");
    // The same tap that was ignored during the slide now closes the overlay, which shows that the
    // taps above were refused for where they fell and not because the overlay was deaf.
    d->tap(10, 10);
    d->advance(300);
    EXPECT_EQ(d->overlay(), "");
}

TEST_F(StatsTest, EveryTextStaysOnThePanelAtItsLanguagesSizeInEveryLanguage) {
    struct Sizes {
        const char* lang;
        double pageTitle, lines, close;
    };
    const Sizes sizes[] = {
        {"en", 24, 19, 20}, {"fr", 24, 15, 20}, {"de", 24, 14, 18}, {"it", 24, 19, 20},
        {"es", 24, 12, 20}, {"nl", 24, 19, 20}, {"tr", 24, 12, 20}, {"pt-br", 24, 16, 20},
        {"ru", 16, 13, 19}, {"ja", 24, 19, 20}, {"zh-hans", 24, 19, 20}, {"ko", 24, 19, 20},
    };
    for (const Sizes& z : sizes) {
        const char* lang = z.lang;
        SCOPED_TRACE(lang);
        boot(lang);
        // Wide values on purpose, so that label and value together take up much of the line. The
        // speed is set for the three modes because the loop below visits their pages.
        rec().continueCount = 999;   // long values
        rec().normalGames = rec().reverseGames = rec().hcGames = 5;
        rec().highestSpeed = rec().highestSpeedRev = rec().highestSpeedHc = "S6";
        open();
        EXPECT_EQ(named("statsPageTitle")->fontSize, z.pageTitle);
        // A line keeps its language's size unless its value would leave the panel (Italian's
        // long label before "S6"): then label and value shrink together, as little as needed.
        for (const char* line : {"statsSpeed", "statsCont"}) {
            auto label = named(line), value = named(std::string(line) + "Value");
            EXPECT_EQ(value->fontSize, label->fontSize) << line;
            EXPECT_LE(label->fontSize, z.lines) << line;
            // For a line that was made smaller, the test measures what half a size more would have
            // needed and expects that not to fit.
            if (label->fontSize < z.lines) {
                double lw = 0, vw = 0, h = 0;
                // Measured at the label's size plus 0.5. The value is measured at the same size,
                // since the two are required to match.
                d->engine().textMetrics()->measure(label->font, label->fontSize + 0.5, label->text, lw, h);
                d->engine().textMetrics()->measure(value->font, label->fontSize + 0.5, value->text, vw, h);
                // Half a unit larger would come nearer than 4 to the panel's edge.
                EXPECT_GT(d->engine().contentW() / 2 + lw / 2 + 15 + vw / 2, d->engine().contentW() - 30 - 4)
                    << line << " shrank more than it needed";
            }
        }
        EXPECT_EQ(named("statsCloseTxt")->fontSize, z.close);
        // The bounds come from the panel itself; the texts are placed by their centres, so half a
        // width to each side gives their ends.
        auto panel = named("statsPanel");
        const double left = panel->x - panel->width / 2, right = panel->x + panel->width / 2;
        for (int page = 1; page <= 4; ++page) {
            for (const char* n : {"statsHeading1", "statsHeading2", "statsHeading3", "statsToday2", "statsAllTime2",
                                  "statsSpeed", "statsCont", "statsContValue", "statsSpeedValue", "statsCloseTxt"}) {
                auto o = named(n);
                EXPECT_GE(o->x - o->width / 2, left) << n << " " << o->text;
                EXPECT_LE(o->x + o->width / 2, right) << n << " " << o->text;
            }
            // Goes on to the next page. The tap after page 4 has no page to go to and does
            // nothing.
            tapOn(named("statsArrowRight"));
        }
    }
}

}  // namespace
