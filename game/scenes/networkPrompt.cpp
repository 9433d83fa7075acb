// The online boards' question, over the title: show the player's scores on the boards, under a
// name they type? Yes signs in (and sends the run that made the game ask), Not now leaves it
// for another time, Never for good. Until Yes nothing goes to the network.
#include <memory>

#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/scenes/nameField.h"
#include "game/scenes/networkScreens.h"
#include "game/scenes/scenes.h"
#include "game/scenes/title.h"

namespace game {

namespace {

constexpr engine::Color kPromptPanel{0.16, 0.16, 0.17}, kPromptButton{0.4, 0.4, 0.42}, kPromptGrey{0.7, 0.7, 0.72};

// The buttons, the keyboard's OK and the back key all end in answer(), which closes the prompt,
// asks for a missing name or starts a sign-in. During a sign-in busy_ holds off further answers.
// close() records the answer and has the overlay hidden; hide() then tells the parent whether it
// was Yes. A failed sign-in leaves the prompt open for another try.
class NetworkPrompt : public GameScene {
public:
    using GameScene::GameScene;

    void create() override {
        const MyData& d = game.myData;
        const double W = engine.contentW(), H = engine.contentH(), cx = W / 2;
        // The panel is 500 tall and centred, but its top never goes above 10: H = 600 gives 50,
        // while H = 480 would give -10 and gets 10.
        top_ = std::max(10.0, H / 2 - 250);
        auto pad = engine::newRect(view, cx, H / 2, W, H);
        pad->alpha = 0.6;
        pad->fill = {0, 0, 0};
        pad->hitTestable = true;
        pad->onTap = [](const engine::TapEvent&) { return true; };
        auto panel = engine::newRect(view, cx, top_ + 250, W - 10, 500);
        panel->fill = kPromptPanel;
        panel->name = "networkPanel";

        auto title = engine.newText(view, game.loc.upperText2("Online boards"), cx, top_ + 28, d.myFont, 24);
        title->name = "networkTitle";
        engine::fitText(title, engine.textMetrics(), W - 30);
        auto question = engine.newText(view, game.loc.text2("Show your scores on the online boards?"), cx, top_ + 62,
                                       d.myFont, 15);
        question->name = "networkQuestion";
        question->fill = kPromptGrey;
        engine::fitText(question, engine.textMetrics(), W - 30);
        auto label = engine.newText(view, game.loc.text2("Your name"), 25, top_ + 96, d.myFont, 13);
        label->anchorX = 0;
        label->fill = kPromptGrey;
        label->name = "nameLabel";
        platform::OnlineBoards* ob = onlineBoards(game);
        field_ = std::make_unique<NameField>(*this, view, cx, top_ + 126, W - 40, ob ? ob->playerName() : "");
        // The drawn keys start at top_ + 290, under the hint, and their five rows of 30 with gaps
        // of 2 end at top_ + 448, inside the panel.
        field_->box->onTap = [this](const engine::TapEvent&) {
            if (busy_) return true;
            if (field_->keyboardShown()) field_->hideKeyboard();
            else field_->showKeyboard(top_ + 290);
            return true;
        };
        field_->onDone = [this] { answer(Answer::Yes); };
        status_ = engine.newText(view, "", cx, top_ + 166, d.myFont, 13);
        status_->name = "networkStatus";
        status_->fill = {1, 0.8, 0.45};

        // Three buttons with 8 between them: at W = 320 each is about 87 wide and the row spans
        // 278.
        const double bw = (W - 40) / 3 - 6, by = top_ + 210;
        yes_ = button("yesBu", cx - bw - 8, by, bw, game.loc.upperText("Yes"), Answer::Yes);
        yes_->focusFirst = true;
        notNow_ = button("notNowBu", cx, by, bw, game.loc.upperText2("Not now"), Answer::NotNow);
        never_ = button("neverBu", cx + bw + 8, by, bw, game.loc.upperText2("Never"), Answer::Never);
        auto hint = engine.newText(view, game.loc.text2("Tap the name to type it with the keys below."), cx, top_ + 252,
                                   d.myFont, 11);
        hint->fill = kPromptGrey;
        hint->name = "networkHint";
        engine::fitText(hint, engine.textMetrics(), W - 30);
    }

    void show(engine::Phase p) override {
        if (p != engine::Phase::Will) return;
        keys_ = scope.onKey([this](const engine::KeyEvent& ev) {
            // While a sign-in runs or the prompt closes, keys are taken and dropped, back
            // included, so the answer can't change midway; tab and shift+tab pass through.
            if (busy_ || closing_) return ev.name != "tab" && ev.name != "shift+tab";
            if (ev.name == "back") {
                if (ev.phase == "down") answer(Answer::NotNow);
                return true;
            }
            return field_->key(ev);
        });
    }

    void hide(engine::Phase p, engine::Scene* parent) override {
        if (p != engine::Phase::Will) return;
        // Set here too, for a hide that didn't come through close(): a late sign-in reply is then
        // ignored, and answer_ keeps its NotNow default, reported as false.
        closing_ = true;
        if (auto* t = dynamic_cast<NetworkParent*>(parent)) t->networkAnswered(answer_ == Answer::Yes);
    }

private:
    enum class Answer { Yes, NotNow, Never };

    engine::Obj button(const char* name, double x, double y, double w, const std::string& label, Answer a) {
        auto bu = engine::newRect(view, x, y, w, 44);
        bu->fill = kPromptButton;
        bu->name = name;
        auto t = engine.newText(view, label, x, y, game.myData.myFont, 17);
        t->name = std::string(name) + "Txt";
        engine::fitText(t, engine.textMetrics(), w - 8);
        bu->onTap = [this, a](const engine::TapEvent&) {
            if (busy_ || closing_) return true;
            playSfx(game, "buttonSound");
            answer(a);
            return true;
        };
        return bu;
    }

    void say(const std::string& key) {
        // An earlier long message may have been shrunk to fit, so each one starts from 13 again.
        status_->fontSize = 13;
        engine::setText(status_, engine.textMetrics(), key.empty() ? "" : game.loc.text2(key));
        engine::fitText(status_, engine.textMetrics(), engine.contentW() - 24);
    }

    void answer(Answer a) {
        if (busy_ || closing_) return;
        platform::OnlineBoards* ob = onlineBoards(game);
        GnHelper& h = game.gnHelper;
        // Yes without boards has nothing to sign in to and closes like the others. The waiting run
        // is dropped here, so a later Yes won't send it.
        if (a != Answer::Yes || !ob) {
            h.askedThisSession = true;
            h.pendingRun.clear();
            if (a == Answer::Never && ob) ob->decline();
            close(a);
            return;
        }
        if (field_->text().empty()) {
            say("Type a name first.");
            return;
        }
        busy_ = true;
        field_->setEnabled(false);
        say("Signing in…");
        // The reply may come after the scene is destroyed. alive_ goes with the scene, so lock()
        // then fails and no member is touched; that test must stay ahead of closing_, itself a
        // member.
        std::weak_ptr<int> alive = alive_;
        ob->signIn(field_->text(), [this, alive, ob](const platform::NetResult& r) {
            if (!alive.lock() || closing_) return;
            busy_ = false;
            field_->setEnabled(true);
            // Failure keeps both pendingRun and the typed name, so pressing Yes again retries with
            // them.
            if (!r.ok()) {
                game.warn("online boards: " + r.why);
                say(networkSentence(r.state, true));
                return;
            }
            GnHelper& h = game.gnHelper;
            h.askedThisSession = true;
            // exchange() empties pendingRun while handing it over, so the same run isn't sent
            // twice.
            if (!h.pendingRun.empty()) ob->sendRun(std::exchange(h.pendingRun, std::string()));
            close(Answer::Yes);
        });
    }

    void close(Answer a) {
        // Stored before the overlay is hidden, because hide() reads it to tell the parent.
        answer_ = a;
        closing_ = true;
        engine.scenes().hideOverlay("fade", 200);
    }

    std::unique_ptr<NameField> field_;
    engine::Obj status_, yes_, notNow_, never_;
    engine::ListenerId keys_ = 0;
    double top_ = 0;
    bool busy_ = false, closing_ = false;
    Answer answer_ = Answer::NotNow;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<engine::Scene> makeNetworkPrompt(Game& g) { return std::make_unique<NetworkPrompt>(g); }

}  // namespace game
