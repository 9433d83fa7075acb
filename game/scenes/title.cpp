// The title screen: the name between two rows of animated squares, the last and best
// scores, and the controls.
#include <algorithm>
#include <array>

#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/helpers/Factories.h"
#include "game/helpers/gnHelper.h"
#include "game/helpers/socialUtil.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/networkScreens.h"
#include "game/scenes/scenes.h"
#include "game/scenes/title.h"

namespace game {

namespace {

// Squares in each row. The wave and sweep cursors count from this number down to 1, and the array
// index is the cursor minus one.
constexpr int kSquares = 16;
constexpr double kNameSize = 51.7;

// Built once in create(); each showing then runs from show(Will), which refreshes texts and
// colours, through show(Did), which starts timers and input, to hide(Will), which stops them. Two
// scopes matter here: work on showScope_ dies as the title starts to hide, while work on `scope`
// carries on through the transition. Taps are gated by handlersOn_, and overlays report back
// through the public overrides.
class Title : public GameScene, public TitleOps, public NetworkParent, public LeaderboardParent {
public:
    using GameScene::GameScene;

    void create() override {
        // Any input from any device puts off the attract mode.
        scope.onInput([this] {
            // Overlays and taps during a transition also come through here, so the timer is
            // restarted only while the title is up; otherwise it could start attract mode under
            // another scene.
            if (onScreen_) armIdle();
            return false;
        });
        game.loc.updateTextSizes();
        mydata::showUnsavedNotice(game);   // a new language, after the picker
        MyData& d = game.myData;
        const double W = engine.contentW(), H = engine.contentH();
        const bool tall = game.device.isTall;
        const std::string& font = d.myFont;

        titleTxt_ = engine.newText(view, "QUILLOP", W / 2, H / 3.5, font, kNameSize);
        titleTxt_->name = "titleTxt";
        // The name's edges anchor the rest of the layout: the squares and the best score start
        // from the left one, the two board buttons hang from the right one.
        const double nameLeft = titleTxt_->x - titleTxt_->width / 2, nameRight = titleTxt_->x + titleTxt_->width / 2;

        const double side = d.blockSize / 2.225;
        for (int i = 0; i < kSquares; ++i) {
            // Squares are 4.13 apart. With a block size of 44.5 the side is 20 and the step 24.13,
            // so the sixteenth square sits 8 + 15 * 24.13 = 369.95 right of the name's left edge.
            double x = nameLeft + 8 + i * (4.13 + side);
            // The rows are not quite symmetrical about the name: this one is 25.85 + 9.5 = 35.35
            // above its centre, the other 25.85 + 7.75 = 33.6 below it.
            top_[static_cast<std::size_t>(i)] = engine::newRect(view, x, titleTxt_->y - (kNameSize / 2 + 9.5), side, side);
            bottom_[static_cast<std::size_t>(i)] = engine::newRect(view, x, titleTxt_->y + kNameSize / 2 + 7.75, side, side);
            top_[static_cast<std::size_t>(i)]->name = "topSquare" + std::to_string(i + 1);
            bottom_[static_cast<std::size_t>(i)]->name = "bottomSquare" + std::to_string(i + 1);
        }

        const double playW = tall ? 170 : 155, playH = tall ? 100 : 85;
        playBu_ = image("images/playBu.png", playW, playH, W / 2, tall ? H / 1.7 : H / 1.75, "playBu");
        playBu_->focusFirst = true;
        playBu_->onTap = [this](const engine::TapEvent&) {
            if (!handlersOn_) return true;
            startRun(true);
            return true;
        };

        const double modeW = 138 + d.modeBuLangDiff, modeY = tall ? H / 1.35 : H / 1.38;
        modeBu_ = image("images/title/modeBu.png", modeW, 58, W / 2, modeY, "modeBu");
        // The pressed look, in the same place as the normal picture; onModeButton() swaps the two
        // for a moment.
        modeBuAlt_ = image("images/title/modeBuAlt.png", modeW, 58, W / 2, modeY, "modeBuAlt");
        modeBuAlt_->alpha = 0.3;
        modeBuAlt_->visible = false;
        modeTxt_ = engine.newText(view, game.loc.upperText("Mode"), W / 2, modeY, font, 22);
        modeTxt_->fill = kGrey;
        modeTxt_->name = "modeTxt";
        modeBu_->onTap = [this](const engine::TapEvent&) {
            if (!handlersOn_) return true;
            onModeButton();
            return true;
        };

        const double lineY = tall ? H - 78 : H - 70;
        const double playX = playBu_->x;
        const char* stems[4] = {"settingsBu", "statsBotBu", "rateBu", "fbLikeBu"};
        const char* names[4] = {"settingsBu", "statsBu", "rateBu", "fbLikeBu"};
        // Spread evenly about the Play button and scaled by its width: at 170 the offsets are
        // -105, -34, 34 and 105; at 155 they are -97.5, -31, 31 and 97.5.
        const double xs[4] = {playX - playW / 2 - 20, playX - playW / 5, playX + playW / 5, playX + playW / 2 + 20};
        for (int i = 0; i < 4; ++i) {
            std::string base = std::string("images/") + stems[i];
            auto& b = buttons_[static_cast<std::size_t>(i)];
            b.normal = image(base + ".png", 60, 60, xs[i], lineY, names[i]);
            b.pressed = image(base + "Alt.png", 60, 60, xs[i], lineY, std::string(names[i]) + "Alt");
            b.pressed->alpha = 0.5;
            b.pressed->visible = false;
            // Ids start at 1 and must match the cases of onButton() and the index in press(). Ids
            // 5 to 7 belong to the buttons made below, which have no pressed picture.
            int id = i + 1;
            b.normal->onTap = [this, id](const engine::TapEvent&) {
                if (!handlersOn_) return true;
                onButton(id);
                return true;
            };
        }

        achBu_ = image("images/gameCentBuAch.png", 45, 45, nameRight - 15, 28, "gameCentBuAch");
        achBu_->onTap = [this](const engine::TapEvent&) {
            if (!handlersOn_) return true;
            onButton(5);
            return true;
        };
        leaderBu_ = image("images/gameCentBuNew.png", 45, 45, nameRight - 15 - 60, 31, "gameCentBu");
        leaderBu_->onTap = [this](const engine::TapEvent&) {
            if (!handlersOn_) return true;
            onButton(6);
            return true;
        };

        lastScoreTxt_ = engine.newText(view, "0", W / 2, H / 2.3, font, 50);
        lastScoreTxt_->alpha = 0.4;
        lastScoreTxt_->name = "lastScoreTxt";

        bestTxt_ = engine.newText(view, game.loc.upperText("Best"), nameLeft, d.yAl_titleBest, font, d.txt_sz_titleBest);
        bestTxt_->anchorX = bestTxt_->anchorY = 0;
        bestTxt_->alpha = 0.5;
        bestTxt_->name = "bestTxt";
        bestScoreTxt_ = engine.newText(view, "0", 0, d.yAl_titleBest, font, d.txt_sz_titleBest);
        bestScoreTxt_->anchorX = bestScoreTxt_->anchorY = 0;
        bestScoreTxt_->alpha = 0.5;
        bestScoreTxt_->name = "bestScoreTxt";
        // A second copy of the score, laid exactly over the first and shown only while a new best
        // is celebrated. Its text must be set together with the first one's.
        bestScoreTxtOver_ = engine.newText(view, "0", 0, d.yAl_titleBest, font, d.txt_sz_titleBest);
        bestScoreTxtOver_->anchorX = bestScoreTxtOver_->anchorY = 0;
        bestScoreTxtOver_->alpha = 0.4;
        bestScoreTxtOver_->visible = false;
        bestScoreTxtOver_->name = "bestScoreTxtOver";
        // Needs leaderBu_ to exist already, since its left edge limits the width; the x of 0 given
        // to the scores above is replaced here.
        layoutBest();

        shareBu_ = image("images/shareBuBare.png", 45, 45, nameLeft + 11, d.yAl_titleBest + 48, "shareBareBuBu");
        shareBu_->alpha = 0;
        shareBu_->hitTestable = true;   // answers taps while fully transparent
        shareBu_->usable = false;       // until a showing turns it on
        shareBu_->onTap = [this](const engine::TapEvent&) {
            if (!handlersOn_ || !shareOn_) return false;
            onButton(7);
            return true;
        };
    }

    // The Will phase prepares what is seen while the title comes in. The Did phase turns on input
    // and the timers, so nothing can be tapped before the transition is over.
    void show(engine::Phase p) override {
        MyData& d = game.myData;
        if (p == engine::Phase::Will) {
            if (game.services.ui) game.services.ui->setSystemBarMode("default");
            engine.setText(bestScoreTxt_, std::to_string(modeBest()));
            engine.setText(bestScoreTxtOver_, bestScoreTxt_->text);
            // The new score may be wider than the old one, so the fit has to be worked out again
            // after the texts change.
            layoutBest();
            engine.setText(lastScoreTxt_, std::to_string(d.settings.lastScore));
            shareBu_->alpha = 0;
            modeTxt_->fill = kGrey;
            for (int i = 0; i < kSquares; ++i) {
                top_[static_cast<std::size_t>(i)]->fill = d.colors[0];
                bottom_[static_cast<std::size_t>(i)]->fill = d.colors[1];
            }
            resetCursors();
            if (!d.settings.sfxOn) {
                game.sfx.offAll(game);
            } else {
                game.sfx.onAll(game);
                d.settings.sfxOn = true;
            }
            // Back from a replay there is nothing new to save or to celebrate.
            fromReplay_ = std::exchange(game.replays.justEnded, false);
            if (!fromReplay_) mydata::save(game);
            // A celebration needs a real new best: a last score of 0, the first showing after the
            // start or a return from a replay gives none. The sound and the text effect begin now,
            // the sweep over the squares waits for the Did phase.
            newBest_ = !fromReplay_ && d.titleBestSeq && d.settings.lastScore > 0 && !d.firstLoad;
            if (newBest_) startNewBest();
            return;
        }
        // Has to come before attachBackKey(), which does nothing while this is false.
        onScreen_ = true;
        if (d.firstLoad) {
            gnInit(game);
            // On Android with no normal game played yet the start sound waits 200 ms, so the wave
            // begins after 600 ms instead of 400.
            std::int64_t wait = (game.device.isAndroid && d.settings.normalGames == 0) ? 200 : 0;
            // Each link of the chain stores its id in stepTimer_, so one cancel stops whichever
            // step is pending or running.
            stepTimer_ = showScope_.after(wait, [this] {
                playSfx(game, "startSound");
                stepTimer_ = showScope_.after(400, [this] { startWave(); });
            });
        } else {
            startSharePulse();
            if (newBest_) {
                stepTimer_ = showScope_.after(100, [this] { startSweep(); });
            } else {
                stepTimer_ = showScope_.after(400, [this] { startWave(); });
                registerPushOnce();
            }
        }
        handlersOn_ = true;
        shareOn_ = !d.firstLoad;
        shareBu_->usable = shareOn_;
        attachBackKey();
        if (!fromReplay_) {
            playsCheck(game);
            pointsCheck(game);
            checkAchievements(game);
            // Saved a second time, after the checks, so that changes they make to the record are
            // written too.
            mydata::save(game);
        }
        // A focus left over from an earlier lock() would make busy() report true and hold back
        // attract mode.
        engine.setFocus(nullptr);
        armIdle();
        // The first run worth a place on the boards: the question comes as the title is up,
        // before a quick Play could start the next run.
        if (game.gnHelper.askOnTitle && onlineBoards(game)) openNetwork(false);
    }

    // The online boards' question, or (asked by the leaderboards button with a yes given
    // already) the boards themselves.
    void openNetwork(bool forBoards) {
        platform::OnlineBoards* ob = onlineBoards(game);
        // Calls may come after a delay, and by then another overlay can be up; in that case
        // nothing changes, and the back key stays as it was.
        if (!ob || engine.scenes().overlay()) return;
        // The back key belongs to the overlay from here on. networkAnswered() or
        // leaderboardClosed() gives it back.
        detachBackKey();
        // A yes alone is not enough: a player who agreed but is not signed in gets the question
        // again.
        if (forBoards && ob->consent() == platform::Consent::Yes && ob->signedIn()) {
            openOverlay("leaderboard", true, "fromRight", 300);
            return;
        }
        // Remembers why the question was asked, so that networkAnswered() can go on to the boards
        // after a yes. A question from the title itself or from the settings ends with the answer.
        game.gnHelper.promptForBoards = forBoards;
        game.gnHelper.askOnTitle = false;
        openOverlay("networkPrompt", true, "fade", 200);
    }
    void networkAnswered(bool yes) override {
        attachBackKey();
        // After a no the exchange is not reached and the flag stays set, which does no harm
        // because openNetwork() writes it again before the next question. The delay gives the
        // overlay time to close, as openNetwork() gives up while one is open.
        if (yes && std::exchange(game.gnHelper.promptForBoards, false))
            showScope_.after(250, [this] { openNetwork(true); });
    }
    void leaderboardClosed() override { attachBackKey(); }

    void hide(engine::Phase p, engine::Scene*) override {
        if (p == engine::Phase::Will) {
            // Its restoring of the texts runs on `scope`, so it still happens after showScope_ has
            // been cleared below.
            endNewBest();
            engine.cancelTimer(stepTimer_);
            engine.cancelTimer(pauseTimer_);
            engine.cancelTimer(shareTimer_);
            // Whatever this showing started that would start a wave, a pulse or a handler
            // goes with it, so a quick Play cannot leave one running under the next scene.
            showScope_.cancelAll();
            onScreen_ = false;
            // The opening sequence is for the first showing only; from now on show() takes the
            // other branch.
            game.myData.firstLoad = false;
            resetCursors();
            handlersOn_ = false;
            detachBackKey();
            return;
        }
        // The flashing runs on `scope` and is stopped only here, so the rows keep flashing while
        // the title fades out.
        engine.cancelTimer(flashTimer_);
    }

    // ------------------------------------------------------------ operations for overlays

    void changeMode() override {
        // Stops the wave, which would otherwise paint over the colours set below. The settings
        // must already hold the new mode, because modeColors() reads it from there.
        engine.cancelTimer(stepTimer_);
        const auto& pair = modeColors()[5];
        for (int i = 0; i < kSquares; ++i) {
            top_[static_cast<std::size_t>(i)]->fill = pair[1];
            bottom_[static_cast<std::size_t>(i)]->fill = pair[0];
        }
    }
    void startGameplayFromModeSel() override {
        // The key is attached although a run is starting: startRun() turns the handlers off, so a
        // back press is answered without opening the quit question until hide() removes the
        // handler.
        attachBackKey();
        startRun(false);
    }
    void cancelModeSelect() override { attachBackKey(); }
    void closeSettingsAction() override { attachBackKey(); }
    void openOnlineName() override {
        showScope_.after(250, [this] { openNetwork(false); });
    }
    void quitAction(bool confirmed) override {
        if (confirmed) {
            if (game.services.ui) game.services.ui->requestExit();
            return;
        }
        // Until the key is back, further presses cannot bring up a second quit question. If the
        // title hides first, the attach is cancelled.
        showScope_.after(500, [this] { attachBackKey(); });
    }

private:
    struct Button {
        engine::Obj normal, pressed;
    };
    static constexpr engine::Color kGrey{0.627, 0.627, 0.627};

    // The best label and value share a baseline and shrink together, as little as needed, so
    // that a long word or a long score stays clear of the leaderboard button.
    void layoutBest() {
        const MyData& d = game.myData;
        const double left = bestTxt_->x, gap = 10;
        // Stops 8 short of the leaderboard button's left edge.
        const double right = leaderBu_->x - leaderBu_->width / 2 - 8;
        // Not a pure test: it leaves all three texts at the tried size, and setting the same text
        // again renews their widths. The last size tried is therefore the one shown.
        auto fits = [&](double size) {
            for (const auto& t : {bestTxt_, bestScoreTxt_, bestScoreTxtOver_}) {
                t->fontSize = size;
                engine::setText(t, engine.textMetrics(), t->text);
            }
            return left + bestTxt_->width + gap + bestScoreTxt_->width <= right;
        };
        double size = d.txt_sz_titleBest;
        if (!fits(size)) {
            // Text widths grow about linearly with the size; the steps absorb the rounding.
            double words = bestTxt_->width + bestScoreTxt_->width;
            // A first guess from the ratio, kept slightly too large on purpose. At size 30 with
            // 120 of text and 100 of room it gives 30 * 100 / 120 + 1 = 26, and the loop then
            // steps down to about 25. The minimum keeps the text from growing, and the maximum
            // avoids a division by zero.
            size = std::min(size, size * (right - left - gap) / std::max(words, 1.0) + 1);
            while (size > 1 && !fits(size)) size -= 0.25;
        }
        // The score keeps its top at the set height and the label moves to match. With a top of 20
        // and baselines of 24 and 22, the shared line is at 44 and the label's top goes to 22.
        const double baseline = d.yAl_titleBest + bestScoreTxt_->baseline;
        bestTxt_->y = baseline - bestTxt_->baseline;
        for (const auto& t : {bestScoreTxt_, bestScoreTxtOver_}) {
            t->x = left + bestTxt_->width + gap;
            t->y = d.yAl_titleBest;
        }
    }

    std::int64_t modeBest() const {
        return game.myData.settings.best(game.myData.settings.mode);
    }
    const std::array<ColorPair, 6>& modeColors() const {
        // A mode outside 1 to 3 falls back to the colours of mode 1, so the index stays within 0
        // to 2.
        int m = static_cast<int>(game.myData.settings.mode);
        return palette::titleColors()[static_cast<std::size_t>((m >= 1 && m <= 3 ? m : 1) - 1)];
    }

    void lock() { engine.setFocus(game.myData.fakeFocusObj); }
    void unlock() { engine.setFocus(nullptr); }

    void attachBackKey() {
        // Never more than one handler, and none once the title has started to hide.
        if (!game.device.isAndroid || backKey_ || !onScreen_) return;
        // Back is answered with true even on release or while the handlers are off, so it does
        // nothing else then. A valid press removes this handler first and opens the question a
        // moment later, outside the key event; quitAction(false) attaches it again.
        backKey_ = scope.onKey([this](const engine::KeyEvent& ev) {
            if (ev.name != "back" && ev.name != "b") return false;
            if (ev.phase != "down" || !handlersOn_) return true;
            detachBackKey();
            showScope_.after(1, [this] { engine.scenes().showOverlay("quit", true, "fromLeft", 500); });
            return true;
        });
    }
    void detachBackKey() {
        if (!backKey_) return;
        engine.removeListener(backKey_);
        // Zero means no handler, which is what lets attachBackKey() add one again.
        backKey_ = 0;
    }

    // Opens an overlay of this screen, or, while that screen is not part of the game yet,
    // gives the input back as if it had closed at once.
    void openOverlay(const std::string& name, bool modal, const std::string& effect, std::int64_t time) {
        if (engine.scenes().defined(name)) {
            engine.scenes().showOverlay(name, modal, effect, time);
            return;
        }
        unlock();
        attachBackKey();
    }

    void startRun(bool byButton) {
        MyData& d = game.myData;
        // Cleared at once, so a second tap during the 50 ms wait or the cross fade cannot start
        // another run.
        handlersOn_ = false;
        // Logged in addition to the event of the mode, not instead of it.
        if (tutorialRuns(game)) game.logEvent("QL_play_tute");
        int m = static_cast<int>(d.settings.mode);
        game.logEvent(m == 2 ? "QL_play_reverse" : m == 3 ? "QL_play_hardcore" : "QL_play_normal");
        mydata::resetColors(game);
        scope.after(50, [this, byButton] {
            if (byButton) playSfx(game, "buttonSound");
            engine.scenes().gotoScene("gameplay", "crossFade", 300);
        });
    }

    void press(int id) {
        auto& b = buttons_[static_cast<std::size_t>(id - 1)];
        b.pressed->visible = true;
        b.normal->visible = false;
        // The normal picture is back after 150 ms, before the 220 ms after which the button's
        // action runs.
        scope.after(150, [this, id] {
            auto& bb = buttons_[static_cast<std::size_t>(id - 1)];
            bb.pressed->visible = false;
            bb.normal->visible = true;
        });
    }

    void onModeButton() {
        playSfx(game, "buttonSound");
        detachBackKey();
        modeBu_->visible = false;
        modeBuAlt_->visible = true;
        scope.after(150, [this] {
            modeBuAlt_->visible = false;
            modeBu_->visible = true;
        });
        // The stage stays locked as the mode overlay opens; openOverlay() lifts the lock itself
        // only when that overlay is not defined.
        lock();
        scope.after(220, [this] { openOverlay("modeSelect", true, "crossfade", 300); });
    }

    // Shared path of the small buttons: lock the stage, show the press, play the sound, then act
    // after a short delay. The lock keeps attract mode out of that gap.
    void onButton(int id) {
        lock();
        if (id <= 4) press(id);
        playSfx(game, id == 5 || id == 6 ? "otherButtonSound" : "buttonSound");
        switch (id) {
            case 1:
                game.logEvent("QL_title_settings");
                // Removed at the tap and not when the overlay opens, so a back press in between
                // cannot put the quit question in its way.
                detachBackKey();
                scope.after(220, [this] {
                    unlock();
                    openOverlay("settingsOverlay", true, "fromRight", 400);
                });
                break;
            case 2:
                detachBackKey();
                scope.after(220, [this] {
                    game.logEvent("QL_title_stats");
                    unlock();
                    openOverlay("statsOverlay", true, "fromRight", 400);
                });
                break;
            case 3:
                game.logEvent("QL_title_rate");
                scope.after(220, [this] {
                    unlock();
                    game.rateit.openURL(game.services.system, game.services.ui);
                });
                break;
            case 4:
                game.logEvent("QL_title_FBLike");
                scope.after(220, [this] {
                    openSocialPage();
                    unlock();
                });
                break;
            case 5:
            case 6: {
                // Captures the id by value because on Android it runs after this call has
                // returned. Achievements go straight to the platform; the leaderboards prefer the
                // online boards when there are any.
                auto act = [this, id] {
                    unlock();
                    if (id == 5) showAchieve(game);
                    else if (onlineBoards(game)) openNetwork(true);
                    else showLeader(game);
                };
                if (game.device.isAndroid) scope.after(220, act);
                else act();
                break;
            }
            case 7:
                game.logEvent("QL_title_share");
                // Both delays count from the tap, so the image is processed 60 ms before the share
                // starts.
                scope.after(160, [this] { processShareImage(game); });
                scope.after(220, [this] { shareActivity(game); });
                break;
            default: break;
        }
        // Runs right after the tap, before the delayed actions, so it does not include what they
        // change.
        mydata::save(game);
    }

    void openSocialPage() {
        platform::NativeUI* ui = game.services.ui;
        if (!ui) return;
        const BuildConfig& c = game.myData.config;
        // The web address is the fallback for when the first one cannot be opened.
        if (!ui->openURL(c.socialPage)) ui->openURL(c.socialPageWeb);
    }

    // ------------------------------------------------------------ animations

    void resetCursors() {
        waveSquare_ = kSquares;
        wavePair_ = 1;
        sweepSquare_ = kSquares;
        sweepColour_ = 1;
    }

    void startWave() {
        // One square of each row changes every 275 ms, from the last to the first. A pass takes 16
        // * 275 = 4400 ms, and the next pass uses the next of the six colour pairs.
        stepTimer_ = showScope_.every(275, [this] {
            const auto& pair = modeColors()[static_cast<std::size_t>(wavePair_ - 1)];
            top_[static_cast<std::size_t>(waveSquare_ - 1)]->fill = pair[1];
            bottom_[static_cast<std::size_t>(waveSquare_ - 1)]->fill = pair[0];
            if (--waveSquare_ == 0) {
                wavePair_ = wavePair_ == 6 ? 1 : wavePair_ + 1;
                waveSquare_ = kSquares;
            }
        });
    }

    void startNewBest() {
        playSfx(game, "hsSound");
        bestScoreTxtOver_->visible = true;
        bestTxt_->alpha = bestScoreTxt_->alpha = 0.85;
        // These run on `scope`, so clearing showScope_ does not stop them; endNewBest() has to
        // cancel them by id.
        crazyTimers_ = {crazy(game, scope, bestTxt_, "bestTxt"), crazy(game, scope, bestScoreTxt_, "bestScoreTxt"),
                        crazy(game, scope, modeTxt_, "modeTxt")};
    }

    void endNewBest() {
        for (auto t : crazyTimers_) engine.cancelTimer(t);
        crazyTimers_ = {};
        // Puts back the look that create() gave these texts. The colour of modeTxt_ is not
        // restored here but at the next show().
        scope.after(100, [this] {
            bestTxt_->fill = bestScoreTxt_->fill = lastScoreTxt_->fill = {1, 1, 1};
            bestTxt_->alpha = bestScoreTxt_->alpha = 0.5;
            lastScoreTxt_->alpha = 0.4;
            bestScoreTxtOver_->visible = false;
        });
    }

    // The new best's sweep over both rows, then the flashing.
    void startSweep() {
        // Runs from square 16 down to 1 in 16 * 70 = 1120 ms. The colour moves on with each
        // square, so squares 16 to 11 take colours 1 to 6 and square 10 starts again at 1.
        stepTimer_ = showScope_.every(70, [this] {
            const auto& cols = palette::hsTitleColArray();
            auto c = cols[static_cast<std::size_t>(sweepColour_ - 1)];
            top_[static_cast<std::size_t>(sweepSquare_ - 1)]->fill = c;
            bottom_[static_cast<std::size_t>(sweepSquare_ - 1)]->fill = c;
            sweepColour_ = sweepColour_ == 6 ? 1 : sweepColour_ + 1;
            if (--sweepSquare_ == 0) {
                // The timer must end itself here: the cursor is now 0, and another tick would
                // index before the start of the arrays.
                engine.cancelTimer(stepTimer_);
                pauseTimer_ = showScope_.after(palette::flashyDel, [this] { startFlashing(); });
            }
        });
    }

    void startFlashing() {
        flashCursor_ = 3;
        auto step = [this] {
            const auto& cols = palette::hsColorArray();
            for (int i = 0; i < kSquares; ++i) {
                auto c = cols[static_cast<std::size_t>(flashCursor_ - 1)];
                top_[static_cast<std::size_t>(i)]->fill = c;
                bottom_[static_cast<std::size_t>(i)]->fill = c;
                // The cursor is not reset between steps, which makes the colours move. Sixteen
                // squares shift it by 4 of 6, so steps start at colours 3, 1, 5 and then 3 again.
                flashCursor_ = flashCursor_ == 6 ? 1 : flashCursor_ + 1;
            }
        };
        step();
        flashTimer_ = scope.every(palette::hsAniSpeed, step);
    }

    void startSharePulse() {
        // The first fade in starts after 500 ms. From 3100 ms on, each cycle of 3000 ms fades out
        // for 800, waits 100, fades in for 800 and holds for 1300.
        shareTimer_ = showScope_.after(100, [this] {
            showScope_.after(400, [this] { showScope_.tween(shareBu_, {.alpha = 0.6, .time = 800}); });
            shareTimer_ = showScope_.every(3000, [this] {
                showScope_.tween(shareBu_, {.alpha = 0.0, .time = 800});
                showScope_.after(900, [this] { showScope_.tween(shareBu_, {.alpha = 0.6, .time = 800}); });
            });
        });
    }

    void registerPushOnce() {
        MyData& d = game.myData;
        auto played = d.gamesInSession[0] + d.gamesInSession[1] + d.gamesInSession[2];
        // Asks once at most, and only after three games in this session, counted over all three
        // modes.
        if (d.settings.pushShown || played < 3) return;
        if (game.services.push)
            game.services.push->registerApp(d.config.pushAppId, d.config.androidSenderId,
                                            [](const platform::PushNotification&) {});
        d.settings.pushShown = true;
    }

    engine::Obj titleTxt_, playBu_, modeBu_, modeBuAlt_, modeTxt_, achBu_, leaderBu_;
    engine::Obj lastScoreTxt_, bestTxt_, bestScoreTxt_, bestScoreTxtOver_, shareBu_;
    std::array<engine::Obj, kSquares> top_, bottom_;
    std::array<Button, 4> buttons_;
    engine::TimerId stepTimer_ = 0, pauseTimer_ = 0, flashTimer_ = 0, shareTimer_ = 0;
    std::array<engine::TimerId, 3> crazyTimers_{};
    engine::ListenerId backKey_ = 0;
    // Timers, tweens and the delayed attach of one showing: cancelled when the title starts to hide.
    engine::Scope showScope_{engine};
    int waveSquare_ = kSquares, wavePair_ = 1, sweepSquare_ = kSquares, sweepColour_ = 1, flashCursor_ = 3;
    // onScreen_ is true from the end of the transition in until the start of the one out.
    // handlersOn_ can be false within that time, as when a run has been chosen.
    bool handlersOn_ = false, shareOn_ = false, newBest_ = false, onScreen_ = false, fromReplay_ = false;
    engine::TimerId idleTimer_ = 0;

    // After a while without input, the best run of the mode plays by itself.
    static constexpr std::int64_t kIdleMs = 20000;
    void armIdle() {
        engine.cancelTimer(idleTimer_);
        idleTimer_ = showScope_.after(kIdleMs, [this] { startAttract(); });
    }
    // Something in front of the title: an overlay, a transition, a locked stage, a panel or
    // card of the platform's above every scene.
    bool busy() const {
        // An overlay or a transition is enough by itself; the loop after it looks for visible,
        // non-empty groups on the top layer.
        auto& sm = engine.scenes();
        if (sm.overlay() || sm.transitioning() || engine.focus()) return true;
        for (const auto& o : engine.topLayer()->children)
            if (o->kind == engine::Kind::Group && o->visible && o->alpha > 0 && !o->children.empty()) return true;
        return game.services.ui && game.services.ui->alertShown();
    }
    void startAttract() {
        const int mode = static_cast<int>(game.myData.settings.mode);
        auto best = game.replays.best(game, mode >= 1 && mode <= 3 ? mode : 1);
        std::string why;
        // The order matters: `best` is tested before it is dereferenced. Any failure just waits
        // another idle period and tries again.
        if (!onScreen_ || !handlersOn_ || busy() || !best || !game.replays.fits(game, *best, why)) {
            armIdle();
            return;
        }
        // Off before the replay starts, so a tap cannot start a run alongside it; given back only
        // if the replay does not start.
        handlersOn_ = false;
        if (!game.replays.play(game, std::move(*best), ReplaySession::From::Attract, nullptr, why)) {
            handlersOn_ = true;
            armIdle();
        }
    }
};

}  // namespace

// Title is local to this file, so the rest of the game creates it through this function.
std::unique_ptr<engine::Scene> makeTitle(Game& g) { return std::make_unique<Title>(g); }

}  // namespace game
