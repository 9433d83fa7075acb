// The gameplay scene: board, caterpillar, taps and swaps, tails, start, pause and quit.
#include "game/scenes/gameplay.h"

#include "engine/Scenes.h"
#include "game/audio/playSfx.h"

#include <algorithm>
#include <cstdlib>

namespace game {

Gameplay::Gameplay(Game& g) : GameScene(g) {}

std::unique_ptr<engine::Scene> makeGameplay(Game& g) { return std::make_unique<Gameplay>(g); }

void Gameplay::create() {
    session_ = game.replays.playing;
    if (session_) {
        // The board draws what it drew when the run was played.
        const Replay& r = session_->replay;
        game.myData.boardRng.seed(r.seed);
        auto& pool = game.myData.tempColors;
        pool.clear();
        for (int c : r.pool) pool.push_back(palette::standardColors()[static_cast<std::size_t>(c)]);
    } else {
        beginRecording();
    }
    mydata::setDeviceSpecific(game);
    mydata::resetColors(game);
    mode_ = static_cast<int>(mydata::runMode(game));
    tute_ = !session_ && tutorialRuns(game);
    rec_.mode = mode_;
    rec_.best = game.myData.settings.best(mode_);
    buildBoard();
    if (game.myData.settings.symbolsOn) scope.onFrame([this] { followSymbols(); });
    if (session_) {
        const MyData& d = game.myData;
        const double W = engine.contentW(), H = engine.contentH();
        // Beside the centre line, clear of the score band.
        replayLabel_ = engine.newText(view, game.loc.upperText2("Replay"), W / 4, mode_ == 2 ? 30 : H - 30, d.myFont, 22);
        replayLabel_->alpha = 0.6;
        replayLabel_->name = "replayLabel";
        // Inside the left half of the board, no smaller than the board's smallest text (the
        // tap hint); a word that is wider even then keeps its left edge on the board.
        const double margin = 8, room = W / 2 - 2.5 - 2 * margin;
        engine::fitText(replayLabel_, engine.textMetrics(), room, std::min(22.0, d.txt_tap_gp));
        replayLabel_->x = std::max(W / 4, margin + replayLabel_->width / 2);
    }
}

void Gameplay::beginRecording() {
    rec_ = Replay{};
    // A seed of the run's own: the board's draws follow from it alone.
    rec_.seed = static_cast<std::uint32_t>(game.rng());
    game.myData.boardRng.seed(rec_.seed);
    const auto all = palette::standardColors();
    for (const auto& c : game.myData.tempColors)
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == c) rec_.pool.push_back(static_cast<int>(i));
    if (game.services.system) {
        rec_.model = game.services.system->model();
        rec_.pixelW = game.services.system->pixelWidth();
        rec_.pixelH = game.services.system->pixelHeight();
    }
    rec_.boardW = static_cast<int>(engine.contentW());
    rec_.boardH = static_cast<int>(engine.contentH());
    rec_.android = game.device.isAndroid;
    rec_.tall = game.device.isTall;
}

void Gameplay::buildBoard() {
    MyData& d = game.myData;
    const double W = engine.contentW(), H = engine.contentH();
    const bool rev = mode_ == 2;

    waveFlashBg = engine::newRect(view, W / 2, H / 2, W, H + 400);
    waveFlashBg->fill = {1, 1, 1};
    waveFlashBg->alpha = 0;
    waveFlashBg->name = "waveFlashBg";

    // Never drawn, so it can reach far to the sides: in a window wider than the board the
    // letterbox bars take taps too.
    tapPad = engine::newRect(view, W / 2, H / 2, W * 21, H + 400);
    tapPad->fill = {0.1, 0.1, 0.1};
    tapPad->alpha = 0;
    tapPad->hitTestable = true;
    tapPad->name = "tapPad";
    tapPad->onTap = [this](const engine::TapEvent&) {
        if (tapsOn_ && !session_) onTap();
        return true;
    };

    auto block = [&](double x, const engine::Color& c, const char* name) {
        auto b = engine::newRect(view, x, d.blockEndY, d.blockSize, d.blockSize);
        b->fill = c;
        b->name = name;
        return b;
    };
    visibleBlock1 = block(W / 2 - 17.5, d.colors[0], "visibleBlock1");
    visibleBlock2 = block(W / 2 + 17.5, d.colors[1], "visibleBlock2");

    buildTapHint();

    block1 = block(W / 2 - 17.5, d.colors[0], "block1");
    block2 = block(W / 2 + 17.5, d.colors[1], "block2");
    block1->visible = block2->visible = false;
    body1 = engine.physics().addBody(block1, "block", 1);
    body2 = engine.physics().addBody(block2, "block", 2);

    const double lineTop = rev ? -80 : 80;
    whiteLine = engine::newRect(view, W / 2, lineTop + H / 2, 5, H);
    whiteLine->name = "whiteLine";

    tailsLayer = engine::newGroup(view);
    tailsLayer->name = "tails";

    const double scoreTop = rev ? H - 85 : -7;
    auto scoreText = [&](double alpha, const char* name) {
        auto t = engine.newText(view, "0", W / 2, scoreTop, d.kimb, 75);
        t->anchorY = 0;
        t->alpha = alpha;
        t->name = name;
        return t;
    };
    scoreDisplayTxt = scoreText(tute_ ? 0 : 0.8, "scoreDisplayTxt");
    scoreDisplayTxt2 = scoreText(0.6, "scoreDisplayTxt2");
    scoreDisplayTxt2->visible = false;

    tuteTitle->toFront();

    symbolsLayer = engine::newGroup(view);
    symbolsLayer->name = "symbols";
    addSymbol(visibleBlock1, true);
    addSymbol(visibleBlock2, true);
}

void Gameplay::buildTapHint() {
    MyData& d = game.myData;
    const double W = engine.contentW(), H = engine.contentH();
    const double cx = 3 * W / 4 + 10, cy = mode_ == 2 ? H / 1.4 : H / 3.5;
    tuteCircle = engine::newCircle(view, cx, cy, d.shape_sz_tap_gp);
    tuteCircle->alpha = 0;
    tuteCircle->name = "tuteCircle";
    tapTxt = engine.newText(view, game.loc.upperText("Tap"), cx, cy, d.kimb, d.txt_tap_gp);
    tapTxt->fill = d.cl_tap_gp;
    tapTxt->alpha = 0.6;
    tapTxt->name = "tapTxt";
    tap2Txt = engine.newText(view, game.loc.upperText("Tap2"), cx, cy, d.kimb, d.txt_tap_gp);
    tap2Txt->fill = d.cl_tap_gp;
    tap2Txt->alpha = 0.6;
    tap2Txt->visible = false;
    tap2Txt->name = "tap2Txt";
    if (d.language != "en" && !tap2Txt->text.empty()) {
        double shift = tapTxt->height / 2.5;
        tap2Txt->visible = true;
        tapTxt->y = cy - shift;
        tap2Txt->y = cy + shift;
    }
    tuteNo = engine::newImage(view, "images/tute/noTap.png", 56, 56);
    tuteNo->x = cx;
    tuteNo->y = cy;
    tuteNo->alpha = 0;
    tuteNo->name = "tuteNo";
    tuteTitle = engine.newText(view, game.loc.upperText("Tutorial"), W / 2, mode_ == 2 ? H - 30 : 30, d.kimb,
                               d.gpTuteTxtSize);
    tuteTitle->alpha = tute_ ? 0.3 : 0;
    tuteTitle->name = "tuteTitle";
}

void Gameplay::setScoreText() {
    std::string s = std::to_string(game.myData.score);
    engine.setText(scoreDisplayTxt, s);
    engine.setText(scoreDisplayTxt2, s);
}

void Gameplay::show(engine::Phase p) {
    MyData& d = game.myData;
    if (p == engine::Phase::Will && session_) {
        engine.physics().start();
        engine.physics().onBeginContact = [this](const engine::Contact& c) { onCollision(c); };
        // Any tap, click or key ends a replay at once; nothing of it reaches the board.
        scope.onInput([this] {
            endReplay();
            engine.scenes().gotoScene("title");
            return true;
        });
    } else if (p == engine::Phase::Will) {
        engine.physics().start();
        engine.physics().onBeginContact = [this](const engine::Contact& c) { onCollision(c); };
        if (game.device.isAndroid) keyListener_ = scope.onKey([this](const engine::KeyEvent& ev) { return onKey(ev); });
        // A run has no focus to show, and after it the first Space or Enter only shows the
        // ring, so keys mashed at a death never answer the prompt that follows unseen.
        engine.keyFocus().hideRing();
        // Space and Enter play the tap pad on the desktop, through the same tap path.
        deskKeyListener_ = scope.onKey([this](const engine::KeyEvent& ev) {
            // A prompt in front of the run takes its keys itself.
            if (engine.scenes().overlay()) return false;
            // The run has one control, the pad: the keys that move a focus do nothing here.
            if (ev.name == "tab" || ev.name == "shift+tab" || ev.name == "up" || ev.name == "down" ||
                ev.name == "left" || ev.name == "right")
                return true;
            // A controller's Start (or the keyboard's Pause) pauses the run as a suspend does,
            // but holds it until Start or A; where a suspend would not pause, it is left to the
            // back key's handling.
            if (ev.name == "start" || ev.name == "pause") return ev.phase == "down" && pauseAsSuspend(false, true);
            if (ev.name != "space" && ev.name != "enter") return false;
            if (ev.phase == "down") engine.tap(tapPad->x, tapPad->y);
            return true;
        });
        systemListener_ = scope.onSystem([this](engine::SystemEvent ev) { onSystemEvent(ev); });
        startRunChecks();
        d.resetStats = mydata::checkDate(game);
        if (*d.resetStats) mydata::rollOverDay(d.settings);
    }
    if (p == engine::Phase::Will) {
        // Wave 1's bounds: waveCount still holds the last run's wave until the reset below.
        if (!tute_) {
            d.oneSeqMin = d.seqMinFor(mode_, 1);
            d.oneSeqMax = d.seqMaxFor(mode_, 1);
        }
        // Reset the run.
        d.titleBestSeq = false;
        matchedPair.clear();
        d.gateTimerStarted = false;
        mydata::resetColors(game);
        pairLock = false;
        tuteMatches = 0;
        d.hasOffered = false;
        leftIdHistory.clear();
        d.achievesMade.clear();
        d.score = 0;
        setScoreText();
        d.waveCounter = 0;
        d.hasTriggeredBest = false;
        d.offerContinue = false;
        d.gateSpeed = d.speedFor(mode_, 1);
        d.gateInterval = d.intervalFor(mode_, 1);
        d.waveCount = 1;
        d.gateCounter = 0;
        d.triggerCount = 1;
        waveCapReached = false;
        d.allowTap = !tute_;
        if (session_) return;
        rewardListener_ = scope.onEvent("reward_continue", [this](const engine::Payload&) { onRewardContinue(); });
        scope.onEvent("reward_failed", [this](const engine::Payload&) { onRewardFailed(); });
        mydata::save(game);
        return;
    }
    if (session_) {
        startReplayClock();
    } else {
        origin_ = engine.now();
        rec_.phase = static_cast<int>(origin_ % 50);
        started_ = true;
        gameSetup();
    }
    if (!tute_) {
        tuteAnimation();
        scope.after(2000, [this] { fadeTute(); });
    }
}

void Gameplay::startReplayClock() {
    // The run starts where it started in the pattern of 60 Hz steps, so every step falls at
    // the same time of the run as when it was played.
    const std::int64_t phase = session_->replay.phase;
    const std::int64_t wait = ((phase - engine.now() % 50) + 50) % 50;
    scope.after(wait, [this] {
        origin_ = engine.now();
        started_ = true;
        gameSetup();
    });
    scope.onBeforeStep([this] { feedReplay(); });
}

void Gameplay::feedReplay() {
    if (!started_ || replayDone_) return;
    const Replay& r = session_->replay;
    const std::int64_t t = runTime();
    // What came between steps comes here; an event whose time is no step's never comes.
    if (waitingFor_ && waitingFor_->at <= t) {
        const Replay::Moment m = *waitingFor_;
        waitingFor_.reset();
        if (m.at == t) {
            if (waitingContinue_) continueRun();
            else resumeGame();
        }
    }
    for (; nextTap_ < r.taps.size() && r.taps[nextTap_] <= t; ++nextTap_)
        if (r.taps[nextTap_] == t) onTap();
    for (; nextPause_ < r.pauses.size() && r.pauses[nextPause_].at <= t; ++nextPause_) {
        const Replay::Pause& p = r.pauses[nextPause_];
        if (p.at != t) continue;
        isPaused = true;
        pauseRun();
        if (p.resumed.at >= 0) awaitMoment(p.resumed, false);
    }
    std::int64_t last = std::max<std::int64_t>(r.quit, 0);
    if (!r.taps.empty()) last = std::max(last, r.taps.back());
    if (!r.continues.empty()) last = std::max(last, r.continues.back().at);
    if (!r.judged.empty()) last = std::max(last, std::abs(r.judged.back()));
    if (!r.pauses.empty()) last = std::max(last, std::max(r.pauses.back().at, r.pauses.back().resumed.at));
    // A quit run ends where it was quit; a file that promises more than the run gives ends
    // a while after its last event, however it goes on.
    if ((r.quit >= 0 && t >= r.quit) || t > last + 60000) endReplay();
}

// A resume or a continue of the replay: inside a step it comes as the timer it was, between
// steps where input comes.
void Gameplay::awaitMoment(const Replay::Moment& m, bool isContinue) {
    if (!m.betweenSteps) {
        scope.after(std::max<std::int64_t>(0, m.at - runTime()), [this, isContinue] {
            if (isContinue) continueRun();
            else resumeGame();
        });
        return;
    }
    waitingFor_ = m;
    waitingContinue_ = isContinue;
}

void Gameplay::endReplay() {
    if (!session_ || replayDone_) return;
    replayDone_ = true;
    const MyData& d = game.myData;
    ReplayOutcome o{mode_, d.score, d.waveCount, d.gateCounter,
                    firstDifference(session_->replay, played_, d.score, d.waveCount, d.gateCounter)};
    auto s = session_;
    // Back to the title as a run would go, by the time it would.
    scope.after(gameOver ? d.sceneSwapTime : 300, [this] { gotoTitle(); });
    if (s->onDone) s->onDone(o);
}

void Gameplay::gameSetup() {
    MyData& d = game.myData;
    gameOver = false;
    scope.after(200, [this] {
        tailTimer = scope.every(200, [this] { generateTails(); });
        playSfx(game, "startSound");
        tapsOn_ = true;
    });
    scope.after(mode_ == 3 ? 700 : 250, [this] {
        resetGateTimer();
        contactsOn_ = true;
    });
    scope.after(500, [this, &d] {
        for (auto& b : {visibleBlock1, visibleBlock2, block1, block2})
            scope.tween(b, {.y = d.blockStartY, .time = static_cast<std::int64_t>(d.blockSpeed)});
    });
    if (game.device.isAndroid && game.services.ui && game.services.system) {
        std::string v = game.services.system->platformVersion().substr(0, 3);
        double num = 0;
        try {
            num = std::stod(v);
        } catch (...) {
        }
        game.services.ui->setSystemBarMode(num >= 4.4 ? "immersiveSticky" : "lowProfile");
    }
}

void Gameplay::generateTails() {
    MyData& d = game.myData;
    const double W = engine.contentW();
    const double y = visibleBlock1->y;
    auto tail = [&](double x, int colourId) {
        auto t = engine::newRect(tailsLayer, x, y, d.blockSize, d.blockSize);
        t->fill = d.colors[static_cast<std::size_t>(colourId - 1)];
        tails_.push_back(t);
        scope.tween(t, {.y = d.tailEndY, .alpha = 0.1, .time = 2000, .onComplete = [this, t] {
            t->removeSelf();
            std::erase(tails_, t);
        }});
    };
    tail(W / 2 + 17.5, rightTailColor);
    tail(W / 2 - 17.5, leftTailColor);
}

void Gameplay::onTap() {
    MyData& d = game.myData;
    if (!d.allowTap || gameOver) return;
    d.allowTap = false;
    if (!session_ && !tute_) rec_.taps.push_back(runTime());
    if (tute_) {
        startTuteAgain();
        fadeTuteQuick();
    }
    swapBlocks();
}

void Gameplay::swapBlocks() {
    playSfx(game, "switchSound");
    std::swap(leftTailColor, rightTailColor);
    double x1 = visibleBlock1->x, x2 = visibleBlock2->x;
    scope.tween(visibleBlock1, {.x = x2, .time = 100, .onComplete = [this] {
        if (!tute_ && !isPaused) game.myData.allowTap = true;
    }});
    scope.tween(visibleBlock2, {.x = x1, .time = 100});
    double b1 = block1->x, b2 = block2->x;
    scope.tween(block1, {.x = b2, .time = 1});
    scope.tween(block2, {.x = b1, .time = 1});
}

void Gameplay::stopGates() {
    for (auto& h : gateList)
        if (!h->dead) engine.physics().setVelocity(h->body, 0, 0);
}

void Gameplay::moveGates() {
    for (auto& h : gateList)
        if (!h->dead) engine.physics().setVelocity(h->body, 0, direction() * game.myData.gateSpeed);
}

void Gameplay::pauseRun() {
    if (!tute_) {
        engine.pauseTimer(gateTimer);
        stopGates();
    }
    game.myData.allowTap = false;
}

void Gameplay::pauseGame(bool withQuitPrompt) {
    if (!tute_ && started_) rec_.pauses.push_back({runTime()});
    pauseRun();
    if (withQuitPrompt)
        scope.after(1, [this] { engine.scenes().showOverlay("quitGameplay", true, "fromLeft", 500); });
    else
        engine.scenes().showOverlay("pauseOverlay", false);
}

void Gameplay::resumeGame() {
    if (!session_ && !rec_.pauses.empty() && rec_.pauses.back().resumed.at < 0)
        rec_.pauses.back().resumed = {runTime(), !engine.stepping()};
    isPaused = false;
    game.myData.allowTap = true;
    if (!tute_) {
        engine.resumeTimer(gateTimer);
        moveGates();
    }
}

void Gameplay::quitAction(bool confirmed) {
    if (confirmed) {
        if (!tute_) rec_.quit = runTime();
        scope.after(290, [this] { engine.cancelTimer(tailTimer); });
        scope.after(300, [this] { gotoTitle(); });
        return;
    }
    resumeGame();
    if (game.device.isAndroid)
        scope.after(300, [this] { keyListener_ = scope.onKey([this](const engine::KeyEvent& ev) { return onKey(ev); }); });
}

bool Gameplay::onKey(const engine::KeyEvent& ev) {
    if (ev.name != "back" && ev.name != "b") return false;
    if (ev.phase != "down") return true;
    MyData& d = game.myData;
    bool go = tute_ ? d.allowTap : (d.gateTimerStarted && !isPaused && d.allowTap);
    if (go) {
        if (!tute_) isPaused = true;
        engine.removeListener(keyListener_);
        pauseGame(true);
    }
    return true;
}

void Gameplay::onSystemEvent(engine::SystemEvent ev) {
    // A lost controller pauses as a phone call does, and waits for the player to come back.
    if (ev == engine::SystemEvent::Suspend || ev == engine::SystemEvent::InputLost)
        pauseAsSuspend(ev == engine::SystemEvent::InputLost);
}

bool Gameplay::pauseAsSuspend(bool waitForPlayer, bool heldForStart) {
    if (!game.myData.gateTimerStarted || tute_ || isPaused) return false;
    isPaused = true;
    waitsForPlayer_ = waitForPlayer;
    heldForStart_ = heldForStart;
    pauseGame(false);
    return true;
}

void Gameplay::gotoTitle() { engine.scenes().gotoScene("title", "crossFade", 300); }

void Gameplay::hide(engine::Phase p, engine::Scene*) {
    if (p == engine::Phase::Will && session_) {
        // Whatever the replay still had to do goes with it, and the game is as it was.
        scope.cancelAll();
        engine.physics().onBeginContact = nullptr;
        contactsOn_ = tapsOn_ = false;
        for (auto& t : tails_) engine.cancelTweensOf(t);
        game.replays.finished(game);
        return;
    }
    if (p == engine::Phase::Will) {
        game.myData.allowTap = false;
        engine.removeListener(keyListener_);
        engine.removeListener(deskKeyListener_);
        engine.removeListener(systemListener_);
        engine.removeListener(rewardListener_);
        contactsOn_ = false;
        tapsOn_ = false;
        engine.physics().onBeginContact = nullptr;
        recordRun();
        for (auto& t : tails_) engine.cancelTweensOf(t);
        return;
    }
    for (auto& t : tails_) t->removeSelf();
    tails_.clear();
    engine.physics().stop();
    engine.scenes().removeScene("gameplay");
}

void Gameplay::destroy() {
    engine.cancelTimer(tailTimer);
    engine.cancelTimer(gateTimer);
    auto& ph = engine.physics();
    ph.removeBody(body1);
    ph.removeBody(body2);
    for (auto& h : gateList) ph.removeBody(h->body);
    gateList.clear();
    liveGates_.clear();   // the records themselves go with the scene
    if (ph.onBeginContact) ph.onBeginContact = nullptr;
}

// ---------------------------------------------------------------- tap hint

void Gameplay::tuteAnimation() {
    tapTxt->alpha = 0.5;
    tap2Txt->alpha = 0.5;
    scope.tween(tuteNo, {.alpha = 0.0, .time = 300});
    circleFade_ = scope.tween(tuteCircle, {.alpha = 0.3, .time = 1000});
}

void Gameplay::fadeTute() {
    engine.cancelTween(circleFade_);
    circleFade_ = scope.tween(tuteCircle, {.alpha = 0.0, .time = 1000, .onComplete = [this] {
        tapTxt->alpha = 0;
        tap2Txt->alpha = 0;
    }});
}

}  // namespace game
