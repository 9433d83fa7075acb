// The tutorial: six scripted gate pairs. Three times the gates stop in view and wait for the
// tap the hint asks for; the run cannot be lost, scores nothing, and hands over to a normal run.
#include <algorithm>
#include <array>

#include "game/audio/playSfx.h"
#include "game/scenes/gameplay.h"

namespace game {

namespace {
// The caterpillar starts with id 1 on the left, so gates 1, 2 and 4 need a tap and stop for it.
constexpr std::array<TuteGate, 10> kTuteScript{{
    {2, 1, false, false, true},
    {1, 2, false, false, true},
    {1, 2, false, true, false},
    {2, 1, true, true, true},
    {2, 1, true, false, false},
    {2, 1, false, true, false},
    {1, 2, true, false, false},
    {1, 2, false, false, false},
    {1, 2, false, false, false},
    {1, 2, false, false, false},
}};
constexpr int kTutePairs = 6;
}  // namespace

const TuteGate& tuteGate(int n) {
    std::size_t i = static_cast<std::size_t>(std::clamp(n, 1, static_cast<int>(kTuteScript.size())));
    return kTuteScript[i - 1];
}

void Gameplay::tuteStopGateTimer() {
    // Taps stay off while the scene is leaving or the tutorial has ended.
    auto live = [this] { return tapsOn_ && !gameOver; };
    scope.after(game.myData.gateInterval + 200, [this, live] {
        if (!live()) return;
        engine.pauseTimer(gateTimer);
        stopGates();
        scope.after(300, [this, live] {
            if (live()) game.myData.allowTap = true;
        });
        scope.after(200, [this, live] {
            if (live()) tuteAnimation();
        });
    });
}

void Gameplay::startTuteAgain() {
    engine.resumeTimer(gateTimer);
    moveGates();
}

void Gameplay::fadeTuteQuick() {
    engine.cancelTween(circleFade_);
    circleFade_ = scope.tween(tuteCircle, {.alpha = 0.0, .time = 400});
    scope.after(200, [this] { scope.tween(tuteNo, {.alpha = 0.7, .time = 200}); });
}

void Gameplay::endTute() {
    tuteMatches += 1;
    if (tuteMatches < kTutePairs) {
        playSfx(game, "actualCorrect");
        return;
    }
    if (tuteMatches > kTutePairs) return;
    engine.cancelTimer(gateTimer);
    scope.after(200, [this] {
        gameOver = true;
        contactsOn_ = false;
        restartGame();   // counts nothing and passes through blankScene to a normal run
        game.myData.settings.loadTute = false;
        stopGates();
        scope.after(200, [this] {
            engine.cancelTimer(tailTimer);
            for (auto& t : tails_) {
                engine.cancelTweensOf(t);
                scope.tween(t, {.alpha = 0.0, .time = 200});
            }
            for (auto& o : {visibleBlock1, visibleBlock2, whiteLine, tuteTitle}) scope.tween(o, {.alpha = 0.0, .time = 250});
        });
    });
}

}  // namespace game
