// Replays: a run recorded as it is played and played back on the board to the same end, in
// every mode, with continues, pauses and taps a frame before a gate; the best of a mode kept
// only when beaten; a replay leaving the record and every service untouched; damaged and
// hostile files refused with one line.
#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameTestUtil.h"
#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/replay.h"
#include "game/helpers/socialUtil.h"
#include "game/scenes/gameplay.h"
#include "platform/standin/StandInShare.h"
#include "support/Driver.h"

namespace {

using gametest::gameOf;
using gametest::stepUntil;
using platform::Folder;
using testsupport::Driver;
using testsupport::DriverOptions;

// A rewarded video that is always there and closes a while after it starts.
struct ReadyVideo : game::AdManager {
    bool rewardedAvaliable(game::Game&) override { return true; }
    void showRewarded(game::Game& g) override {
        g.engine.after(2500, [&g] { g.engine.emit("reward_continue"); });
    }
};

game::Gameplay* runOf(Driver& d) { return dynamic_cast<game::Gameplay*>(d.engine().scenes().current()); }

// Plays a run from the game's own state: it swaps only in the last step before a pair
// meets the caterpillar, and lets the n-th pair of each life fail.
struct LateTapper {
    Driver& d;
    std::vector<int> missAt;   // per life
    int life = 0, lifeStart = 0;
    bool answered = false;

    void step() {
        auto& sm = d.engine().scenes();
        if (sm.overlayName() == "continue" && !sm.transitioning() && sm.overlay()->view->interactive && !answered) {
            answered = true;
            d.tap(d.engine().contentW() / 2 + 60, d.engine().contentH() / 2 + 25);   // Yes
            return;
        }
        game::Gameplay* g = runOf(d);
        if (!g || sm.transitioning() || g->gameOver || g->isPaused || sm.overlay()) return;
        const game::MyData& md = gameOf(d).myData;
        const int judged = static_cast<int>(g->recording().judged.size());
        const int lives = static_cast<int>(g->recording().continues.size());
        if (lives != life) {
            life = lives;
            lifeStart = judged;
        }
        const int inLife = judged - lifeStart;
        const double by = g->block1->y, v = md.gateSpeed, reverse = g->mode() == 2;
        for (std::size_t i = 0; i + 1 < g->gateList.size(); i += 2) {
            const auto& left = g->gateList[i];
            if (left->dead || left->obj->alpha < 1) continue;
            const double gap = reverse ? (by - 15) - (left->obj->y + 7.5) : (left->obj->y - 7.5) - (by + 15);
            if (gap <= 0) continue;
            const int miss = missAt[static_cast<std::size_t>(std::min(life, static_cast<int>(missAt.size()) - 1))];
            const bool wantMatch = inLife + 1 != miss;
            const bool matches = g->leftTailColor == left->id;
            if (matches != wantMatch && gap <= v * 17 / 1000 && md.allowTap) d.tap(d.engine().contentW() / 2, 300);
            return;
        }
    }
};

DriverOptions phone() {
    DriverOptions o;
    o.canvas = false;
    return o;
}

// A started game standing on the title, with the tutorial done.
std::unique_ptr<Driver> onTitle(std::uint32_t seed) {
    DriverOptions o = phone();
    o.seed = seed;
    auto d = std::make_unique<Driver>(o);
    d->start();
    gameOf(*d).myData.settings.loadTute = false;
    d->advance(3400);
    EXPECT_EQ(d->currentScene(), "title");
    return d;
}

// Plays the replay on this game's board (from the title) and answers what it came to.
game::ReplayOutcome playBack(Driver& d, const game::Replay& r) {
    game::ReplayOutcome out;
    out.differsAt = -1;
    std::string why;
    EXPECT_TRUE(stepUntil(d, [&] { return d.currentScene() == "title" && !d.engine().scenes().transitioning(); }, 10000));
    EXPECT_TRUE(gameOf(d).replays.play(gameOf(d), r, game::ReplaySession::From::Check,
                                       [&](const game::ReplayOutcome& o) { out = o; }, why))
        << why;
    EXPECT_TRUE(stepUntil(d, [&] { return out.differsAt >= 0; }, 30 * 60 * 1000)) << "the replay never ended";
    return out;
}

struct RunCase {
    const char* name;
    int mode;
    std::vector<int> missAt;
    bool suspend = false, quitPromptNo = false;
};

class ReplayRuns : public ::testing::TestWithParam<RunCase> {};

// A run of each mode, recorded as the late tapper plays it, plays back to the same gate
// pairs at the same times and the same outcome: on a fresh game and on the same game after
// its own run (another colour pool, another generator state).
TEST_P(ReplayRuns, RecordedRunPlaysBackTheSame) {
    const RunCase& c = GetParam();
    auto d = onTitle(21);
    game::Game& g = gameOf(*d);
    g.adManager = std::make_unique<ReadyVideo>();
    g.myData.continueFrequency = 1;
    g.myData.settings.bestScore = g.myData.settings.revBestScore = 30;   // deaths from 15 up earn an offer
    g.myData.settings.mode = c.mode;
    LateTapper bot{*d, c.missAt};
    d->runner().afterStep = [&] { bot.step(); };
    d->engine().scenes().gotoScene("gameplay", "crossFade", 300);
    if (c.suspend || c.quitPromptNo) {
        d->advance(5000);
        if (c.suspend) {
            d->suspend();
            d->advance(2000);
            d->resume();
        }
        if (c.quitPromptNo) {
            d->key("back");
            d->advance(1200);
            ASSERT_EQ(d->overlay(), "quitGameplay");
            d->tap(d->engine().contentW() / 2 - 60, d->engine().contentH() / 2 + 25);   // No
        }
    }
    bool ran = false;
    ASSERT_TRUE(stepUntil(*d, [&] {
        ran = ran || runOf(*d);
        return ran && d->currentScene() == "title" && !d->engine().scenes().transitioning();
    }, 10 * 60 * 1000)) << d->currentScene() << " " << d->overlay() << " at " << d->now();
    d->runner().afterStep = nullptr;

    // What was kept is what was played.
    auto kept = g.replays.best(g, c.mode);
    ASSERT_TRUE(kept.has_value());
    EXPECT_GT(kept->score, 0);
    EXPECT_EQ(kept->mode, c.mode);
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(kept->judged.begin(), kept->judged.end(), [](auto t) { return t > 0; })),
              static_cast<std::size_t>(kept->score));
    if (c.missAt.size() > 1 && c.mode != 3) {
        EXPECT_EQ(kept->continues.size(), 1u) << "the run was continued";
    }
    if (c.suspend || c.quitPromptNo) {
        ASSERT_EQ(kept->pauses.size(), 1u);
    }
    // The late tapper swapped within a step of a pair's judging.
    bool late = false;
    for (auto tap : kept->taps)
        for (auto j : kept->judged) late = late || (std::abs(j) > tap && std::abs(j) - tap <= 17);
    EXPECT_TRUE(late);

    const game::ReplayOutcome same = playBack(*d, *kept);
    EXPECT_EQ(same.differsAt, 0) << game::outcomeLine(same);
    EXPECT_EQ(same.score, kept->score);
    EXPECT_EQ(same.wave, kept->wave);
    EXPECT_EQ(same.gates, kept->gates);

    auto fresh = onTitle(99);
    const game::ReplayOutcome other = playBack(*fresh, *kept);
    EXPECT_EQ(other.differsAt, 0) << game::outcomeLine(other);
    EXPECT_EQ(other.score, kept->score);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ReplayRuns,
                         ::testing::Values(RunCase{"normalContinued", 1, {20, 10}},
                                           RunCase{"reverseSuspended", 2, {16, 9}, true},
                                           RunCase{"hardcoreQuitPromptNo", 3, {25}, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file whose judged pairs say otherwise is played to its end and names the first pair
// that went otherwise.
TEST(ReplayCheck, AFileThatSaysOtherwiseDiffersAtItsFirstWrongGate) {
    auto d = onTitle(5);
    game::Game& g = gameOf(*d);
    g.myData.settings.loadTute = false;
    LateTapper bot{*d, {6}};
    d->runner().afterStep = [&] { bot.step(); };
    d->engine().scenes().gotoScene("gameplay", "crossFade", 300);
    ASSERT_TRUE(stepUntil(*d, [&] { return d->currentScene() == "title"; }, 60000));
    d->runner().afterStep = nullptr;
    auto kept = g.replays.best(g, 1);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->score, 5);
    game::Replay wrong = *kept;
    wrong.judged[2] += 1;
    EXPECT_EQ(playBack(*d, wrong).differsAt, 3);
    wrong = *kept;
    wrong.score = 6;
    EXPECT_EQ(playBack(*d, wrong).differsAt, 7) << "all six pairs agree; the outcome does not";
    wrong = *kept;
    wrong.taps.clear();
    EXPECT_GT(playBack(*d, wrong).differsAt, 0);
    EXPECT_EQ(playBack(*d, *kept).differsAt, 0);
}

// Playing a replay reaches nothing of the player's: the record's file, the analytics, the
// game network, the kept replays stay as they were, byte for byte, and the game's run state
// (the title's colours, the colour pool, the board's generator) is put back.
TEST(ReplayCheck, PlayingAReplayTouchesNothingOfThePlayers) {
    auto d = onTitle(8);
    game::Game& g = gameOf(*d);
    LateTapper bot{*d, {12}};
    d->runner().afterStep = [&] { bot.step(); };
    d->engine().scenes().gotoScene("gameplay", "crossFade", 300);
    ASSERT_TRUE(stepUntil(*d, [&] { return d->currentScene() == "title"; }, 60000));
    d->runner().afterStep = nullptr;
    d->advance(3000);
    auto kept = g.replays.best(g, 1);
    ASSERT_TRUE(kept);
    // A replay that beats the record's best by far, so that a leak would show.
    game::Replay r = *kept;
    r.best = 0;

    auto bytes = [&](Folder f, const std::string& n) { return d->fakes.files.read(f, n, 64u << 20).value_or("(none)"); };
    const std::string record = bytes(Folder::Documents, "settings.json"), best = bytes(Folder::Replays, "best-normal.qlreplay");
    const auto events = d->fakes.analytics.events;
    const auto requests = d->fakes.gameNetwork.requests.size();
    const auto colors = g.myData.colors;
    const auto pool = g.myData.tempColors;
    const auto board = g.myData.boardRng;
    const auto settings = game::toJson(g.myData.settings);

    EXPECT_EQ(playBack(*d, r).differsAt, 0);
    ASSERT_TRUE(stepUntil(*d, [&] { return d->currentScene() == "title"; }, 10000));
    d->advance(5000);

    EXPECT_EQ(bytes(Folder::Documents, "settings.json"), record);
    EXPECT_EQ(bytes(Folder::Replays, "best-normal.qlreplay"), best);
    EXPECT_EQ(d->fakes.analytics.events, events);
    EXPECT_EQ(d->fakes.gameNetwork.requests.size(), requests);
    EXPECT_EQ(game::toJson(g.myData.settings), settings);
    EXPECT_EQ(g.myData.colors, colors);
    EXPECT_EQ(g.myData.tempColors, pool);
    EXPECT_TRUE(g.myData.boardRng == board);
    EXPECT_FALSE(g.myData.titleBestSeq);
}

// A replay watched between two runs leaves the next run as it would have been without it:
// the same seed, colour pool and draws, gate for gate, the same colours on the caterpillar and
// in the new best's flash, the same statistics after it; and the run's state after the replay
// is the state before it, whole and part by part. The replay is another timeline's run (other
// seed, other pool, its own continue), so that whatever of it were left behind would show.
struct Gate {
    int id;
    std::uint16_t pair;
    bool trigger;
    bool operator==(const Gate&) const = default;
};
struct SecondRun {
    game::Replay rec;
    std::int64_t score = 0;
    std::vector<Gate> gates;
    // Each change, in order, of the caterpillar's two colours and of the score's colour (the
    // new best's flash steps through the shared colour cursor).
    std::vector<game::ColorPair> caterpillar;
    std::vector<engine::Color> scoreColors;
    nlohmann::json record;   // the statistics after the run
};

std::string text(double v) { return std::to_string(v); }
std::string text(const engine::Color& c) { return "(" + text(c.r) + "," + text(c.g) + "," + text(c.b) + ")"; }
std::string text(const game::ColorPair& p) { return text(p[0]) + text(p[1]); }
std::string text(const std::string& s) { return '"' + s + '"'; }
std::string text(const std::mt19937& r) {
    std::ostringstream o;
    o << r;
    return o.str();
}
template <class T>
std::string text(const std::optional<T>& v) {
    return v ? text(*v) : "none";
}
template <class T>
std::string text(const std::vector<T>& v) {
    std::string s = "[";
    for (const auto& x : v) s += text(x) + " ";
    return s + "]";
}

// One part of the run's state, by name: how it reads, the value both timelines give it before
// the replay (each run sets its own at its start, so these show only if they were kept from
// a replay) and a third value, the one the replay leaves behind: any part that the replay's
// end did not put back would read so.
struct RunPart {
    const char* name;
    std::function<std::string(const game::MyData&)> read;
    std::function<void(game::MyData&)> mark, spoil;
};
#define RUN_PART(member, markIt, spoilIt)                                            \
    RunPart {                                                                        \
        #member, [](const game::MyData& d) { return text(d.member); },             \
            [](game::MyData& d) { [[maybe_unused]] auto& v = d.member; markIt; },   \
            [](game::MyData& d) { [[maybe_unused]] auto& v = d.member; spoilIt; }   \
    }
const std::vector<RunPart>& runParts() {
    static const engine::Color white{1, 1, 1}, grey{0.5, 0.5, 0.5};
    static const std::vector<RunPart> parts = {
        RUN_PART(score, v = 4242, v = 777),
        RUN_PART(hasTriggeredBest, v = false, v = true),
        RUN_PART(titleBestSeq, v = true, v = false),
        RUN_PART(achievesMade, v = {"marked"}, v = {"left by the replay"}),
        RUN_PART(resetStats, v = true, v = std::nullopt),
        RUN_PART(allowTap, v = true, v = false),
        RUN_PART(gateTimerStarted, v = true, v = false),
        RUN_PART(blockStartY, v += 1000, v += 500),
        RUN_PART(blockEndY, v += 1000, v += 500),
        RUN_PART(blockSpeed, v += 1000, v += 500),
        RUN_PART(tailEndY, v += 1000, v += 500),
        RUN_PART(gateStartY, v += 1000, v += 500),
        RUN_PART(colorSetArray, v.push_back({white, white}), v.push_back({grey, grey})),
        RUN_PART(numColors, v = 99, v = 77),
        RUN_PART(gateColorCount, v = 99, v = 77),
        RUN_PART(triggerCount, v = 99, v = 77),
        RUN_PART(colors, (v = {white, white}), (v = {grey, grey})),
        RUN_PART(tuteColors, v.push_back({white, white}), v.push_back({grey, grey})),
        RUN_PART(tempColors, std::reverse(v.begin(), v.end()), std::rotate(v.begin(), v.begin() + 1, v.end())),
        RUN_PART(referencePair, (v = {white, white}), (v = {grey, grey})),
        RUN_PART(gateSpeed, v = 1, v = 3),
        RUN_PART(gateInterval, v = 1, v = 3),
        RUN_PART(waveCount, v = 6, v = 4),
        RUN_PART(waveCounter, v = 19, v = 7),
        RUN_PART(gateCounter, v = 999, v = 555),
        RUN_PART(changeInterval, v = 99, v = 77),
        RUN_PART(changeColorsInterval, v = 99, v = 77),
        RUN_PART(cycleCount, v = 99, v = 77),
        RUN_PART(oneSeqMin, v = 99, v = 77),
        RUN_PART(oneSeqMax, v = 99, v = 77),
        RUN_PART(startColor, v = 4, v = 2),
        RUN_PART(hasOffered, v = true, v = false),
        RUN_PART(offerContinue, v = true, v = false),
        RUN_PART(consecGames, v = 1, v = 5),
        RUN_PART(randomOffer, v = 3, v = 1),
        RUN_PART(boardRng, v.discard(12345), v.discard(777)),
    };
    return parts;
}
#undef RUN_PART

struct Watched {
    const game::Replay* replay = nullptr;
    std::optional<game::MyData> before, after;
};

SecondRun secondRun(Driver& d, Watched* watched) {
    SecondRun out;
    game::Game& g = gameOf(d);
    auto play = [&](std::vector<int> missAt) {
        LateTapper bot{d, std::move(missAt)};
        d.runner().afterStep = [&] {
            bot.step();
            if (game::Gameplay* run = runOf(d)) {
                out.gates.clear();
                for (const auto& h : run->gateList) out.gates.push_back({h->id, h->pair, h->isTrigger});
                out.rec = run->recording();
                out.score = g.myData.score;
                const game::ColorPair now{run->visibleBlock1->fill, run->visibleBlock2->fill};
                if (out.caterpillar.empty() || out.caterpillar.back() != now) out.caterpillar.push_back(now);
                const engine::Color score = run->scoreDisplayTxt->fill;
                if (out.scoreColors.empty() || out.scoreColors.back() != score) out.scoreColors.push_back(score);
            }
        };
        d.engine().scenes().gotoScene("gameplay", "crossFade", 300);
        EXPECT_TRUE(stepUntil(d, [&] { return d.currentScene() == "title"; }, 120000)) << "the run never ended";
        d.runner().afterStep = nullptr;
        EXPECT_TRUE(stepUntil(d, [&] { return !d.engine().scenes().transitioning(); }, 10000));
    };
    play({9});
    for (const RunPart& p : runParts()) p.mark(g.myData);
    if (watched) {
        watched->before.emplace(g.myData);
        bool wasPlaying = false, taken = false;
        d.runner().afterStep = [&] {
            wasPlaying = wasPlaying || g.replays.playing != nullptr;
            // The first moment the replay is gone: the title has just come back.
            if (wasPlaying && !g.replays.playing && !taken) {
                watched->after.emplace(g.myData);
                taken = true;
            }
        };
        std::string why;
        game::ReplayOutcome o;
        o.differsAt = -1;
        EXPECT_TRUE(g.replays.play(g, *watched->replay, game::ReplaySession::From::Watch,
                                   [&](const game::ReplayOutcome& r) {
                                       o = r;
                                       // Its run is over: what it leaves in every part of the run's state.
                                       for (const RunPart& p : runParts()) {
                                           p.spoil(g.myData);
                                           EXPECT_NE(p.read(g.myData), p.read(*watched->before))
                                               << p.name << ": the replay leaves it as it was, so nothing would show";
                                       }
                                   },
                                   why))
            << why;
        EXPECT_TRUE(stepUntil(d, [&] { return taken; }, 30 * 60 * 1000))
            << "awaited the end of the replay; still playing: " << (g.replays.playing != nullptr);
        d.runner().afterStep = nullptr;
        EXPECT_EQ(o.differsAt, 0) << game::outcomeLine(o);
        EXPECT_TRUE(stepUntil(d, [&] { return d.currentScene() == "title" && !d.engine().scenes().transitioning(); },
                              10000));
    }
    d.advance(3000);
    play({14});
    out.record = game::toJson(g.myData.settings);
    return out;
}

TEST(ReplayBetweenRuns, TheNextRunDrawsWhatItWouldHaveDrawnWithoutIt) {
    // The replay: a run of another game, so that its pool, its draws and its continue state
    // differ from this game's. It is that game's second run: it dies below the first one's
    // best of 15, takes the free continue and beats the best, with the new best's flash.
    auto other = onTitle(77);
    game::Game& og = gameOf(*other);
    og.adManager = std::make_unique<ReadyVideo>();
    for (std::vector<int> missAt : {std::vector<int>{16}, std::vector<int>{14, 21}}) {
        LateTapper bot{*other, missAt};
        other->runner().afterStep = [&] { bot.step(); };
        other->engine().scenes().gotoScene("gameplay", "crossFade", 300);
        ASSERT_TRUE(stepUntil(*other, [&] { return other->currentScene() == "title"; }, 120000));
        other->runner().afterStep = nullptr;
        ASSERT_TRUE(stepUntil(*other, [&] { return !other->engine().scenes().transitioning(); }, 10000));
    }
    auto replay = og.replays.best(og, 1);
    ASSERT_TRUE(replay);
    ASSERT_EQ(replay->best, 15);
    ASSERT_EQ(replay->continues.size(), 1u);
    ASSERT_EQ(replay->score, 33);

    auto plain = onTitle(31);
    const SecondRun without = secondRun(*plain, nullptr);
    auto watching = onTitle(31);
    Watched watched;
    watched.replay = &*replay;
    const SecondRun with = secondRun(*watching, &watched);
    ASSERT_TRUE(watched.before && watched.after);

    const game::Run &before = *watched.before, &after = *watched.after;
    EXPECT_TRUE(after == before) << "the run's state after the replay is not the state before it";
    for (const RunPart& p : runParts())
        EXPECT_EQ(p.read(*watched.after), p.read(*watched.before)) << p.name << " is not put back after the replay";

    EXPECT_NE(replay->seed, with.rec.seed);
    EXPECT_EQ(with.rec.seed, without.rec.seed);
    EXPECT_EQ(with.rec.pool, without.rec.pool);
    ASSERT_GT(without.gates.size(), 20u);
    EXPECT_EQ(with.gates, without.gates) << "the next run's gates differ";
    EXPECT_EQ(with.rec.judged, without.rec.judged);
    EXPECT_EQ(with.score, without.score);
    // The second run beats the first's best: its flash shows the colour cursor's steps.
    ASSERT_GT(without.score, without.rec.best);
    ASSERT_GT(without.scoreColors.size(), 2u);
    EXPECT_EQ(text(with.scoreColors), text(without.scoreColors)) << "the new best's flash differs";
    ASSERT_GT(without.caterpillar.size(), 2u);
    EXPECT_EQ(text(with.caterpillar), text(without.caterpillar)) << "the caterpillar's colours differ";
    EXPECT_EQ(with.record.dump(1), without.record.dump(1)) << "the statistics after the next run differ";
}

// ---------------------------------------------------------------- the best of a mode

game::Replay scored(int mode, std::int64_t score, std::uint32_t seed) {
    game::Replay r;
    r.mode = mode;
    r.model = "Linux Desktop";
    r.pixelW = 405;
    r.pixelH = 720;
    r.boardW = 320;
    r.boardH = 569;
    r.seed = seed;
    r.score = score;
    for (std::int64_t i = 1; i <= score; ++i) r.judged.push_back(1000 * i);
    r.gates = static_cast<int>(score) + 1;
    return r;
}

TEST(ReplayBest, ReplacedOnlyWhenBeatenAndKeptPerMode) {
    auto d = onTitle(3);
    game::Game& g = gameOf(*d);
    auto seedOf = [&](int mode) { return g.replays.best(g, mode) ? static_cast<int>(g.replays.best(g, mode)->seed) : -1; };
    struct Step {
        int mode;
        std::int64_t score;
        std::uint32_t seed;
        int keptSeed;   // the seed of the mode's best afterwards; -1 none
    };
    const Step steps[] = {
        {1, 0, 1, -1},    // a run without a point is no best
        {1, 12, 2, 2},    // the first scoring run is
        {1, 12, 3, 2},    // a tie does not replace it
        {1, 11, 4, 2},    // nor a lower score
        {1, 13, 5, 5},    // a higher one does
        {2, 3, 6, 6},     // each mode has its own
        {3, 1, 7, 7},
        {1, 2, 8, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("mode " + std::to_string(s.mode) + " score " + std::to_string(s.score));
        g.replays.runRecorded(g, scored(s.mode, s.score, s.seed));
        EXPECT_EQ(seedOf(s.mode), s.keptSeed);
        // As a run's end does after it: the record takes the new best.
        auto& best = g.myData.settings.best(s.mode);
        best = std::max(best, s.score);
    }
    EXPECT_EQ(seedOf(2), 6);
    EXPECT_EQ(seedOf(3), 7);
    for (const char* name : {"best-normal.qlreplay", "best-reverse.qlreplay", "best-hardcore.qlreplay"})
        EXPECT_TRUE(d->fakes.files.exists(Folder::Replays, name)) << name;
    // Written whole through a temporary file: nothing else is left in the folder.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(d->fakes.files.path(Folder::Replays, ""))) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 3);
}

// The record says whether a run is a new best: a run below it leaves the best replay
// unread, whatever that file holds.
TEST(ReplayBest, ARunBelowTheRecordsBestLeavesTheBestReplayUnread) {
    auto d = onTitle(3);
    game::Game& g = gameOf(*d);
    g.myData.settings.bestScore = 13;
    ASSERT_TRUE(d->fakes.files.writeAtomic(Folder::Replays, "best-normal.qlreplay", "not read"));
    for (std::int64_t score : {5, 13}) g.replays.runRecorded(g, scored(1, score, 9));
    EXPECT_EQ(d->fakes.files.read(Folder::Replays, "best-normal.qlreplay").value_or(""), "not read");
    EXPECT_FALSE(d->fakes.files.exists(Folder::Replays, "best-normal.qlreplay.unread-1"));
    g.replays.runRecorded(g, scored(1, 14, 10));
    ASSERT_TRUE(g.replays.best(g, 1));
    EXPECT_EQ(g.replays.best(g, 1)->seed, 10u);
    EXPECT_EQ(d->fakes.files.read(Folder::Replays, "best-normal.qlreplay.unread-1").value_or(""), "not read");
}

TEST(ReplayBest, AnUnreadableBestIsKeptAsideNotOverwritten) {
    auto d = onTitle(3);
    game::Game& g = gameOf(*d);
    ASSERT_TRUE(d->fakes.files.writeAtomic(Folder::Replays, "best-normal.qlreplay", "{\"quillopReplay\":9}"));
    g.replays.runRecorded(g, scored(1, 4, 77));
    ASSERT_TRUE(g.replays.best(g, 1));
    EXPECT_EQ(g.replays.best(g, 1)->seed, 77u);
    EXPECT_EQ(d->fakes.files.read(Folder::Replays, "best-normal.qlreplay.unread-1").value_or(""), "{\"quillopReplay\":9}");
}

// ---------------------------------------------------------------- damaged and hostile files

std::string validText() { return game::replayText(scored(1, 3, 42)); }

TEST(ReplayFile, WrittenAndReadBackTheSame) {
    game::Replay r = scored(2, 5, 4000000000u);
    r.pool = {5, 0, 3, 1};
    r.taps = {400, 1217, 2033};
    r.pauses = {{2500, {6450, false}}, {8000, {8200, true}}, {9000}};
    r.continues = {{7000, true}};
    r.quit = 9300;
    r.judged.back() = -r.judged.back();
    r.phase = 33;
    std::string why;
    auto back = game::parseReplay(game::replayText(r), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(game::replayText(*back), game::replayText(r));
    EXPECT_EQ(back->seed, 4000000000u);
    EXPECT_EQ(back->pauses[2].resumed.at, -1);
    EXPECT_TRUE(back->pauses[1].resumed.betweenSteps);
    EXPECT_FALSE(back->pauses[0].resumed.betweenSteps);
    EXPECT_LT(game::replayText(r).size(), 1000u) << "a few hundred bytes";
}

constexpr std::int64_t kMinI64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();

TEST(ReplayFile, DamagedAndHostileTextsAreRefusedWithOneLine) {
    auto with = [](const std::function<void(nlohmann::json&)>& change) {
        auto j = nlohmann::json::parse(validText());
        change(j);
        return j.dump();
    };
    std::string manyTaps = "[";
    for (int i = 1; i <= 200001; ++i) manyTaps += std::to_string(i) + (i < 200001 ? "," : "]");
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"empty", "", "not a replay"},
        {"not JSON", "quillop", "not a replay"},
        {"another document", "{\"version\":1}", "not a Quillop replay"},
        {"deeply nested", std::string(5000, '[') + std::string(5000, ']'), "not a replay"},
        {"a newer format", with([](auto& j) { j["quillopReplay"] = 2; }), "replay format 2"},
        {"other rules", with([](auto& j) { j["rules"] = 2; j["game"] = "1.4"; }), "needs Quillop 1.4 (run rules 2)"},
        {"no mode", with([](auto& j) { j.erase("mode"); }), "\"mode\""},
        {"mode 4", with([](auto& j) { j["mode"] = 4; }), "\"mode\" is out of range"},
        {"mode as text", with([](auto& j) { j["mode"] = "1"; }), "not a whole number"},
        {"seed too large", with([](auto& j) { j["seed"] = 4294967296LL; }), "\"seed\""},
        {"negative time", with([](auto& j) { j["taps"] = {100, -5}; }), "out of range"},
        {"taps out of order", with([](auto& j) { j["taps"] = {900, 400}; }), "out of order"},
        {"two taps at once", with([](auto& j) { j["taps"] = {400, 400}; }), "out of order"},
        {"huge count", with([&](auto& j) { j["taps"] = nlohmann::json::parse(manyTaps); }), "too many"},
        {"a time of years", with([](auto& j) { j["taps"] = {99999999999LL}; }), "out of range"},
        {"a huge number", with([](auto& j) { j["judged"] = {18446744073709551615ULL}; }), "out of range"},
        // The extremes of a 64-bit number, which have no room for a sign turned or a step added.
        {"the most negative judged pair", with([](auto& j) { j["judged"] = {kMinI64}; }), "out of range"},
        {"the largest judged pair", with([](auto& j) { j["judged"] = {kMaxI64}; }), "out of range"},
        {"a judged pair just past a day back", with([](auto& j) { j["judged"] = {-86400001}; }), "out of range"},
        {"the most negative tap", with([](auto& j) { j["taps"] = {kMinI64}; }), "out of range"},
        {"the most negative pause", with([](auto& j) { j["pauses"] = {{kMinI64, 400, 0}}; }), "out of range"},
        {"a pause that ends at the largest time", with([](auto& j) { j["pauses"] = {{500, kMaxI64, 0}}; }), "out of range"},
        {"an endless pause at the most negative time", with([](auto& j) { j["pauses"] = {{kMinI64}}; }), "out of range"},
        {"the most negative continue", with([](auto& j) { j["continues"] = {{kMinI64, 1}}; }), "out of range"},
        {"the most negative quit", with([](auto& j) { j["quit"] = kMinI64; }), "\"quit\""},
        {"the most negative best", with([](auto& j) { j["best"] = kMinI64; }), "\"best\""},
        {"the most negative score", with([](auto& j) { j["outcome"]["score"] = kMinI64; }), "\"score\""},
        {"the most negative gates", with([](auto& j) { j["outcome"]["gates"] = kMinI64; }), "\"gates\""},
        {"the most negative seed", with([](auto& j) { j["seed"] = kMinI64; }), "\"seed\""},
        {"the most negative phase", with([](auto& j) { j["phase"] = kMinI64; }), "\"phase\""},
        {"the most negative format", with([](auto& j) { j["quillopReplay"] = kMinI64; }), "format number"},
        {"the most negative colour", with([](auto& j) { j["pool"] = {kMinI64, 1}; }), "0 to 5"},
        {"the most negative board", with([](auto& j) { j["device"]["board"] = {kMinI64, 569}; }), "\"board\""},
        {"the largest pixels", with([](auto& j) { j["device"]["pixels"] = {405, 18446744073709551615ULL}; }), "\"pixels\""},
        {"a pause that ends before it starts", with([](auto& j) { j["pauses"] = {{500, 400, 0}}; }), "out of range"},
        {"an endless pause in the middle", with([](auto& j) { j["pauses"] = {{500}, {900, 1200, 1}}; }), "never ends"},
        {"a pause of two numbers", with([](auto& j) { j["pauses"] = {{500, 900}}; }), "\"pauses\""},
        {"a continue without its kind", with([](auto& j) { j["continues"] = {7000}; }), "\"continues\""},
        {"a pool of seven", with([](auto& j) { j["pool"] = {0, 1, 2, 3, 4, 5, 0}; }), "\"pool\""},
        {"a colour twice", with([](auto& j) { j["pool"] = {1, 1}; }), "twice"},
        {"a seventh colour", with([](auto& j) { j["pool"] = {6, 1}; }), "0 to 5"},
        {"no device", with([](auto& j) { j.erase("device"); }), "\"device\""},
        {"a board of nothing", with([](auto& j) { j["device"]["board"] = {0, 569}; }), "\"board\""},
        {"phase 50", with([](auto& j) { j["phase"] = 50; }), "\"phase\""},
        {"wave 7", with([](auto& j) { j["outcome"]["wave"] = 7; }), "\"wave\""},
        {"no outcome", with([](auto& j) { j.erase("outcome"); }), "\"outcome\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(game::parseReplay(c.text, why).has_value());
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
    }
    // Cut anywhere, the file is refused.
    const std::string good = validText();
    std::string why;
    ASSERT_TRUE(game::parseReplay(good, why)) << why;
    for (std::size_t cut = 0; cut + 2 < good.size(); cut += 7) EXPECT_FALSE(game::parseReplay(good.substr(0, cut), why)) << cut;
}

TEST(ReplayFile, TheBoundedReaderRefusesWhatIsNoReplayFile) {
    char tmpl[] = "/tmp/quillop-replayfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::string why;
    {
        std::ofstream big(dir + "/big.qlreplay", std::ios::binary);
        big.seekp(100LL * 1024 * 1024);
        big.put('}');
    }
    EXPECT_FALSE(game::readReplayFile(dir + "/big.qlreplay", why));
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
    ASSERT_EQ(mkfifo((dir + "/pipe.qlreplay").c_str(), 0600), 0);
    EXPECT_FALSE(game::readReplayFile(dir + "/pipe.qlreplay", why)) << "a pipe answers at once";
    EXPECT_NE(why.find("not a plain file"), std::string::npos) << why;
    EXPECT_FALSE(game::readReplayFile(dir, why));
    EXPECT_NE(why.find("a folder"), std::string::npos) << why;
    EXPECT_FALSE(game::readReplayFile(dir + "/missing.qlreplay", why));
    EXPECT_NE(why.find("missing"), std::string::npos) << why;
    std::ofstream(dir + "/good.qlreplay") << validText();
    EXPECT_TRUE(game::readReplayFile(dir + "/good.qlreplay", why)) << why;
    std::filesystem::remove_all(dir);
}

// A replay made on another board is refused by this one, naming how to play it.
TEST(ReplayFile, ABoardOfAnotherShapeRefusesIt) {
    auto d = onTitle(3);
    game::Game& g = gameOf(*d);
    game::Replay r = scored(1, 3, 1);
    r.boardH = 693;
    r.pixelW = 1170;
    r.pixelH = 2532;
    r.model = "Web Browser";
    std::string why;
    EXPECT_FALSE(g.replays.play(g, r, game::ReplaySession::From::Watch, nullptr, why));
    EXPECT_NE(why.find("320x693"), std::string::npos) << why;
    EXPECT_NE(why.find("Web Browser, 1170x2532"), std::string::npos) << why;
    // How to open it elsewhere is the command line's to say, not the game's.
    EXPECT_EQ(why.find("--device"), std::string::npos) << why;
    EXPECT_EQ(d->currentScene(), "title");
}

// ---------------------------------------------------------------- the title's attract mode and Watch

// Plays a run of `mode` that lets its n-th pair fail, so that it is the mode's kept best, and
// comes back to the title.
void recordABest(Driver& d, int mode, int miss) {
    gameOf(d).myData.settings.mode = mode;
    LateTapper bot{d, {miss}};
    d.runner().afterStep = [&] { bot.step(); };
    d.engine().scenes().gotoScene("gameplay", "crossFade", 300);
    ASSERT_TRUE(stepUntil(d, [&] { return d.currentScene() == "title" && !d.engine().scenes().transitioning(); }, 120000));
    d.runner().afterStep = nullptr;
    ASSERT_TRUE(gameOf(d).replays.best(gameOf(d), mode));
}

bool attractOn(Driver& d) {
    auto* g = runOf(d);
    return g && g->playingReplay() && testsupport::findNamed(d.engine().sceneLayer(), "replayLabel");
}

std::string bytesOf(Driver& d, Folder f, const std::string& name) {
    return d.fakes.files.read(f, name, 64u << 20).value_or("(none)");
}

// 20 s after the last input on the title, the mode's best plays by itself, silently; any tap,
// key or click, even one in the first step of it, returns to the title at once and presses
// nothing there.
TEST(ReplayAttract, TwentySecondsIdleOnTheTitlePlaysTheBestUntilAnyInput) {
    auto d = onTitle(8);
    ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 12));
    const double W = d->engine().contentW(), H = d->engine().contentH();
    auto play = testsupport::findNamed(d->engine().sceneLayer(), "playBu");
    ASSERT_TRUE(play);
    const double playX = play->x, playY = play->y;
    struct Input {
        const char* name;
        std::function<void()> send;
        std::int64_t after;   // ms into the attract run
    };
    const Input inputs[] = {
        {"tap", [&] { d->tap(W / 2, H / 2); }, 3000},
        {"click where Play is", [&] { d->tap(playX, playY); }, 5000},
        {"space", [&] { d->key("space"); }, 2000},
        {"escape", [&] { d->key("back"); }, 2000},
        {"tab", [&] { d->key("tab"); }, 2000},
        {"tap in its first step", [&] { d->tap(W / 2, H / 2); }, 0},
    };
    std::int64_t idleFrom = d->now();   // the title has just shown
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.name);
        ASSERT_TRUE(stepUntil(*d, [&] { return d->now() - idleFrom >= 19900; }, 30000));
        ASSERT_EQ(d->currentScene(), "title") << "not before 20 s";
        ASSERT_TRUE(stepUntil(*d, [&] { return attractOn(*d); }, 1000)) << "by 20 s";
        const std::string record = bytesOf(*d, Folder::Documents, "settings.json");
        const std::size_t sounds = d->fakes.audio.played.size();
        d->advance(in.after);
        ASSERT_TRUE(attractOn(*d));
        EXPECT_EQ(d->fakes.audio.played.size(), sounds) << "the attract mode is silent";
        in.send();
        idleFrom = d->now();
        EXPECT_EQ(d->currentScene(), "title") << "at once";
        d->advance(2000);
        EXPECT_EQ(d->currentScene(), "title") << "the input pressed nothing on the title";
        // Not even the key's release: a ring shown or a button pressed would be input too.
        EXPECT_FALSE(d->engine().keyFocus().ringShown());
        EXPECT_EQ(d->overlay(), "");
        EXPECT_EQ(bytesOf(*d, Folder::Documents, "settings.json"), record);
    }
}

// A whole attract run, from the idle title to its end and back, leaves the record, the
// statistics, the achievements, the leaderboards and the analytics as they were.
TEST(ReplayAttract, AWholeAttractRunLeavesTheRecordByteForByte) {
    auto d = onTitle(8);
    ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 14));
    game::Game& g = gameOf(*d);
    d->advance(3000);
    const std::string record = bytesOf(*d, Folder::Documents, "settings.json");
    const std::string best = bytesOf(*d, Folder::Replays, "best-normal.qlreplay");
    const auto events = d->fakes.analytics.events;
    const auto requests = d->fakes.gameNetwork.requests.size();
    const auto colors = g.myData.colors;
    ASSERT_TRUE(stepUntil(*d, [&] { return attractOn(*d); }, 25000));
    ASSERT_TRUE(stepUntil(*d, [&] { return d->currentScene() == "title"; }, 120000)) << "it ends by itself";
    d->advance(2000);
    EXPECT_EQ(bytesOf(*d, Folder::Documents, "settings.json"), record);
    EXPECT_EQ(bytesOf(*d, Folder::Replays, "best-normal.qlreplay"), best);
    EXPECT_EQ(d->fakes.analytics.events, events);
    EXPECT_EQ(d->fakes.gameNetwork.requests.size(), requests);
    EXPECT_EQ(g.myData.colors, colors);
    EXPECT_FALSE(g.myData.titleBestSeq);
    // The player's own next run is a run like any other.
    auto play = testsupport::findNamed(d->engine().sceneLayer(), "playBu");
    d->tap(play->x, play->y);
    ASSERT_TRUE(stepUntil(*d, [&] { return d->currentScene() == "gameplay"; }, 2000));
    EXPECT_FALSE(runOf(*d)->playingReplay());
}

// Input on the title puts the attract mode off: a tap at 15 s starts the 20 s again from the
// tap, so the best plays at 35 s and not at 20.
TEST(ReplayAttract, InputOnTheTitlePutsItOffByTwentySecondsFromTheInput) {
    auto d = onTitle(8);
    ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 6));
    const std::int64_t shown = d->now();
    d->advance(15000);
    ASSERT_EQ(d->currentScene(), "title");
    d->tap(5, 5);   // on nothing
    const std::int64_t tapped = d->now();
    ASSERT_TRUE(stepUntil(*d, [&] { return d->now() - shown >= 20500; }, 10000));
    EXPECT_FALSE(attractOn(*d)) << "put off at 20 s";
    EXPECT_EQ(d->currentScene(), "title");
    ASSERT_TRUE(stepUntil(*d, [&] { return d->now() - tapped >= 19900; }, 30000));
    EXPECT_FALSE(attractOn(*d)) << "not before 20 s after the tap";
    ASSERT_TRUE(stepUntil(*d, [&] { return attractOn(*d); }, 1000)) << "20 s after the tap";
}

// The label over an attract run sits inside the board's left half in every language, at no
// less than the board's smallest text (the tutorial's tap hint: 14.5 in German, 15 in French).
TEST(ReplayAttract, TheReplayLabelFitsInsideTheBoardInEveryLanguage) {
    struct Case {
        const char* locale;
        double smallest;
    } cases[] = {{"de", 14.5}, {"fr", 15}, {"es", 14}, {"nl", 18}, {"ru", 15}, {"en", 18}, {"ja", 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        DriverOptions o;   // real text sizes
        o.seed = 8;
        o.locale = c.locale;
        auto d = std::make_unique<Driver>(o);
        d->start();
        gameOf(*d).myData.settings.loadTute = false;
        d->advance(3400);
        ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 4));
        ASSERT_TRUE(stepUntil(*d, [&] { return attractOn(*d); }, 25000));
        auto label = testsupport::findNamed(d->engine().sceneLayer(), "replayLabel");
        ASSERT_TRUE(label);
        const double W = d->engine().contentW();
        const double left = label->x - label->width / 2, right = label->x + label->width / 2;
        EXPECT_GE(left, 0) << label->text;
        EXPECT_LE(right, W / 2 - 2.5) << label->text << " reaches the centre line";
        EXPECT_GE(label->fontSize, c.smallest) << label->text;
        EXPECT_LE(label->fontSize, 22) << label->text;
    }
}

// Where the recorded player sat at the continue offer (the offer, the video), the attract
// mode shows the offer for a moment and goes on, and the rest of the run plays as recorded.
TEST(ReplayAttract, AContinueIsAShortCutNotTheRecordedWait) {
    auto d = onTitle(21);
    game::Game& g = gameOf(*d);
    g.adManager = std::make_unique<ReadyVideo>();
    g.myData.continueFrequency = 1;
    g.myData.settings.bestScore = 30;   // a death from 15 up earns an offer
    g.myData.settings.mode = 1;
    LateTapper bot{*d, {20, 10}};
    d->runner().afterStep = [&] { bot.step(); };
    d->engine().scenes().gotoScene("gameplay", "crossFade", 300);
    bool ran = false;
    ASSERT_TRUE(stepUntil(*d, [&] {
        ran = ran || runOf(*d);
        return ran && d->currentScene() == "title" && !d->engine().scenes().transitioning();
    }, 10 * 60 * 1000));
    d->runner().afterStep = nullptr;
    auto kept = g.replays.best(g, 1);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->continues.size(), 1u);
    // The recorded wait: from the death (the 19th judged pair, a miss) to the continue.
    std::int64_t death = -1;
    for (auto j : kept->judged)
        if (j < 0) {
            death = -j;
            break;
        }
    ASSERT_GT(death, 0);
    const std::int64_t recordedWait = kept->continues[0].at - death;
    ASSERT_GE(recordedWait, 3000) << "the offer and the video took their time";

    ASSERT_TRUE(stepUntil(*d, [&] { return attractOn(*d); }, 25000));
    ASSERT_TRUE(stepUntil(*d, [&] { return runOf(*d) && runOf(*d)->gameOver; }, 120000)) << "the recorded death";
    const std::int64_t died = d->now();
    bool offerShown = false;
    ASSERT_TRUE(stepUntil(*d, [&] {
        if (auto o = testsupport::findNamed(d->engine().sceneLayer(), "attractContinue"); o && o->alpha > 0.9)
            offerShown = true;
        return !runOf(*d) || !runOf(*d)->gameOver;
    }, 10000));
    ASSERT_TRUE(runOf(*d)) << "the attract run ended at the death instead of continuing";
    const std::int64_t waited = d->now() - died;
    EXPECT_TRUE(offerShown) << "the continue is shown, briefly";
    EXPECT_LE(waited, 2000) << "not the recorded " << recordedWait << " ms";
    EXPECT_GE(waited, 1000) << "long enough to see the death";
    // After it the run is the one recorded, to its end.
    std::int64_t finalScore = -1;
    ASSERT_TRUE(stepUntil(*d, [&] {
        if (runOf(*d)) finalScore = g.myData.score;
        return d->currentScene() == "title";
    }, 120000));
    EXPECT_EQ(finalScore, kept->score);
    EXPECT_EQ(testsupport::findNamed(d->engine().sceneLayer(), "attractContinue"), nullptr);
}

// The death of a replayed run shakes the player's controller only where the player started
// the replay: the Watch button, a file opened. One playing by itself on the title, or a check,
// leaves the controller alone.
struct CountedRumble : platform::Rumble {
    int count = 0;
    void rumble(int) override { ++count; }
};

TEST(ReplayRumble, OnlyAReplayThePlayerStartedShakesTheController) {
    using From = game::ReplaySession::From;
    struct Case {
        const char* name;
        std::optional<From> from;   // none: the title's own, after 20 s idle
        int shakes;
    };
    const Case cases[] = {
        {"attract", std::nullopt, 0},
        {"check", From::Check, 0},
        {"watch", From::Watch, 1},
        {"file", From::File, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = onTitle(8);
        ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 6));
        game::Game& g = gameOf(*d);
        ASSERT_TRUE(g.myData.settings.sfxOn);
        CountedRumble pad;
        g.services.rumble = &pad;
        bool done = false;
        if (c.from) {
            std::string why;
            ASSERT_TRUE(g.replays.play(g, *g.replays.best(g, 1), *c.from, [&](const game::ReplayOutcome&) { done = true; },
                                       why))
                << why;
        } else {
            ASSERT_TRUE(stepUntil(*d, [&] { return attractOn(*d); }, 25000)) << "awaited the attract run";
        }
        ASSERT_TRUE(stepUntil(*d, [&] { return (done || !c.from) && runOf(*d) && runOf(*d)->gameOver; }, 60000))
            << "awaited the replayed run's death";
        d->advance(500);
        EXPECT_EQ(pad.count, c.shakes);
        g.services.rumble = nullptr;
    }
}

// Watches the normal mode's best with the Watch button's session and comes back to the title.
void watchTheBest(Driver& d) {
    game::Game& g = gameOf(d);
    std::string why;
    ASSERT_TRUE(g.replays.play(g, *g.replays.best(g, 1), game::ReplaySession::From::Watch, nullptr, why)) << why;
    ASSERT_TRUE(stepUntil(d, [&] { return runOf(d) != nullptr; }, 5000)) << "awaited the replay's board";
    ASSERT_TRUE(stepUntil(d, [&] { return d.currentScene() == "title" && !d.engine().scenes().transitioning(); },
                          60000))
        << "awaited the title after the replay";
}

// The push registration the title makes once three runs are played happens at its showing
// after a replay too, and is kept in the record as at any other: the next start does not
// ask again.
TEST(ReplayPush, TheRegistrationAfterAReplayIsSaved) {
    auto d = onTitle(8);
    ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 6));
    game::Game& g = gameOf(*d);
    g.myData.gamesInSession = {3, 0, 0};
    ASSERT_FALSE(g.myData.settings.pushShown);
    const std::size_t before = d->fakes.push.registrations.size();
    ASSERT_NO_FATAL_FAILURE(watchTheBest(*d));
    d->advance(1000);
    EXPECT_EQ(d->fakes.push.registrations.size(), before + 1);
    auto saved = nlohmann::json::parse(bytesOf(*d, Folder::Documents, "settings.json"), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.value("pushShown", false), true);
}

// Watched from the title, a replay is followed by no save: the title it comes back to leaves
// the record's file byte for byte, though the game holds a change a save would write.
TEST(ReplayWatch, BackOnTheTitleTheRecordIsNotSaved) {
    auto d = onTitle(8);
    ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 6));
    game::Game& g = gameOf(*d);
    d->advance(1000);
    const std::string record = bytesOf(*d, Folder::Documents, "settings.json");
    g.myData.settings.extra["heldInMemory"] = true;
    ASSERT_NO_FATAL_FAILURE(watchTheBest(*d));
    d->advance(3000);
    EXPECT_EQ(bytesOf(*d, Folder::Documents, "settings.json"), record);
}

TEST(ReplayAttract, WithoutABestTheTitleStaysPut) {
    auto d = onTitle(8);
    d->advance(60000);
    EXPECT_EQ(d->currentScene(), "title");
}

// With a best to watch, the button's word stands out from the button by 4.5:1 at least, in a
// language where it had to grow its button too.
TEST(ReplayWatch, TheWatchWordIsClearAgainstItsButton) {
    for (const char* locale : {"en", "ru"}) {
        SCOPED_TRACE(locale);
        DriverOptions o;   // real text sizes and pixels
        o.seed = 8;
        o.locale = locale;
        auto d = std::make_unique<Driver>(o);
        d->start();
        gameOf(*d).myData.settings.loadTute = false;
        d->advance(3400);
        ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 4));
        auto stats = testsupport::findNamed(d->engine().sceneLayer(), "statsBu");
        d->tap(stats->x, stats->y);
        ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay() == "statsOverlay" && !d->engine().scenes().transitioning(); },
                              3000));
        d->advance(500);
        auto word = testsupport::findNamed(d->engine().overlayLayer(), "statsWatchTxt");
        ASSERT_TRUE(word);
        ASSERT_EQ(word->alpha, 1) << "there is a best to watch";
        engine::Bounds b;
        ASSERT_TRUE(engine::worldBounds(*word, b));
        EXPECT_GE(gametest::drawnContrast(*d, b), 4.5) << word->text;
    }
}

// The statistics page of a mode watches that mode's best; greyed when it has none, and not on
// the all-modes page.
TEST(ReplayWatch, EachModesPageWatchesItsBestAndIsGreyedWithoutOne) {
    auto d = onTitle(8);
    ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 9));
    gameOf(*d).myData.settings.mode = 1;
    auto named = [&](const char* n) { return testsupport::findNamed(d->engine().overlayLayer(), n); };
    auto tapOn = [&](const engine::Obj& o) { d->tap(o->x, o->y); };
    auto stats = testsupport::findNamed(d->engine().sceneLayer(), "statsBu");
    ASSERT_TRUE(stats);
    tapOn(stats);
    ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay() == "statsOverlay" && !d->engine().scenes().transitioning(); }, 3000));
    ASSERT_TRUE(named("statsWatchBu"));
    EXPECT_EQ(named("statsWatchBu")->alpha, 1.0);
    EXPECT_EQ(named("statsWatchTxt")->text, "WATCH");
    tapOn(named("statsArrowRight"));   // reverse: no best yet
    EXPECT_EQ(named("statsWatchBu")->alpha, 0.3);
    tapOn(named("statsWatchBu"));
    d->advance(1000);
    EXPECT_EQ(d->overlay(), "statsOverlay") << "a greyed Watch does nothing";
    tapOn(named("statsArrowRight"));
    tapOn(named("statsArrowRight"));   // all modes
    EXPECT_FALSE(named("statsWatchBu")->visible);
    for (int i = 0; i < 3; ++i) tapOn(named("statsArrowLeft"));
    tapOn(named("statsWatchBu"));
    ASSERT_TRUE(stepUntil(*d, [&] { return runOf(*d) && runOf(*d)->playingReplay(); }, 3000));
    EXPECT_EQ(runOf(*d)->mode(), 1);
    EXPECT_TRUE(testsupport::findNamed(d->engine().sceneLayer(), "replayLabel"));
}

// ---------------------------------------------------------------- sharing and opening files

// The desktop's share panel saves the mode's best run beside the share picture; without a
// best it offers nothing more.
TEST(ReplayShare, TheSharePanelSavesTheBestRunBesideThePicture) {
    auto d = onTitle(8);
    game::Game& g = gameOf(*d);
    platform::StandInShareSheet sheet{d->engine(), d->fakes.ui, "fluctuation_rg"};
    g.services.share = &sheet;
    auto extra = [&] { return testsupport::findNamed(d->engine().topLayer(), "shareExtra"); };
    game::shareActivity(g);
    ASSERT_TRUE(sheet.shown());
    EXPECT_EQ(extra(), nullptr) << "no best run yet";
    sheet.close();
    d->advance(500);

    ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 7));
    game::shareActivity(g);
    ASSERT_TRUE(sheet.shown());
    ASSERT_TRUE(extra());
    d->tap(extra()->x, extra()->y);
    EXPECT_EQ(bytesOf(*d, Folder::Documents, "best-normal.qlreplay"), bytesOf(*d, Folder::Replays, "best-normal.qlreplay"));
    EXPECT_NE(testsupport::findNamed(d->engine().topLayer(), "shareNote")->text.find("best-normal.qlreplay"),
              std::string::npos);
    sheet.close();
    d->advance(500);
    g.services.share = nullptr;
}

// A replay file given to the window plays once the title is up; one that cannot be played is
// said in an alert and the game stays where it is.
TEST(ReplayShare, AFileGivenToTheWindowPlaysOrIsRefusedInAnAlert) {
    auto d = onTitle(8);
    game::Game& g = gameOf(*d);
    ASSERT_NO_FATAL_FAILURE(recordABest(*d, 1, 6));
    const std::string dir = d->fakes.files.path(Folder::Temporary, "");
    const std::string good = dir + "/dropped.qlreplay", bad = dir + "/bad.qlreplay";
    std::ofstream(good) << bytesOf(*d, Folder::Replays, "best-normal.qlreplay");
    std::ofstream(bad) << "{\"quillopReplay\":1,\"rules\":7}";
    const std::size_t alerts = d->fakes.ui.alerts.size();
    d->runner().openFile(bad);
    ASSERT_EQ(d->fakes.ui.alerts.size(), alerts + 1);
    EXPECT_NE(d->fakes.ui.alerts.back().message.find("run rules 7"), std::string::npos) << d->fakes.ui.alerts.back().message;
    d->advance(1000);
    EXPECT_EQ(d->currentScene(), "title");
    d->runner().openFile(good);
    ASSERT_TRUE(stepUntil(*d, [&] { return runOf(*d) && runOf(*d)->playingReplay(); }, 2000));
    EXPECT_EQ(g.replays.playing->from, game::ReplaySession::From::File);
}

}  // namespace
