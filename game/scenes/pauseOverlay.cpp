// Shown over a run that the app's suspension interrupted: "Paused", then 3, 2, 1, then the
// run goes on. It has no controls, so nothing the player does changes how long it takes.
// After a lost controller (before or during the countdown) it holds "Paused" until the player
// is back; paused by the player (Start, the keyboard's Pause) it holds until Start or A.
#include <memory>
#include <string>

#include "game/Game.h"
#include "game/scenes/scenes.h"

namespace game {

namespace {
class PauseOverlay : public GameScene {
public:
    using GameScene::GameScene;

    void create() override {
        const double W = engine.contentW(), H = engine.contentH();
        const MyData& d = game.myData;
        backdrop_ = engine::newRect(view, W / 2, H / 2, W, H);
        backdrop_->fill = {0, 0, 0};
        backdrop_->alpha = 0.7;
        backdrop_->name = "pauseBackdrop";

        pausedTxt_ = engine.newText(view, game.loc.upperText("Paused"), W / 2, H / 2, d.myFont, d.pauseSize);
        pausedTxt_->alpha = 0.7;
        pausedTxt_->name = "pausedTxt";

        countdownTxt_ = engine.newText(view, "3", W / 2, H / 2, d.myFont, 80);
        countdownTxt_->alpha = 0.7;
        countdownTxt_->visible = false;
        countdownTxt_->name = "countdownTxt";
    }

    void show(engine::Phase p) override {
        if (p == engine::Phase::Will) {
            waiting_ = hiding_ = forStart_ = false;
            backdrop_->onTap = nullptr;
            return;
        }
        // Keys are the overlay's only while it waits for the player.
        scope.onKey([this](const engine::KeyEvent& ev) {
            if (!waiting_) return false;
            if (ev.phase == "down" && (!forStart_ || startOrA(ev.name))) playerBack();
            return true;
        });
        // A controller lost during the countdown holds it again.
        scope.onSystem([this](engine::SystemEvent ev) {
            if (ev == engine::SystemEvent::InputLost) holdForPlayer();
        });
        auto* run = dynamic_cast<PauseParent*>(engine.scenes().current());
        if (run && run->pauseHeldForStart()) holdForStart();
        else if (run && run->pauseWaitsForPlayer()) holdForPlayer();
        else countdownIn(750);
    }

    // A controller's Start and A arrive as "start" and "enter"; the keyboard's are Pause and
    // Enter or Space.
    static bool startOrA(const std::string& key) {
        return key == "start" || key == "pause" || key == "enter" || key == "space";
    }

    // Only Start or A ends it: a touch, another key or button does nothing.
    void holdForStart() {
        if (waiting_ || hiding_) return;
        steps_ = std::make_unique<engine::Scope>(engine);
        pausedTxt_->visible = true;
        countdownTxt_->visible = false;
        waiting_ = forStart_ = true;
        backdrop_->onTap = [](const engine::TapEvent&) { return true; };
    }

    // "Paused" until the player is back: the first touch, key or button from then on is the
    // resume a suspended app gets, and is used for nothing else.
    void holdForPlayer() {
        if (waiting_ || hiding_) return;
        forStart_ = false;
        steps_ = std::make_unique<engine::Scope>(engine);   // a countdown under way stops
        pausedTxt_->visible = true;
        countdownTxt_->visible = false;
        waiting_ = true;
        backdrop_->onTap = [this](const engine::TapEvent&) {
            playerBack();
            return true;
        };
    }

    void playerBack() {
        if (!waiting_) return;
        waiting_ = forStart_ = false;
        backdrop_->onTap = nullptr;
        countdownIn(750);
    }

    void countdownIn(std::int64_t ms) {
        steps_ = std::make_unique<engine::Scope>(engine);
        steps_->after(ms, [this] { startCountdown(); });
    }

    void hide(engine::Phase p, engine::Scene* parent) override {
        if (p == engine::Phase::Will) {
            steps_.reset();
            return;
        }
        if (auto* run = dynamic_cast<PauseParent*>(parent)) run->resumeGame();
    }

    void startCountdown() {
        pausedTxt_->visible = false;
        engine.setText(countdownTxt_, "3");
        countdownTxt_->visible = true;
        steps_->after(1000, [this] { engine.setText(countdownTxt_, "2"); });
        steps_->after(2000, [this] { engine.setText(countdownTxt_, "1"); });
        steps_->after(3000, [this] {
            hiding_ = true;
            engine.scenes().hideOverlay("fade", 200);
        });
    }

private:
    engine::Obj backdrop_, pausedTxt_, countdownTxt_;
    std::unique_ptr<engine::Scope> steps_;   // the countdown's timers
    bool waiting_ = false, hiding_ = false, forStart_ = false;
};
}  // namespace

std::unique_ptr<engine::Scene> makePauseOverlay(Game& g) { return std::make_unique<PauseOverlay>(g); }

}  // namespace game
