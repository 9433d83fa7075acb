// Colour symbols, judged from the pixels as drawn: they stand out from every fill by the
// contrast rule of the web's accessibility guidelines, stay apart from each other when small,
// are never covered by the tails or the gates, change with a recolour in the same frame, and
// show the same shape for a colour wherever it appears.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameTestUtil.h"
#include "app/DemoPlayer.h"
#include "app/DemoVision.h"
#include "engine/Scenes.h"
#include "game/helpers/ads/adManager.h"
#include "game/helpers/socialUtil.h"
#include "game/scenes/gameplay.h"
#include "platform/standin/StandInShare.h"
#include "platform/sdl/SdlPictureWriter.h"
#include "platform/sdl/SdlCanvas.h"

namespace {

using namespace gametest;

// The six colours of the colour sets.
const std::vector<std::pair<const char*, engine::Color>> kFills{
    {"cyan", {0, 1, 1}}, {"magenta", {1, 0, 1}}, {"yellow", {1, 1, 0}},
    {"blue", {0, 0, 1}}, {"red", {1, 0, 0}},     {"green", {0, 1, 0}}};

void collect(const engine::Obj& o, const std::string& name, std::vector<engine::Obj>& out) {
    if (!o || !o->alive()) return;
    if (o->name == name) out.push_back(o);
    for (auto& c : o->children) collect(c, name, out);
}

// ------------------------------------------------------------------ pixels and contrast

struct Frame {
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]; }
};

Frame grab(Driver& d) {
    Frame f;
    EXPECT_TRUE(d.runner().readFrame(f.px, f.w, f.h));
    return f;
}

// Relative luminance of an sRGB value in 0..1, and the contrast ratio of two luminances.
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(double r, double g, double b) { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }
double luminance(std::uint32_t argb) {
    return luminance(((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0);
}
double luminance(const engine::Color& c) { return luminance(c.r, c.g, c.b); }
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }
// Near black: darker than any fill of the board, blue (0.0722) included.
bool black(std::uint32_t argb) { return luminance(argb) < 0.02; }

struct Box {
    int x0, y0, x1, y1;   // pixels; x1, y1 not included
};

// The pixels a symbol may cover, one pixel more on each side.
Box boxOf(Driver& d, const engine::Obj& sym) {
    double cx = 0, cy = 0, px = 0, py = 0;
    sym->worldTransform().apply(0, 0, cx, cy);
    platform::SdlCanvas* c = d.runner().canvas();
    c->contentToPixel(cx, cy, px, py);
    const double hw = sym->width * std::fabs(sym->xScale) * c->scale() / 2 + 1;
    const double hh = sym->height * std::fabs(sym->yScale) * c->scale() / 2 + 1;
    return {static_cast<int>(std::floor(px - hw)), static_cast<int>(std::floor(py - hh)),
            static_cast<int>(std::ceil(px + hw)), static_cast<int>(std::ceil(py + hh))};
}

using Mask = std::set<std::pair<int, int>>;   // pixels relative to the box's corner

// The symbol's black shape.
Mask shapeMask(const Frame& f, const Box& b) {
    Mask m;
    for (int y = std::max(0, b.y0); y < std::min(f.h, b.y1); ++y)
        for (int x = std::max(0, b.x0); x < std::min(f.w, b.x1); ++x)
            if (black(f.at(x, y))) m.insert({x - b.x0, y - b.y0});
    return m;
}

// The share of pixels two shapes do not have in common, at the best overlay within a pixel.
double difference(const Mask& a, const Mask& b) {
    double best = 1;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            std::size_t both = 0;
            for (const auto& [x, y] : a) both += b.count({x + dx, y + dy});
            const std::size_t either = a.size() + b.size() - both;
            if (either > 0) best = std::min(best, 1.0 - static_cast<double>(both) / static_cast<double>(either));
        }
    return best;
}

// A symbol read against the fill beneath it, from every pixel it changed: its two tones (the
// dark shape, the light halo) are the pixels within 1.1:1 of its darkest and of its lightest
// pixel; what lies between is the blend along the edges.
struct Reading {
    int shapePixels = 0, haloPixels = 0;   // changed pixels nearer black, nearer white
    int darkPixels = 0, lightPixels = 0;   // the pure tones among them
    double darkVsFill = 1e9, lightVsFill = 1e9;   // the worst pixel of each tone against the fill
    double darkVsLight = 0;                       // the lightest dark pixel against the darkest light one
};

Reading read(const Frame& with, const Frame& without, const Box& b, const engine::Color& fill) {
    std::vector<double> ls;
    for (int y = std::max(0, b.y0); y < std::min(with.h, b.y1); ++y)
        for (int x = std::max(0, b.x0); x < std::min(with.w, b.x1); ++x)
            if (with.at(x, y) != without.at(x, y)) ls.push_back(luminance(with.at(x, y)));
    Reading r;
    if (ls.empty()) return r;
    const double lo = *std::min_element(ls.begin(), ls.end()), hi = *std::max_element(ls.begin(), ls.end());
    const double lf = luminance(fill);
    double lightestDark = lo, darkestLight = hi;
    for (double l : ls) {
        // Where a pixel stands as far from black as from white (0.179) splits shape from halo.
        ++(l < 0.179 ? r.shapePixels : r.haloPixels);
        if (contrast(l, lo) < 1.1) {
            ++r.darkPixels;
            r.darkVsFill = std::min(r.darkVsFill, contrast(l, lf));
            lightestDark = std::max(lightestDark, l);
        }
        if (contrast(l, hi) < 1.1) {
            ++r.lightPixels;
            r.lightVsFill = std::min(r.lightVsFill, contrast(l, lf));
            darkestLight = std::min(darkestLight, l);
        }
    }
    r.darkVsLight = contrast(lightestDark, darkestLight);
    return r;
}

// ------------------------------------------------------------------ a run with symbols on

game::Gameplay* scene(Driver& d) { return dynamic_cast<game::Gameplay*>(d.engine().scenes().current()); }

// Starts a run in `mode` and returns once its scene has appeared (before any tail).
game::Gameplay* enterRun(Driver& d, int mode, bool symbols = true) {
    d.start();
    auto& s = gameOf(d).myData.settings;
    s.symbolsOn = symbols;
    s.loadTute = false;
    s.mode = mode;
    d.advance(3400);
    auto play = findNamed(d.engine().sceneLayer(), "playBu");
    d.tap(play->x, play->y);
    EXPECT_TRUE(stepUntil(d, [&] { return scene(d) && !d.engine().scenes().transitioning(); }, 2000));
    return scene(d);
}

engine::Obj symbolOn(game::Gameplay* g, const engine::Obj& o) { return g->symbolOf(o); }

std::string colourKey(const engine::Color& c) {
    auto v = [](double x) { return std::to_string(static_cast<int>(std::lround(x * 255))); };
    return v(c.r) + "," + v(c.g) + "," + v(c.b);
}
std::string colourKey(std::uint32_t argb) {
    return std::to_string((argb >> 16) & 255) + "," + std::to_string((argb >> 8) & 255) + "," + std::to_string(argb & 255);
}

struct Shot {
    std::string colour;
    engine::Color fill;
    Frame with, without;
    Box box;
};

// The frame with the symbols and the same frame without them.
Shot shoot(Driver& d, game::Gameplay* g, const engine::Obj& target, const char* name, const engine::Color& c) {
    Shot s{name, c, {}, {}, {}};
    auto sym = symbolOn(g, target);
    EXPECT_NE(sym, nullptr) << name;
    if (!sym) return s;
    s.box = boxOf(d, sym);
    s.with = grab(d);
    sym->visible = false;
    s.without = grab(d);
    sym->visible = true;
    return s;
}

// Every colour in turn on the left block (before the tails start) and on a gate's left half
// (once one is well on the screen), each drawn the frame after its recolour.
std::vector<Shot> everyFill(Driver& d, int mode, bool onBlock) {
    std::vector<Shot> shots;
    game::Gameplay* g = enterRun(d, mode);
    if (!g) return shots;
    engine::Obj target = g->visibleBlock1;
    if (!onBlock) {
        const double H = d.engine().contentH();
        EXPECT_TRUE(stepUntil(d, [&] {
            for (auto& h : g->gateList) {
                const double y = h->obj->y;
                if (h->obj->name == "gateL" && y > 120 && y < H - 120 && std::fabs(y - g->visibleBlock1->y) > 60) {
                    target = h->obj;
                    return true;
                }
            }
            return false;
        }, 5000));
    }
    for (const auto& [name, c] : kFills) {
        target->fill = c;
        d.advance(17);
        if (onBlock) {
            EXPECT_TRUE(g->tailsLayer->children.empty()) << "a tail would stand beneath the symbol";
        }
        shots.push_back(shoot(d, g, target, name, c));
    }
    return shots;
}

TEST(ColourSymbols, EverySymbolStandsOutFromEveryFillItSitsOn) {
    for (auto [pw, ph] : {std::pair{405, 720}, std::pair{320, 480}})
    for (bool onBlock : {true, false}) {
        DriverOptions o;
        o.pixelW = pw;
        o.pixelH = ph;
        Driver d(o);
        for (Shot& s : everyFill(d, 1, onBlock)) {
            Reading r = read(s.with, s.without, s.box, s.fill);
            std::printf("%dx%d %s on %-7s: shape %3d px, %5.2f:1 to the fill; halo %3d px, %5.2f:1 to the fill; shape to halo %5.2f:1\n",
                        pw, ph, onBlock ? "block" : "gate ", s.colour.c_str(), r.shapePixels, r.darkVsFill, r.haloPixels,
                        r.lightVsFill, r.darkVsLight);
            const std::string where = std::to_string(pw) + "x" + std::to_string(ph) + (onBlock ? " block " : " gate ") + s.colour;
            // A dark shape that stands out from its halo...
            // (a tenth of the square it may cover at the least)
            const int tenth = (s.box.x1 - s.box.x0) * (s.box.y1 - s.box.y0) / 10;
            EXPECT_GE(r.shapePixels, tenth) << where;
            EXPECT_GT(r.darkPixels, 0) << where;
            EXPECT_GE(r.darkVsLight, 3) << where;
            // ...and, against the fill, the shape itself or its halo at 3:1 or more in every one of its pixels.
            const bool shapeReads = r.darkVsFill >= 3;
            const bool haloReads = r.haloPixels >= tenth && r.lightPixels > 0 && r.lightVsFill >= 3;
            EXPECT_TRUE(shapeReads || haloReads) << where;
        }
    }
}

TEST(ColourSymbols, ShapesStayApartAtTheSmallestSize) {
    DriverOptions o;
    o.pixelW = 320;
    o.pixelH = 480;   // one pixel per content unit: the smallest board there is
    for (bool onBlock : {false, true}) {
        Driver d(o);
        auto shots = everyFill(d, 1, onBlock);
        ASSERT_EQ(shots.size(), kFills.size());
        std::vector<Mask> masks;
        for (auto& s : shots) masks.push_back(shapeMask(s.with, s.box));
        for (std::size_t i = 0; i < shots.size(); ++i)
            for (std::size_t j = i + 1; j < shots.size(); ++j) {
                const double diff = difference(masks[i], masks[j]);
                std::printf("%s %s/%s differ in %.0f%%\n", onBlock ? "block" : "gate", shots[i].colour.c_str(),
                            shots[j].colour.c_str(), diff * 100);
                EXPECT_GE(diff, 0.25) << shots[i].colour << " and " << shots[j].colour << (onBlock ? " on blocks" : " on gates");
            }
    }
}

// Symbols alone on white, drawn where and in the order the game draws them, each with the
// image given.
Frame alone(Driver& d, const std::vector<std::pair<engine::Obj, std::string>>& syms) {
    auto tree = engine::newGroup(nullptr);
    for (const auto& [sym, image] : syms) {
        auto copy = engine::newImage(tree, image, sym->width, sym->height);
        sym->worldTransform().apply(0, 0, copy->x, copy->y);
        copy->xScale = sym->xScale;
        copy->yScale = sym->yScale;
        copy->alpha = sym->worldAlpha();
    }
    d.engine().renderTree(*d.runner().canvas(), tree, {1, 1, 1});
    Frame f;
    f.w = d.runner().canvas()->pixelWidth();
    f.h = d.runner().canvas()->pixelHeight();
    EXPECT_TRUE(d.runner().canvas()->readPixels(f.px));
    return f;
}

// The caterpillar's two symbols in the order they are drawn (they cross during a swap).
std::vector<engine::Obj> blockSymbols(game::Gameplay* g) {
    auto s1 = symbolOn(g, g->visibleBlock1), s2 = symbolOn(g, g->visibleBlock2);
    if (!s1 || !s2) return {};
    if (s1->parent() == s2->parent()) {
        const auto& kids = s1->parent()->children;
        if (std::find(kids.begin(), kids.end(), s1) > std::find(kids.begin(), kids.end(), s2)) std::swap(s1, s2);
    }
    return {s1, s2};
}

// Plays a run as the demo does, calling `look` after every step of the game.
void playWatching(Driver& d, std::int64_t ms, const std::function<void(game::Gameplay*)>& look) {
    app::DemoPlayer demo(d.runner(), {.missPairs = {}, .runs = 0});
    d.runner().afterStep = [&] {
        demo.afterStep();
        if (auto* g = scene(d); g && !g->gameOver) look(g);
    };
    d.advance(ms);
    d.runner().afterStep = nullptr;
}

TEST(ColourSymbols, ABlocksSymbolIsWholeInEveryFrameAsTailsAndGatesPass) {
    for (int mode : {1, 2}) {
        Driver d;
        game::Gameplay* g = enterRun(d, mode);
        ASSERT_NE(g, nullptr);
        int frames = 0, tailsOver = 0, otherColour = 0, gatesOver = 0;
        playWatching(d, 8000, [&](game::Gameplay* g) {
            Frame f = grab(d);
            auto syms = blockSymbols(g);
            ASSERT_EQ(syms.size(), 2u);
            const Frame ref = alone(d, {{syms[0], syms[0]->image}, {syms[1], syms[1]->image}});
            for (const auto& b : {g->visibleBlock1, g->visibleBlock2}) {
                auto sym = symbolOn(g, b);
                const Box box = boxOf(d, sym);
                // Something else than the block itself lies where its symbol is.
                for (auto& t : g->tailsLayer->children)
                    if (std::fabs(t->y - b->y) < 25 && std::fabs(t->x - b->x) < 1) {
                        ++tailsOver;
                        if (t->fill != b->fill) ++otherColour;
                    }
                for (auto& h : g->gateList)
                    if (!h->dead && std::fabs(h->obj->y - b->y) < 22.5) ++gatesOver;
                EXPECT_EQ(shapeMask(f, box), shapeMask(ref, box)) << "mode " << mode << ", " << b->name << " at " << d.now() << " ms";
            }
            ++frames;
        });
        std::printf("mode %d: %d frames; a block's symbol under a tail %d times (%d of the other colour), under a gate %d\n",
                    mode, frames, tailsOver, otherColour, gatesOver);
        EXPECT_GT(frames, 250);
        EXPECT_GT(tailsOver, 100) << "tails passed over the blocks";
        EXPECT_GT(gatesOver, 0) << "gates passed over the blocks";
    }
}

TEST(ColourSymbols, ATriggersRecolourChangesTheSymbolsInTheSameFrame) {
    Driver d;
    game::Gameplay* g = enterRun(d, 1);
    ASSERT_NE(g, nullptr);
    std::map<std::string, std::string> seenOnGates;   // a colour's symbol, as the gates showed it
    auto key = [](const engine::Color& c) { return colourKey(c); };
    engine::Color last = g->visibleBlock1->fill;
    int recolours = 0;
    playWatching(d, 20000, [&](game::Gameplay* g) {
        for (auto& h : g->gateList)
            if (!h->dead)
                if (auto sym = symbolOn(g, h->obj)) seenOnGates.emplace(key(h->obj->fill), sym->image);
        if (g->visibleBlock1->fill == last) return;
        last = g->visibleBlock1->fill;
        ++recolours;
        // The very frame of the recolour shows the new colour's shape, as the gates drew it.
        Frame f = grab(d);
        std::vector<std::pair<engine::Obj, std::string>> expected;
        for (const auto& sym : blockSymbols(g)) {
            const auto& b = sym == symbolOn(g, g->visibleBlock1) ? g->visibleBlock1 : g->visibleBlock2;
            auto it = seenOnGates.find(key(b->fill));
            ASSERT_NE(it, seenOnGates.end()) << "no gate showed this colour first";
            expected.push_back({sym, it->second});
        }
        ASSERT_EQ(expected.size(), 2u);
        const Frame ref = alone(d, expected);
        for (const auto& [sym, image] : expected) {
            const Box box = boxOf(d, sym);
            EXPECT_EQ(shapeMask(f, box), shapeMask(ref, box)) << image << " at " << d.now() << " ms";
        }
    });
    EXPECT_GE(recolours, 2);
}

// Which shapes each colour showed, from every symbol on the board over a run in each mode.
std::map<std::string, std::set<std::string>> boardShapes() {
    std::map<std::string, std::set<std::string>> shapesOf;
    for (int mode : {1, 2, 3}) {
        Driver d(onDevice("Linux Desktop", 405, 720));
        game::Gameplay* g = enterRun(d, mode);
        EXPECT_NE(g, nullptr);
        if (!g) continue;
        playWatching(d, 15000, [&](game::Gameplay* g) {
            std::vector<engine::Obj> marked{g->visibleBlock1, g->visibleBlock2};
            for (auto& h : g->gateList)
                if (!h->dead) marked.push_back(h->obj);
            for (const auto& o : marked) {
                auto sym = symbolOn(g, o);
                ASSERT_NE(sym, nullptr) << o->name << " has no symbol";
                EXPECT_DOUBLE_EQ(sym->alpha, o->alpha);
                shapesOf[colourKey(o->fill)].insert(sym->image);
            }
        });
    }
    return shapesOf;
}

TEST(ColourSymbols, AColourShowsOneShapeOnBlocksAndGatesAndEachColourItsOwn) {
    const auto shapesOf = boardShapes();
    EXPECT_EQ(shapesOf.size(), 6u) << "every colour of the sets came by";
    std::set<std::string> all;
    for (const auto& [colour, shapes] : shapesOf) {
        EXPECT_EQ(shapes.size(), 1u) << colour;
        all.insert(shapes.begin(), shapes.end());
    }
    EXPECT_EQ(all.size(), shapesOf.size()) << "no two colours share a shape";
}

// Every block and live gate half has its symbol where it is, as visible and as opaque, with one
// shape per colour; no symbol outlives what it marks.
void expectSymbolsFollow(game::Gameplay* g, std::map<std::string, std::string>& shapeOf, const std::string& when) {
    std::vector<engine::Obj> marked{g->visibleBlock1, g->visibleBlock2};
    for (auto& h : g->gateList)
        if (!h->dead && h->obj->alive()) marked.push_back(h->obj);
    for (const auto& o : marked) {
        auto sym = g->symbolOf(o);
        ASSERT_NE(sym, nullptr) << o->name << ", " << when;
        EXPECT_TRUE(sym->x == o->x && sym->y == o->y && sym->alpha == o->alpha && sym->visible == o->visible)
            << o->name << ", " << when;
        auto [it, fresh] = shapeOf.emplace(colourKey(o->fill), sym->image);
        EXPECT_EQ(sym->image, it->second) << o->name << ", " << when;
    }
    std::vector<engine::Obj> syms;
    collect(g->view, "symbol", syms);
    EXPECT_EQ(syms.size(), marked.size()) << when;
}

// A video that is always there and closes at once.
struct ReadyVideo : game::AdManager {
    bool rewardedAvaliable(game::Game&) override { return true; }
    void showRewarded(game::Game& g) override { g.engine.emit("reward_continue"); }
};

TEST(ColourSymbols, SymbolsFollowThroughTheTutorialsStopsAWaveChangeAndAContinue) {
    Driver d;
    d.start();
    auto& data = gameOf(d).myData;
    data.settings.symbolsOn = true;
    data.settings.loadTute = true;
    data.settings.bestScore = 30;
    gameOf(d).adManager = std::make_unique<ReadyVideo>();
    std::map<std::string, std::string> shapeOf;
    int tutorialFrames = 0, continuedFrames = 0, topWave = 0;
    bool continued = false, ranAfterTutorial = false;
    app::DemoPlayer demo(d.runner(), {.missPairs = {21}, .runs = 0, .continueYes = true});
    d.runner().afterStep = [&] {
        demo.afterStep();
        auto* g = scene(d);
        if (!g || d.engine().scenes().transitioning()) return;
        data.continueFrequency = 1;   // every death with a fair score offers the continue
        if (g->inTutorial()) ++tutorialFrames;
        else ranAfterTutorial = true;
        topWave = std::max(topWave, data.waveCount);
        if (data.hasOffered && !g->gameOver) {
            continued = true;
            ++continuedFrames;
        }
        expectSymbolsFollow(g, shapeOf, (g->inTutorial() ? "tutorial at " : "run at ") + std::to_string(d.now()));
    };
    ASSERT_TRUE(stepUntil(d, [&] { return continuedFrames > 600 || (ranAfterTutorial && d.currentScene() == "title"); }, 200000));
    d.runner().afterStep = nullptr;
    EXPECT_GT(tutorialFrames, 300);
    EXPECT_TRUE(continued) << "the run was continued";
    EXPECT_GT(continuedFrames, 600);
    EXPECT_GE(topWave, 2) << "a wave changed on the way";
}

// Keeps the tree of the picture it draws.
struct KeepingWriter : platform::PictureWriter {
    platform::PictureWriter& real;
    engine::Obj tree;
    explicit KeepingWriter(platform::PictureWriter& r) : real(r) {}
    bool savePNG(const engine::Obj& t, int w, int h, const std::string& p) override {
        tree = t;
        return real.savePNG(t, w, h, p);
    }
};

TEST(ColourSymbols, TheModeTicksAndTheSharePictureShowTheBoardsShapeForTheirColour) {
    const auto shapesOf = boardShapes();
    auto boardShape = [&](const std::string& colour) {
        auto it = shapesOf.find(colour);
        return it == shapesOf.end() || it->second.size() != 1 ? std::string("?") : *it->second.begin();
    };
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        Driver d;
        d.start();
        auto& s = gameOf(d).myData.settings;
        s.symbolsOn = true;
        s.mode = mode;
        d.advance(3400);
        // The mode select: the ticked row carries its colour's symbol.
        auto modeBu = findNamed(d.engine().sceneLayer(), "modeBu");
        ASSERT_NE(modeBu, nullptr);
        d.tap(modeBu->x, modeBu->y);
        ASSERT_TRUE(stepUntil(d, [&] { return d.overlay() == "modeSelect" && !d.engine().scenes().transitioning(); }, 3000));
        auto panel = d.engine().scenes().overlay()->view;
        std::vector<engine::Obj> syms;
        collect(panel, "symbol", syms);
        ASSERT_EQ(syms.size(), 3u);
        int shown = 0;
        for (int row = 1; row <= 3; ++row) {
            auto rect = findNamed(panel, "modeRow" + std::to_string(row));
            for (const auto& sym : syms)
                if (std::fabs(sym->y - rect->y) < 1e-9) {
                    EXPECT_EQ(sym->image, boardShape(colourKey(rect->fill))) << "row " << row;
                    EXPECT_EQ(sym->visible, row == mode) << "row " << row;
                    shown += sym->visible;
                }
        }
        EXPECT_EQ(shown, 1);
        // The share picture: each symbol on a square of the picture's own colour under it.
        platform::SdlPictureWriter real(d.engine(), d.runner().services().assetDir);
        KeepingWriter writer(real);
        gameOf(d).services.pictures = &writer;
        game::processShareImage(gameOf(d));
        gameOf(d).services.pictures = nullptr;
        ASSERT_NE(writer.tree, nullptr);
        SDL_Surface* png = IMG_Load(d.fakes.files.path(platform::Folder::Documents, "shareImage.png").c_str());
        ASSERT_NE(png, nullptr);
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(png);
        auto pixel = [&](double x, double y) {
            return static_cast<const std::uint32_t*>(argb->pixels)[static_cast<int>(y) * (argb->pitch / 4) + static_cast<int>(x)];
        };
        syms.clear();
        collect(writer.tree, "symbol", syms);
        EXPECT_EQ(syms.size(), 22u) << "the caterpillar's two blocks and the row of twenty squares";
        std::set<std::string> colours;
        for (const auto& sym : syms) {
            const std::string under = colourKey(pixel(sym->x - sym->width / 2 - 2, sym->y));
            EXPECT_EQ(under, colourKey(pixel(sym->x + sym->width / 2 + 2, sym->y))) << "a square on both sides";
            EXPECT_EQ(sym->image, boardShape(under)) << under << " at " << sym->x << "," << sym->y;
            colours.insert(under);
        }
        EXPECT_EQ(colours.size(), 2u) << "the mode's first pair";
        SDL_FreeSurface(argb);
    }
}

TEST(ColourSymbols, TheSharePictureHasNoSymbolsWithTheSwitchOff) {
    Driver d(onDevice("Linux Desktop", 405, 720));
    d.start();
    struct : platform::PictureWriter {
        engine::Obj tree;
        bool savePNG(const engine::Obj& t, int, int, const std::string&) override {
            tree = t;
            return true;
        }
    } writer;
    gameOf(d).services.pictures = &writer;
    game::processShareImage(gameOf(d));
    gameOf(d).services.pictures = nullptr;
    ASSERT_NE(writer.tree, nullptr);
    EXPECT_EQ(findNamed(writer.tree, "symbol"), nullptr);
}

// What the demo sees: grayscale keeps a pixel's luminance; the deficiency simulations are
// Machado, Oliveira and Fernandes' (2009) matrices at full severity on linear RGB. Black and
// white stay as they are under every one, so a symbol's black shape reads the same to all.
TEST(ColourSymbols, TheDemoSeesTheFrameAsEachViewerWould) {
    using app::Vision;
    auto rgb = [](std::uint32_t p) { return std::array<int, 3>{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)}; };
    auto srgb = [](double lin) { return int(std::lround(255 * (lin <= 0.0031308 ? lin * 12.92 : 1.055 * std::pow(lin, 1 / 2.4) - 0.055))); };
    for (Vision v : {Vision::Gray, Vision::Protan, Vision::Deutan, Vision::Tritan}) {
        EXPECT_EQ(rgb(app::seen(0xff000000u, v)), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(rgb(app::seen(0xffffffffu, v)), (std::array<int, 3>{255, 255, 255}));
        for (const auto& [name, c] : kFills) {
            const auto argb = 0xff000000u | (std::uint32_t(c.r * 255) << 16) | (std::uint32_t(c.g * 255) << 8) | std::uint32_t(c.b * 255);
            EXPECT_GE(app::seenLuminance(argb, v), 0.07) << name << ": no fill looks black to anyone";
        }
    }
    // Red, yellow and blue through the three matrices (first column, sums of the first two, third column).
    const struct {
        Vision v;
        std::uint32_t in;
        std::array<double, 3> out;   // linear
    } cases[] = {
        {Vision::Protan, 0xffff0000u, {0.152286, 0.114503, 0}},
        {Vision::Deutan, 0xffff0000u, {0.367322, 0.280085, 0}},
        {Vision::Tritan, 0xffff0000u, {1, 0, 0.004733}},
        {Vision::Protan, 0xffffff00u, {1, 0.900784, 0}},
        {Vision::Tritan, 0xff0000ffu, {0, 0.147602, 0.303900}},
        {Vision::Deutan, 0xff0000ffu, {0, 0.047413, 0.968881}},
    };
    for (const auto& c : cases) {
        const auto got = rgb(app::seen(c.in, c.v));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[static_cast<std::size_t>(i)], srgb(c.out[static_cast<std::size_t>(i)]), 1) << std::hex << c.in;
    }
    // Grayscale: yellow's luminance, 0.9278, in every channel.
    const auto y = rgb(app::seen(0xffffff00u, Vision::Gray));
    EXPECT_EQ(y[0], srgb(0.9278));
    EXPECT_EQ(y[1], y[0]);
    EXPECT_EQ(y[2], y[0]);
}

// The demo, reading only the symbols' shapes from the frame as each viewer sees it, plays a
// run to the pair it means to miss.
TEST(ColourSymbols, TheDemoPlaysFromTheSymbolsAloneForEveryViewer) {
    const struct {
        app::Vision vision;
        int mode;
    } cases[] = {{app::Vision::Gray, 1}, {app::Vision::Protan, 2}, {app::Vision::Deutan, 3}, {app::Vision::Tritan, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.vision));
        Driver d;
        d.start();
        auto& s = gameOf(d).myData.settings;
        s.symbolsOn = true;
        s.loadTute = false;
        s.mode = c.mode;
        app::DemoPlayer demo(d.runner(), {.missPairs = {12}, .runs = 0, .symbols = true, .vision = c.vision});
        d.runner().afterStep = [&] { demo.afterStep(); };
        ASSERT_TRUE(stepUntil(d, [&] { return scene(d) && scene(d)->gameOver; }, 60000));
        d.runner().afterStep = nullptr;
        EXPECT_EQ(gameOf(d).myData.score, 11) << "mode " << c.mode;
    }
}

TEST(ColourSymbols, NoneWhenSwitchedOff) {
    Driver d(onDevice("Linux Desktop", 405, 720));
    game::Gameplay* g = enterRun(d, 1, false);
    ASSERT_NE(g, nullptr);
    d.advance(2500);
    std::vector<engine::Obj> syms;
    collect(g->view, "symbol", syms);
    EXPECT_TRUE(syms.empty());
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
