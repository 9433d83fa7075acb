// The gate generator and the colour-change rhythm.
#include <algorithm>

#include "game/scenes/gameplay.h"

namespace game {

// Sets the range createGates draws a streak's length from. addScore calls it at each new wave; a
// streak already running keeps the length it drew.
void Gameplay::setOneSeqBounds() {
    MyData& d = game.myData;
    d.oneSeqMin = d.seqMinFor(mode_, d.waveCount);
    d.oneSeqMax = d.seqMaxFor(mode_, d.waveCount);
}

// Cancelling first leaves a single timer making gates, even when createGates calls this from
// inside that timer's own callback.
void Gameplay::resetGateTimer() {
    MyData& d = game.myData;
    engine.cancelTimer(gateTimer);
    d.gateTimerStarted = true;
    gateTimer = scope.every(tute_ ? d.tuteGateInterval : d.gateInterval, [this] { createGates(); });
}

// The halves leave a gap of 5 at the centre. With W = 320 the left one spans -2.5 to 157.5 and the
// right one 162.5 to 322.5.
engine::Obj Gameplay::newGateHalf(bool left, const engine::Color& c) {
    MyData& d = game.myData;
    const double W = engine.contentW();
    const double w = W / 2, h = 15;
    double cx = left ? (W / 2 - 2.5) - w / 2 : (W / 2 + 2.5) + w / 2;
    auto o = engine::newRect(view, cx, d.gateStartY + h / 2, w, h);
    o->fill = c;
    o->name = left ? "gateL" : "gateR";
    addSymbol(o, false);
    return o;
}

// Reads the stored pair index and id, not the picture, so it still works for a half whose picture
// is gone.
engine::Color Gameplay::colorOf(const GatePtr& h) const {
    const MyData& d = game.myData;
    const auto& list = tute_ ? d.tuteColors : d.colorSetArray;
    if (!h || list.empty()) return {};
    const auto& pair = list[std::min<std::size_t>(h->pair, list.size() - 1)];
    return pair[static_cast<std::size_t>(std::clamp(h->id, 1, 2) - 1)];
}

void Gameplay::createGates() {
    MyData& d = game.myData;
    d.changeInterval += 1;
    d.gateCounter += 1;
    // A new wave's interval waits until here, so the timer restarts just as a gate appears.
    if (intervalUpdatePending) {
        intervalUpdatePending = false;
        d.gateInterval = d.intervalFor(mode_, d.waveCount);
        resetGateTimer();
    }
    // The tutorial's gates follow its script instead of the colour rhythm.
    const TuteGate* script = tute_ ? &tuteGate(d.gateCounter) : nullptr;
    // The trigger is the last gate of its colour pair; passing it makes onCollision recolour the
    // caterpillar. With changeColorsInterval 3, the gates at counts 0, 1 and 2 share a pair, 2 is
    // the trigger and 3 starts the next pair.
    bool isTrigger = script ? script->trigger : d.changeInterval == d.changeColorsInterval - 1;
    if (script) {
        if (script->nextPair) d.gateColorCount += 1;
    } else if (d.changeInterval >= d.changeColorsInterval) {
        d.changeInterval = 0;
        mydata::changeColor(game);
        d.gateColorCount += 1;
        d.cycleCount += 1;
        // How many gates the new pair lasts.
        if (d.cycleCount == 1) {
            d.changeColorsInterval = 3;
        } else {
            int k = game.boardRandom(1, 4);
            // The change that started the streak counted as 1, so a length of 4 gives four
            // one-gate pairs in a row.
            if (oneSeqActive) {
                oneSeqCount += 1;
                d.changeColorsInterval = 1;
                if (oneSeqCount >= oneSeqLength) oneSeqActive = false;
            } else if (k == 1) {
                d.changeColorsInterval = 1;
            } else if (k == 2) {
                d.changeColorsInterval = game.boardRandom(2, 3);
            } else if (k == 3) {
                d.changeColorsInterval = mode_ == 3 ? game.boardRandom(3, 5) : game.boardRandom(4, 6);
            } else if (d.cycleCount > 3) {
                oneSeqCount = 1;
                oneSeqActive = true;
                oneSeqLength = game.boardRandom(d.oneSeqMin, d.oneSeqMax);
                d.changeColorsInterval = 1;
            } else {
                d.changeColorsInterval = 2;
            }
        }
    }
    // A one-gate pair is its own trigger. The test above ran before the new interval was chosen,
    // so it cannot see this.
    if (!script && d.changeColorsInterval == 1) isTrigger = true;
    leftId = game.boardRandom(1, 2);
    rightId = 3 - leftId;
    std::size_t n = leftIdHistory.size();
    // After three equal left ids the fourth is forced to the other one: 1, 1, 1 gives 2.
    if (n >= 3) {
        int a = leftIdHistory[n - 1], b = leftIdHistory[n - 2], c = leftIdHistory[n - 3];
        if (a == b && b == c) {
            leftId = 3 - a;
            rightId = a;
        }
    }
    leftIdHistory.push_back(leftId);
    // The script replaces the ids after the history is written, so the history holds the drawn
    // ones.
    if (script) {
        leftId = script->leftId;
        rightId = script->rightId;
    }

    const auto& list = tute_ ? d.tuteColors : d.colorSetArray;
    // Past the end of the list the last pair repeats.
    std::size_t idx = std::min<std::size_t>(static_cast<std::size_t>(std::max(d.gateColorCount, 1)), list.size() - 1);
    const ColorPair& pair = list[idx];
    for (bool left : {true, false}) {
        // The record lives in gateStore_ and the lists hold its address, so the store must not
        // move its elements.
        GatePtr h(&gateStore_.emplace_back());
        h->id = left ? leftId : rightId;
        h->isTrigger = isTrigger;
        h->pair = static_cast<std::uint16_t>(std::min<std::size_t>(idx, 0xffff));
        h->obj = newGateHalf(left, pair[static_cast<std::size_t>(h->id - 1)]);
        h->body = engine.physics().addBody(h->obj, "gate", h->id);
        engine.physics().setVelocity(h->body, 0, direction() * d.gateSpeed);
        gateList.push_back(h);
        liveGates_[h->obj.get()] = h;
    }
    if (replayLabel_) replayLabel_->toFront();   // the label stays readable over the gates
    if (script && script->stop) tuteStopGateTimer();
}

}  // namespace game
