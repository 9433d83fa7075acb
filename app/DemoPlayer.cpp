#include "app/DemoPlayer.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/Runner.h"
#include "platform/BoardsClient.h"
#include "platform/sdl/SdlCanvas.h"
#include "engine/Scenes.h"
#include "game/Game.h"

namespace app {

namespace {
using engine::findNamed;

void collect(const engine::Obj& o, const std::string& name, std::vector<engine::Obj>& out) {
    if (!o || !o->alive()) return;
    if (o->name == name) out.push_back(o);
    for (auto& c : o->children) collect(c, name, out);
}

bool sameColour(const engine::Color& a, const engine::Color& b) {
    return std::fabs(a.r - b.r) < 0.01 && std::fabs(a.g - b.g) < 0.01 && std::fabs(a.b - b.b) < 0.01;
}

}  // namespace

void DemoPlayer::afterStep() {
    engine::Engine& e = runner_.engine();
    auto& sm = e.scenes();
    std::string scene = sm.currentName();
    if (inRun_ && scene != "gameplay") {
        inRun_ = false;
        if (inTute_) {
            // A finished tutorial hands over to a normal run; it is not a run of its own.
            if (scene == "blankScene") {
                std::printf("tutorial mode=%d\n", static_cast<int>(runner_.game().myData.settings.mode));
                std::fflush(stdout);
            }
            return;
        }
        report();
        if (opts_.runs > 0 && runsDone_ >= opts_.runs) finishing_ = true;
    }
    if (finishing_ && boardsSettled()) {
        runner_.quit();
        return;
    }
    if (e.now() < nextLook_ || sm.transitioning()) return;
    if (watchVideo()) return;
    const std::string overlay = sm.overlayName();
    if (overlay != "networkPrompt") answeredNetwork_ = nullptr;
    if (overlay == "rateOverlay" || overlay == "continue") answerPrompt(overlay);
    else if (overlay == "networkPrompt") answerNetwork();
    else if (finishing_) return;
    else if (scene == "title" && overlay.empty()) playTitle();
    else if (scene == "gameplay" && overlay.empty()) playRun();
}

void DemoPlayer::answerPrompt(const std::string& name) {
    engine::Engine& e = runner_.engine();
    engine::Scene* prompt = e.scenes().overlay();
    // An answered prompt stops answering as it starts to fade.
    if (!prompt || !prompt->view->interactive) return;
    const bool yes = name == "continue" ? opts_.continueYes : opts_.rateYes;
    auto button = findNamed(prompt->view, yes ? "yesBu" : "noBu");
    if (!button || !e.tap(button->x, button->y)) return;
    std::printf("prompt %s answer=%s\n", name == "continue" ? "continue" : "rate", yes ? "yes" : "no");
    std::fflush(stdout);
    nextLook_ = e.now() + 500;
}

// The last run is done once the boards have it: its question answered and the outbox sent,
// or waiting for a server that did not answer (it goes at the next start).
bool DemoPlayer::boardsSettled() {
    platform::BoardsClient* b = runner_.boards();
    game::Game& g = runner_.game();
    if (!b) return true;
    if (g.gnHelper.askOnTitle || runner_.engine().scenes().overlayName() == "networkPrompt") return false;
    return b->consent() != platform::Consent::Yes || !b->signedIn() || b->outboxSize() == 0 || b->waitingToRetry();
}

void DemoPlayer::answerNetwork() {
    engine::Engine& e = runner_.engine();
    engine::Scene* prompt = e.scenes().overlay();
    if (!prompt || !prompt->view->interactive || answeredNetwork_ == prompt) return;
    const bool yes = !opts_.name.empty();
    if (yes) runner_.typeText(opts_.name);
    auto button = findNamed(prompt->view, yes ? "yesBu" : "notNowBu");
    if (!button || !e.tap(button->x, button->y)) return;
    answeredNetwork_ = prompt;
    std::printf("prompt network answer=%s\n", yes ? "yes" : "no");
    std::fflush(stdout);
    nextLook_ = e.now() + 500;
}

void DemoPlayer::playTitle() {
    engine::Engine& e = runner_.engine();
    auto view = e.scenes().current()->view;
    if (auto play = findNamed(view, "playBu")) {
        e.tap(play->x, play->y);
        nextLook_ = e.now() + 500;
    }
}

void DemoPlayer::playRun() {
    engine::Engine& e = runner_.engine();
    game::Game& g = runner_.game();
    auto view = e.scenes().current()->view;
    if (!inRun_) {
        inRun_ = true;
        seenGates_.clear();
        pairNumber_.clear();
        pairsNumbered_ = 0;
        gateYs_.clear();
        tappedAtStop_ = false;
        // The tutorial shows its title; a normal run does not.
        auto title = findNamed(view, "tuteTitle");
        inTute_ = title && title->alpha > 0;
    }
    if (inTute_) {
        playTute(view);
        return;
    }
    auto b1 = findNamed(view, "visibleBlock1"), b2 = findNamed(view, "visibleBlock2");
    if (!b1 || !b2) return;
    const double W = e.contentW();
    const double leftSlot = W / 2 - 17.5, rightSlot = W / 2 + 17.5;
    // Wait while the blocks are sliding sideways.
    auto atSlot = [&](const engine::Obj& b) {
        return std::fabs(b->x - leftSlot) < 0.01 || std::fabs(b->x - rightSlot) < 0.01;
    };
    if (!atSlot(b1) || !atSlot(b2)) return;
    const engine::Obj& leftBlock = b1->x < b2->x ? b1 : b2;
    const engine::Obj& rightBlock = b1->x < b2->x ? b2 : b1;
    const double by = b1->y, reach = 15 + 7.5;

    std::vector<engine::Obj> lefts;
    collect(view, "gateL", lefts);
    // Number the pairs in the order they come into play; gone ones are forgotten, so a long
    // run keeps only the pairs on the board.
    std::erase_if(pairNumber_, [](const auto& p) { return p.first.expired(); });
    for (auto& gl : lefts)
        if (!pairNumber_.count(gl)) pairNumber_[gl] = ++pairsNumbered_;
    const bool upwards = g.myData.settings.mode != 2;
    engine::Obj target;
    double best = 1e9;
    for (auto& gl : lefts) {
        // A gate touching the caterpillar (even one fading after a pass) must not be swapped onto.
        if (std::fabs(gl->y - by) < reach + 1) return;
        if (gl->alpha < 1) continue;
        double ahead = upwards ? gl->y - by : by - gl->y;
        if (ahead > 0 && ahead < best) {
            best = ahead;
            target = gl;
        }
    }
    if (!target) return;
    const auto& miss = opts_.missPairs;
    const int missPair = miss.empty() ? 0 : miss[std::min<std::size_t>(static_cast<std::size_t>(runsDone_), miss.size() - 1)];
    bool wantMatch = pairNumber_[target] != missPair;
    bool matches = false;
    if (opts_.symbols) {
        const auto same = symbolsInOrder(leftBlock, rightBlock, target, view);
        if (!same) return;
        matches = *same;
    } else {
        matches = sameColour(leftBlock->fill, target->fill);
    }
    if (matches != wantMatch) {
        e.tap(W / 2, e.contentH() / 2);
        nextLook_ = e.now() + 120;
    }
}

std::optional<bool> DemoPlayer::symbolsInOrder(const engine::Obj& left, const engine::Obj& right,
                                               const engine::Obj& gateL, const engine::Obj& view) {
    // The right half of the same pair: the one level with the left.
    std::vector<engine::Obj> rights;
    collect(view, "gateR", rights);
    engine::Obj gateR;
    for (auto& r : rights)
        if (std::fabs(r->y - gateL->y) < 0.5) gateR = r;
    platform::SdlCanvas* canvas = runner_.canvas();
    std::vector<std::uint32_t> frame;
    int w = 0, h = 0;
    if (!gateR || !canvas || !runner_.readFrame(frame, w, h)) return std::nullopt;
    // Inside each object, short of its edges: a block is 30 units square, a gate half 15 high.
    auto shapeAt = [&](const engine::Obj& o, double half) {
        double cx = 0, cy = 0, px = 0, py = 0;
        o->worldTransform().apply(0, 0, cx, cy);
        canvas->contentToPixel(cx, cy, px, py);
        const double r = half * canvas->scale();
        return readShape(frame, w, h, static_cast<int>(std::floor(px - r)), static_cast<int>(std::floor(py - r)),
                         static_cast<int>(std::ceil(px + r)), static_cast<int>(std::ceil(py + r)), opts_.vision);
    };
    const Shape a = shapeAt(left, 13), b = shapeAt(right, 13), l = shapeAt(gateL, 7), r = shapeAt(gateR, 7);
    if (a.pixels == 0 || b.pixels == 0 || l.pixels == 0 || r.pixels == 0) return std::nullopt;
    // The gate's two shapes are the caterpillar's, in its order or the other way round:
    // whichever pairing looks more alike.
    return shapeDifference(l, a) + shapeDifference(r, b) < shapeDifference(l, b) + shapeDifference(r, a);
}

bool DemoPlayer::watchVideo() {
    engine::Engine& e = runner_.engine();
    auto card = findNamed(e.topLayer(), "videoCard");
    if (!card) return false;
    // A continued run counts its pairs afresh, so a planned miss comes round again.
    pairNumber_.clear();
    pairsNumbered_ = 0;
    // A player sits through the video and leaves by its close button once it shows.
    auto close = findNamed(card, "videoClose");
    if (!close || !close->visible || !close->onTap) {
        closeSeenAt_ = -1;
    } else if (closeSeenAt_ < 0) {
        closeSeenAt_ = e.now();
        nextLook_ = e.now() + 600;   // a player's moment to find the button
    } else {
        e.tap(close->x, close->y);
        closeSeenAt_ = -1;
        nextLook_ = e.now() + 200;
    }
    return true;
}

// The tutorial asks for a tap only when its gates stand still and the hint circle has come up:
// wait for both, tap once, and wait for the circle to go before the next stop.
void DemoPlayer::playTute(const engine::Obj& view) {
    engine::Engine& e = runner_.engine();
    auto circle = findNamed(view, "tuteCircle");
    if (!circle) return;
    std::vector<engine::Obj> lefts;
    collect(view, "gateL", lefts);
    bool still = !lefts.empty();
    std::map<const void*, double> ys;
    for (auto& gl : lefts) {
        ys[gl.get()] = gl->y;
        auto it = gateYs_.find(gl.get());
        if (it == gateYs_.end() || it->second != gl->y) still = false;
    }
    gateYs_ = std::move(ys);
    if (circle->alpha < 0.01) tappedAtStop_ = false;
    if (tappedAtStop_ || !still || circle->alpha < 0.3 - 1e-6) return;
    e.tap(circle->x, circle->y);
    tappedAtStop_ = true;
}

void DemoPlayer::report() {
    const game::MyData& d = runner_.game().myData;
    std::printf("run mode=%d score=%lld wave=%d gates=%d\n", static_cast<int>(d.settings.mode),
                static_cast<long long>(d.score), d.waveCount, d.gateCounter);
    std::fflush(stdout);
    ++runsDone_;
}

void DemoPlayer::finish() {
    if (inRun_ && !inTute_) report();
    inRun_ = false;
}

}  // namespace app
