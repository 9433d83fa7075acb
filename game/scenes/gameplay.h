#pragma once
// The gameplay scene: the board, the caterpillar, the gates, judging, waves, pause and quit,
// the end of a run and the tutorial. Split by concern over gameplay*.cpp, sharing this class's state.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Physics.h"
#include "game/Game.h"
#include "game/scenes/scenes.h"

namespace game {

// Whether the next run is the tutorial.
inline bool tutorialRuns(const Game& g) { return g.myData.settings.loadTute; }

// One gate of the tutorial's script: the ids of its halves, whether it brings the next colour
// pair, whether it is a trigger and whether the gates stop and wait for a tap once it is in view.
struct TuteGate {
    int leftId, rightId;
    bool nextPair, trigger, stop;
};
// Gate number `n` (1, 2, ...); gates from 10 on share the last entry.
const TuteGate& tuteGate(int n);

struct GateHalf {
    engine::Obj obj;            // released once the half is dead
    engine::BodyId body;
    int id = 1;                 // colour id shown
    std::uint16_t pair = 0;     // the colour pair it shows (see colorOf)
    bool isTrigger = false;
    bool dead = false;          // removed after a match
};
// A gate half by reference. The scene keeps every half of its run in one store, so a handle
// taken during the run stays good for as long as the scene; a long run costs a small record a
// half, not an allocation of its own.
class GatePtr {
public:
    GatePtr() = default;
    GatePtr(std::nullptr_t) {}
    explicit GatePtr(GateHalf* h) : h_(h) {}
    GateHalf* operator->() const { return h_; }
    GateHalf& operator*() const { return *h_; }
    GateHalf* get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    bool operator==(const GatePtr&) const = default;

private:
    GateHalf* h_ = nullptr;
};

class Gameplay : public GameScene, public QuitParent, public PauseParent, public ContinueParent, public RateParent {
public:
    explicit Gameplay(Game& g);

    void create() override;
    void show(engine::Phase p) override;
    void hide(engine::Phase p, engine::Scene* parent) override;
    void destroy() override;

    // Operations other screens call.
    void resumeGame() override;
    bool pauseWaitsForPlayer() const override { return waitsForPlayer_; }
    bool pauseHeldForStart() const override { return heldForStart_; }
    void quitAction(bool confirmed) override;
    void continueAction(bool accepted) override;
    void rateAction(bool accepted) override;

    // The run.
    void gameSetup();
    void generateTails();
    void pauseGame(bool withQuitPrompt);
    void onTap();
    void swapBlocks();
    bool onKey(const engine::KeyEvent& ev);
    void onSystemEvent(engine::SystemEvent ev);
    // The pause a suspend makes, when the run is at a point a suspend pauses; true if it paused.
    bool pauseAsSuspend(bool waitForPlayer, bool heldForStart = false);

    // Gates.
    void resetGateTimer();
    void createGates();
    void setOneSeqBounds();

    // Judging, scoring and the end of a run.
    void onCollision(const engine::Contact& c);
    void addScore();
    void removeMatchedPair();
    void killGame();
    void killRows();
    void restartGame();
    void gotoTitle();
    void gotoBlankScene();
    void stopHsFlash();
    void hsAnimation();

    // The end of a run: the continue and the run's record.
    bool continueDue();       // this death earns the offer of a continue
    void onRewardContinue();
    void onRewardFailed();     // the video could not start
    void declineContinue();
    void recordRun();         // the score into the bests, totals and leaderboard
    void startRunChecks();    // rate re-arm and games milestone, when a run starts

    // Colour symbols over the blocks and gate halves.
    void addSymbol(const engine::Obj& target, bool onBlock);
    void followSymbols();
    engine::Obj symbolOf(const engine::Obj& target) const;   // nullptr when it has none

    // Tap hint and tutorial.
    void tuteAnimation();
    void fadeTute();
    void fadeTuteQuick();
    void tuteStopGateTimer();
    void startTuteAgain();
    void endTute();

    bool inTutorial() const { return tute_; }
    // The scene plays a recorded run instead of the player's.
    bool playingReplay() const { return session_ != nullptr; }
    // What has been recorded of the run so far (the whole run once it has ended).
    const Replay& recording() const { return rec_; }
    int mode() const { return mode_; }
    double direction() const { return mode_ == 2 ? 1.0 : -1.0; }   // gates' vertical direction

    // Scene state.
    int leftTailColor = 1, rightTailColor = 2;
    int leftId = 1, rightId = 2;
    engine::TimerId gateTimer = 0, tailTimer = 0, hsFlashTimer = 0;
    std::vector<GatePtr> gateList;   // every half of the run; the live ones are also in liveGates_
    bool gameOver = false, isPaused = false;
    bool pairLock = false;
    int pairContacts = 0, pairMatches = 0;
    std::vector<GatePtr> matchedPair;
    std::vector<int> leftIdHistory;
    bool oneSeqActive = false;
    int oneSeqCount = 1, oneSeqLength = 0;
    bool waveCapReached = false, intervalUpdatePending = false;
    int tuteMatches = 0;

    engine::Obj tapPad, waveFlashBg, whiteLine, scoreDisplayTxt, scoreDisplayTxt2;
    engine::Obj visibleBlock1, visibleBlock2, block1, block2, tailsLayer, symbolsLayer;
    engine::Obj tuteCircle, tapTxt, tap2Txt, tuteNo, tuteTitle;
    engine::BodyId body1, body2;

private:
    void buildBoard();
    // Recording and playing back: times count from the run's start.
    std::int64_t runTime() const { return engine.now() - origin_; }
    void beginRecording();
    void startReplayClock();
    void feedReplay();           // before each step: the recorded taps and pauses due now
    void judged(bool passed);
    void pauseRun();             // the pause's effect on the run, without its overlay
    void continueRun();          // the continue's effect on the run
    void endReplay();
    void awaitMoment(const Replay::Moment& m, bool isContinue);
    // The attract mode's continue: the recorded wait at the offer, cut short and shown briefly.
    void shortCutContinue(const Replay::Moment& m);
    std::int64_t bestBefore() const;
    void buildTapHint();
    void setScoreText();
    void moveGates();     // every live half at gateSpeed in the mode's direction
    void stopGates();
    GatePtr gateOf(const engine::Obj& o) const;
public:
    // The colour a half shows (or showed, once its picture is gone).
    engine::Color colorOf(const GatePtr& h) const;
private:
    // The live halves by their display object, so that a contact finds its half at once
    // however long the run.
    std::unordered_map<const engine::DisplayObject*, GatePtr> liveGates_;
    std::deque<GateHalf> gateStore_;   // every half of the run, where gateList points
    engine::Obj newGateHalf(bool left, const engine::Color& c);

    void countGame();
    // The mode's entry in per-mode arrays (0..2); an unknown mode plays as mode 1.
    std::size_t modeSlot() const { return mode_ == 2 ? 1 : mode_ == 3 ? 2 : 0; }

    bool tute_ = false;
    int mode_ = 1;
    bool tapsOn_ = false, contactsOn_ = false;
    bool waitsForPlayer_ = false, heldForStart_ = false;
    engine::ListenerId keyListener_ = 0, deskKeyListener_ = 0, systemListener_ = 0, rewardListener_ = 0;
    engine::TweenId circleFade_ = 0;
    std::vector<engine::Obj> tails_;
    struct Symbol {
        std::weak_ptr<engine::DisplayObject> target;
        engine::Obj sym;
    };
    std::vector<Symbol> symbols_;

    std::shared_ptr<ReplaySession> session_;
    Replay rec_;
    std::int64_t origin_ = 0;
    bool started_ = false;
    std::vector<std::int64_t> played_;   // judged pairs of the replay as it plays
    std::size_t nextTap_ = 0, nextPause_ = 0, nextContinue_ = 0;
    bool replayDone_ = false;
    std::optional<Replay::Moment> waitingFor_;
    bool waitingContinue_ = false;
    engine::Obj replayLabel_;
};

}  // namespace game
