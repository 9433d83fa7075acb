// Judging gate pairs, scoring, waves and the end of a run.
#include <algorithm>

#include "engine/Scenes.h"
#include "game/audio/playSfx.h"
#include "game/helpers/gnHelper.h"
#include "game/scenes/gameplay.h"

namespace game {

// Only live halves are in the map, so a half whose picture has been removed gives an empty handle
// and onCollision drops the contact.
GatePtr Gameplay::gateOf(const engine::Obj& o) const {
    auto it = liveGates_.find(o.get());
    return it == liveGates_.end() ? nullptr : it->second;
}

// Each half's contact arrives on its own, and the verdict waits for the second. Block 1 on id 1
// and block 2 on id 2 give 2 contacts and 2 matches, a pass; with the blocks swapped it is 2
// contacts and 0 matches, and the run ends.
void Gameplay::onCollision(const engine::Contact& c) {
    if (!contactsOn_ || gameOver || pairLock) return;
    // Only a caterpillar block meeting a gate half counts.
    engine::Obj blockObj, gateObj;
    int blockId = 0;
    if (c.typeA == "block" && c.typeB == "gate") {
        blockObj = c.objA;
        gateObj = c.objB;
        blockId = c.idA;
    } else if (c.typeB == "block" && c.typeA == "gate") {
        blockObj = c.objB;
        gateObj = c.objA;
        blockId = c.idB;
    } else {
        return;
    }
    GatePtr half = gateOf(gateObj);
    if (!half) return;
    MyData& d = game.myData;
    // The first contact already closes taps; after a pass removeMatchedPair reopens them, after a
    // miss they stay closed.
    d.allowTap = false;
    pairContacts += 1;
    matchedPair.push_back(half);
    if (blockId == half->id) pairMatches += 1;
    if (pairContacts == 2 && pairMatches == 2) {
        judged(true);
        pairLock = true;
        pairContacts = 0;
        pairMatches = 0;
        bool trigger = half->isTrigger;
        if (tute_) endTute();
        else addScore();
        // Must follow addScore: a new wave's moveGates sets every live half moving, this pair
        // included, and the removal then stops these two.
        removeMatchedPair();
        if (trigger) {
            d.triggerCount += 1;
            const auto& list = tute_ ? d.tuteColors : d.colorSetArray;
            // show() starts the count at 1, so a run's first trigger picks entry 2. Past the end
            // the last entry stays: with 4 entries, a count of 6 gives index 3.
            std::size_t idx = std::min<std::size_t>(static_cast<std::size_t>(d.triggerCount), list.size() - 1);
            d.colors = list[idx];
            block1->fill = visibleBlock1->fill = d.colors[0];
            block2->fill = visibleBlock2->fill = d.colors[1];
        }
    } else if (pairContacts == 2) {
        judged(false);
        pairLock = true;
        gameOver = true;
        killGame();
    }
}

void Gameplay::judged(bool passed) {
    if (tute_ || !started_) return;
    // The sign carries the verdict: a pass at 5200 ms is stored as 5200, a miss as -5200.
    // endReplay compares the replay's list with the recorded one.
    const std::int64_t v = passed ? runTime() : -runTime();
    (session_ ? played_ : rec_.judged).push_back(v);
}

std::int64_t Gameplay::bestBefore() const {
    // A replay measures against the best stored with it, so the new-best effects don't depend on
    // the current settings.
    return session_ ? session_->replay.best : game.myData.settings.best(mode_);
}

void Gameplay::addScore() {
    MyData& d = game.myData;
    d.score += d.scoreNum;
    setScoreText();
    if (d.score == 1000) {
        const double H = engine.contentH();
        for (auto& t : {scoreDisplayTxt, scoreDisplayTxt2}) {
            t->xScale = t->yScale = 0.7;
            // Reverse keeps its score in the bottom band, centred as before.
            t->y = mode_ == 2 ? H - 85 + 75 * 0.15 : 35;
        }
    }
    d.waveCounter += 1;
    playSfx(game, "actualCorrect");
    std::int64_t best = bestBefore();
    if (d.score > best && !d.hasTriggeredBest) {
        d.hasTriggeredBest = true;
        // A first score ever, with best at 0, uses up the flag without sound or flash.
        if (best > 0) {
            d.titleBestSeq = true;
            playSfx(game, "hsSound");
            hsAnimation();
        }
    }
    if (d.waveCounter >= d.wavelimit[static_cast<std::size_t>(std::clamp(mode_, 1, 3) - 1)] && !waveCapReached) {
        d.waveCounter = 0;
        d.waveCount += 1;
        // Reaching the last wave still runs the rest of this block once, so its speed applies; the
        // flag blocks later rounds.
        if (d.waveCount >= d.numWaves) {
            d.waveCount = d.numWaves;
            waveCapReached = true;
        }
        scope.tween(waveFlashBg, {.alpha = 0.14, .time = 300, .onComplete = [this] {
            scope.tween(waveFlashBg, {.alpha = 0.0, .time = 1000});
        }});
        scope.after(100, [this] { playSfx(game, "waveCompleteSound"); });
        speedCheck(game, d.waveCount);
        setOneSeqBounds();
        d.gateSpeed = d.speedFor(mode_, d.waveCount);
        intervalUpdatePending = true;
        // Gates already on the board keep their old velocity until it is set again.
        moveGates();
    }
}

void Gameplay::removeMatchedPair() {
    auto pair = matchedPair;
    for (auto& h : pair) {
        engine.physics().setVelocity(h->body, 0, 0);
        // The passed halves recoil along their track and fade; they still count for
        // contacts until they are deleted.
        scope.tween(h->obj, {.y = h->obj->y - direction() * 10, .alpha = 0.0, .time = 100, .onComplete = [this, h] {
            engine.physics().removeBody(h->body);
            if (!h->obj) return;
            liveGates_.erase(h->obj.get());
            h->obj->removeSelf();
            // The record stays in gateList; its picture goes, so a long run does not pile them up.
            h->obj.reset();
            h->dead = true;
        }});
    }
    // The lock opens well before the 100 ms fade ends, so the next pair can be judged while this
    // one is still leaving.
    scope.after(20, [this] {
        pairLock = false;
        // Under a pause overlay taps wait for its resume.
        if (!tute_ && !isPaused) game.myData.allowTap = true;
    });
    matchedPair.clear();
}

void Gameplay::killGame() {
    MyData& d = game.myData;
    pairMatches = 0;
    pairContacts = 0;
    gameOver = true;
    // This also shuts out the pauses, as onKey and pauseAsSuspend test it during a run.
    d.gateTimerStarted = false;
    d.allowTap = false;
    contactsOn_ = false;
    tapsOn_ = false;
    playSfx(game, "deathSound");
    // A short shake of the controller goes with the death sound, and is off with the sound.
    if (d.settings.sfxOn) game.rumble(250);
    scope.after(100, [this] { stopHsFlash(); });
    engine.cancelTimer(tailTimer);
    engine.cancelTimer(gateTimer);
    stopGates();
    restartGame();
}

void Gameplay::killRows() {
    std::vector<GatePtr> fading;
    for (auto& h : gateList)
        if (!h->dead) {
            // Dead halves are skipped because their obj is already empty.
            fading.push_back(h);
            scope.tween(h->obj, {.alpha = 0.0, .time = 300});
        }
    scope.after(350, [this, fading] {
        for (auto& h : fading) {
            engine.physics().removeBody(h->body);
            if (!h->obj) continue;   // a passed half that finished its own fade first
            liveGates_.erase(h->obj.get());
            h->obj->removeSelf();
        }
        // These halves are never marked dead, so leaving gateList is what keeps moveGates and
        // stopGates off their removed bodies. The records stay in gateStore_, so other handles
        // remain valid.
        std::erase_if(gateList, [&](const GatePtr& h) { return std::find(fading.begin(), fading.end(), h) != fading.end(); });
    });
}

}  // namespace game
