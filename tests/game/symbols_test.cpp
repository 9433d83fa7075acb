// Colour symbols: one shape per colour, the same on blocks and gate halves, following what
// they mark, absent with the switch off, and kept in the record.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "GameTestUtil.h"
#include "game/scenes/gameplay.h"

namespace {

using namespace gametest;

void collect(const engine::Obj& o, const std::string& name, std::vector<engine::Obj>& out) {
    if (!o || !o->alive()) return;
    if (o->name == name) out.push_back(o);
    for (auto& c : o->children) collect(c, name, out);
}

// Starts a run with the switch as given and plays it for `ms` without tapping.
std::vector<engine::Obj> runWithSymbols(Driver& d, bool on, std::int64_t ms) {
    d.start();
    gameOf(d).myData.settings.symbolsOn = on;
    gameOf(d).myData.settings.loadTute = false;
    d.advance(3400);
    auto play = testsupport::findNamed(d.engine().sceneLayer(), "playBu");
    d.tap(play->x, play->y);
    d.advance(ms);
    std::vector<engine::Obj> syms;
    collect(d.engine().sceneLayer(), "symbol", syms);
    return syms;
}

TEST(ColourSymbols, OneShapePerPaletteColour) {
    using namespace game::palette;
    std::set<std::string> shapes;
    for (const auto& c : standardColors()) shapes.insert(symbolImage(c));
    shapes.insert(symbolImage(white));
    EXPECT_EQ(shapes.size(), 7u);
    EXPECT_EQ(symbolImage(cyan), symbolImage(engine::Color{0, 1, 1}));
}

TEST(ColourSymbols, EveryBlockAndGateHalfCarriesItsColoursShapeAndItFollows) {
    Driver d(onDevice("Linux Desktop", 405, 720));
    auto syms = runWithSymbols(d, true, 2500);
    auto* g = dynamic_cast<game::Gameplay*>(d.engine().scenes().current());
    ASSERT_NE(g, nullptr);
    ASSERT_GE(g->gateList.size(), 2u);
    std::vector<engine::Obj> marked{g->visibleBlock1, g->visibleBlock2};
    for (auto& h : g->gateList)
        if (!h->dead) marked.push_back(h->obj);
    ASSERT_EQ(syms.size(), marked.size());
    for (const auto& o : marked) {
        bool found = false;
        for (const auto& s : syms)
            if (std::fabs(s->x - o->x) < 1e-9 && std::fabs(s->y - o->y) < 1e-9) {
                found = true;
                EXPECT_EQ(s->image, game::palette::symbolImage(o->fill)) << o->name;
                EXPECT_DOUBLE_EQ(s->alpha, 0.55 * o->alpha);
                EXPECT_EQ(s->parent(), o->parent());
            }
        EXPECT_TRUE(found) << o->name << " has no symbol";
    }
    // A swap slides the blocks; their shapes go with them.
    d.tap(d.engine().contentW() / 2, d.engine().contentH() / 2);
    d.advance(200);
    syms.clear();
    collect(d.engine().sceneLayer(), "symbol", syms);
    int onBlocks = 0;
    for (const auto& s : syms)
        for (const auto& b : {g->visibleBlock1, g->visibleBlock2})
            if (std::fabs(s->x - b->x) < 1e-9 && std::fabs(s->y - b->y) < 1e-9 &&
                s->image == game::palette::symbolImage(b->fill))
                ++onBlocks;
    EXPECT_EQ(onBlocks, 2);
}

TEST(ColourSymbols, NoneWhenSwitchedOff) {
    Driver d(onDevice("Linux Desktop", 405, 720));
    EXPECT_TRUE(runWithSymbols(d, false, 2500).empty());
}

TEST(ColourSymbols, SwitchIsKeptAndOlderRecordsLoadWithItOff) {
    json stored = newRecord("20261223", "de");
    stored["bestScore"] = 17;
    stored["totalGames"] = 3;
    {
        Driver d(onDevice("Linux Desktop", 405, 720));
        storeRecord(d, stored.dump());
        d.start();
        EXPECT_FALSE(gameOf(d).myData.settings.symbolsOn);
        EXPECT_EQ(gameOf(d).myData.settings.bestScore, 17);
        EXPECT_EQ(gameOf(d).myData.settings.language, "de");
        gameOf(d).myData.settings.symbolsOn = true;
        game::mydata::save(gameOf(d));
        EXPECT_EQ(savedRecord(d)["symbolsOn"], true);
        stored = savedRecord(d);
    }
    Driver d2(onDevice("Linux Desktop", 405, 720));
    storeRecord(d2, stored.dump());
    d2.start();
    EXPECT_TRUE(gameOf(d2).myData.settings.symbolsOn);
}

}  // namespace
