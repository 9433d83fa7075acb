// After a death: counting the game, the free continue, what follows; the run's record when
// the scene is left; the bookkeeping of a run's start; the score flash of a new best.
#include <algorithm>
#include <array>

#include "engine/Scenes.h"
#include "game/helpers/Factories.h"
#include "game/helpers/gnHelper.h"
#include "game/scenes/gameplay.h"

namespace game {

namespace {
// The analytics name of a new best: a coarse band, so the events stay few.
std::string bestScoreEvent(int mode, std::int64_t score) {
    const char* prefix = mode == 2 ? "QL_REV_bestScore" : mode == 3 ? "QL_HC_Best_Score" : "QL_bestScore";
    const char* band = score <= 10    ? "_1-10"
                       : score <= 30  ? "_11-30"
                       : score <= 60  ? "_31-60"
                       : score <= 90  ? "_61-90"
                       : score <= 120 ? "_91-120"
                       : score <= 150 ? "_121-150"
                                      : "_151+s";
    return std::string(prefix) + band;
}

constexpr std::array<std::int64_t, 10> kGamesMilestones{20, 50, 100, 200, 500, 1000, 1500, 2000, 5000, 10000};
}  // namespace

void Gameplay::countGame() {
    MyData& d = game.myData;
    Settings& s = d.settings;
    countUp(s.rateCount);
    countUp(s.totalGames);
    countUp(s.totalGamesToday);
    d.gamesInSession[modeSlot()] += 1;
    countUp(mode_ == 2 ? s.reverseGames : mode_ == 3 ? s.hcGames : s.normalGames);
    countUp(mode_ == 2 ? s.totalGamesTodayRev : mode_ == 3 ? s.totalGamesTodayHc : s.totalGamesTodayNorm);
}

bool Gameplay::continueDue() {
    MyData& d = game.myData;
    if (tute_ || mode_ == 3) return false;
    if (d.hasTriggeredBest || d.offerContinue || !mydata::continueWorkout(game)) return false;
    const double f = d.continueFrequency;
    bool patternAllows = false;
    if (f == 0) patternAllows = !d.hasOffered && d.contTimerAllow;
    else if (f == 1) patternAllows = !d.hasOffered;
    else if (f > 1) patternAllows = d.consecGames >= d.randomOffer;
    // Only now ask the ad network: there is nothing to offer without a video.
    return patternAllows && game.adManager && game.adManager->rewardedAvaliable(game);
}

void Gameplay::restartGame() {
    MyData& d = game.myData;
    if (session_) {
        // A replay counts nothing and offers nothing: it continues where the run did, or ends.
        scope.after(50, [this, &d] {
            for (auto& b : {visibleBlock1, visibleBlock2, block1, block2})
                scope.tween(b, {.y = d.blockEndY, .time = static_cast<std::int64_t>(d.blockSpeed)});
        });
        killRows();
        const auto& cont = session_->replay.continues;
        if (nextContinue_ < cont.size()) {
            awaitMoment(cont[nextContinue_++], true);
            return;
        }
        endReplay();
        return;
    }
    if (!tute_) {
        countGame();
        scope.after(50, [this, &d] {
            for (auto& b : {visibleBlock1, visibleBlock2, block1, block2})
                scope.tween(b, {.y = d.blockEndY, .time = static_cast<std::int64_t>(d.blockSpeed)});
        });
    }
    if (d.score > d.contThreshold && !d.hasOffered) d.consecGames += 1;
    if (continueDue()) {
        // The timed pattern waits for the continue to be taken, or declined, before offering again.
        if (d.continueFrequency == 0) d.contTimerAllow = false;
        d.hasOffered = true;
        d.consecGames = 0;
        d.randomOffer = mydata::chooseContinue(game);
        d.offerContinue = true;
    }

    if (tute_) {
        scope.after(100, [this] { gotoBlankScene(); });
    } else if (d.offerContinue) {
        scope.after(400, [this] { engine.scenes().showOverlay("continue", true, "fromLeft", 500); });
    } else if (d.hasOffered) {
        scope.after(d.sceneSwapTime, [this] { gotoTitle(); });
    } else if (d.settings.rateCount >= d.rateThreshold && !d.settings.hasRated && !d.hasTriggeredBest) {
        d.settings.rateCount = 0;
        scope.after(400, [this] { engine.scenes().showOverlay("rateOverlay", true, "fromLeft", 500); });
    } else {
        scope.after(d.sceneSwapTime, [this] { gotoTitle(); });
    }
    killRows();
}

void Gameplay::gotoBlankScene() { engine.scenes().gotoScene("blankScene", "crossFade", 300); }

void Gameplay::continueAction(bool accepted) {
    // The video may have gone since the offer; then nothing would ever resume the board, so
    // the answer counts as a No.
    if (accepted && game.adManager && game.adManager->rewardedAvaliable(game)) {
        game.adManager->showRewarded(game);
        return;
    }
    declineContinue();
}

void Gameplay::declineContinue() {
    game.myData.contTimerAllow = true;
    scope.after(400, [this] { gotoTitle(); });
}

void Gameplay::onRewardFailed() {
    MyData& d = game.myData;
    // The chosen video could not start: as if the offer had been declined.
    if (!d.offerContinue || !gameOver) return;
    d.offerContinue = false;
    declineContinue();
}

void Gameplay::rateAction(bool accepted) {
    if (accepted) {
        scope.after(300, [this] {
            game.myData.settings.hasRated = true;
            engine.setFocus(nullptr);
            game.rateit.openURL(game.services.system, game.services.ui);
        });
    }
    scope.after(400, [this] { gotoTitle(); });
}

void Gameplay::onRewardContinue() {
    MyData& d = game.myData;
    // Only the close of the video this death offered resumes the run; a repeated close
    // would start a second set of run timers.
    if (!d.offerContinue || !gameOver) return;
    Settings& s = d.settings;
    countUp(mode_ == 2 ? s.continueCountRev : mode_ == 3 ? s.continueCountHc : s.continueCount);
    rec_.continues.push_back({runTime(), !engine.stepping()});
    d.offerContinue = false;
    // On the engine, not the scene: the wait outlives this run.
    engine.after(d.contTimer, [&d] { d.contTimerAllow = true; });
    continueCheck(game);
    continueRun();
}

void Gameplay::continueRun() {
    MyData& d = game.myData;
    // New gates start in the colours the caterpillar shows.
    d.gateColorCount = d.triggerCount;
    d.allowTap = true;
    pairLock = false;
    matchedPair.clear();   // the failed pair is gone with the leftover gates
    // The caterpillar's pair lasts four more gates, the fourth being a trigger.
    d.changeInterval = 0;
    d.changeColorsInterval = 5;
    gameSetup();
}

void Gameplay::recordRun() {
    MyData& d = game.myData;
    if (!tute_ && started_) {
        rec_.score = d.score;
        rec_.wave = d.waveCount;
        rec_.gates = d.gateCounter;
        game.replays.runRecorded(game, rec_);
    }
    Settings& s = d.settings;
    const std::int64_t score = d.score;
    std::int64_t& bestToday = mode_ == 2 ? s.bestScoreTodayRev : mode_ == 3 ? s.bestScoreTodayHc : s.bestScoreToday;
    bestToday = std::max(bestToday, score);
    countUp(mode_ == 2 ? s.totalScoresRev : mode_ == 3 ? s.totalScoresHc : s.totalScores, score);
    countUp(mode_ == 2 ? s.totalScoresTodayRev : mode_ == 3 ? s.totalScoresTodayHc : s.totalScoresToday, score);
    std::int64_t& best = s.best(mode_);
    if (score > best) {
        best = score;
        game.logEvent(bestScoreEvent(mode_, score));
    }
    s.lastScore = score;
    if (score > 0) sendScore(game, score);
    if (score > 0 && !tute_ && started_) offerRun(game, replayText(rec_));
}

void Gameplay::startRunChecks() {
    Settings& s = game.myData.settings;
    const auto& reset = game.myData.rateResetArray;
    if (std::find(reset.begin(), reset.end(), s.totalGames) != reset.end()) s.hasRated = false;
    if (std::find(kGamesMilestones.begin(), kGamesMilestones.end(), s.totalGames) != kGamesMilestones.end())
        game.logEvent("QL_gamesMS = " + std::to_string(s.totalGames));
}

// ---------------------------------------------------------------- score flash

void Gameplay::hsAnimation() {
    scoreDisplayTxt->alpha = 1;
    scoreDisplayTxt2->visible = true;
    engine.cancelTimer(hsFlashTimer);
    hsFlashTimer = crazy(game, scope, scoreDisplayTxt, "scoreDisplayTxt");
    scope.after(2000, [this] { stopHsFlash(); });
}

void Gameplay::stopHsFlash() {
    if (hsFlashTimer) engine.cancelTimer(hsFlashTimer);
    hsFlashTimer = 0;
    // Late enough that a colour step already on its way cannot leave the score coloured.
    scope.after(100, [this] {
        scoreDisplayTxt2->visible = false;
        scoreDisplayTxt->alpha = 0.8;
        scoreDisplayTxt->fill = {1, 1, 1};
    });
}

}  // namespace game
