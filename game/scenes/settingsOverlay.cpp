// The settings panel over the title: the sound and tutorial switches, the language and
// rate rows, the three credit buttons and Close. A language change rebuilds the title.
#include <array>

#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/scenes/langSelect.h"
#include "game/scenes/settingsOverlay.h"
#include "game/scenes/title.h"
#include "quillop_version.h"

namespace game {

// A const at namespace scope has internal linkage by default. The extern declaration in
// settingsOverlay.h, included above, is what lets other files link to this string and to the body
// below, so that include must stay.
const char* const kSupportSubject = "Bramblo Games - Quillop support request/enquiry/feedback";
const char* const kSupportBody =
    "<html><body>Quillop support request/enquiry/feedback</br></br>Name:</br>Date:</br>Feedback/bug/issue:</br>"
    "Comments:</br></br></body></html>";

namespace {

// Colour channels run from 0 to 1, so byte values are divided by 255.0: 60 becomes about 0.235 and
// 91 about 0.357. An integer 255 would make both of them 0.
constexpr double kGrey60 = 60 / 255.0, kGrey91 = 91 / 255.0;
constexpr engine::Color kCloseTxt{209 / 255.0, 209 / 255.0, 209 / 255.0};

// Looks a key up in the loaded config without inserting it. A missing key and a value that is not
// a string both give an empty string, which credit() takes as "open no page".
std::string configText(const Game& g, const char* key) {
    const auto& all = g.myData.config.all;
    auto it = all.find(key);
    return it != all.end() && it->is_string() ? it->get<std::string>() : std::string();
}

class SettingsOverlay : public GameScene {
public:
    explicit SettingsOverlay(Game& g) : GameScene(g), picker_(g) {}

    // Builds the controls once, without handlers and without reading the switches; show() does
    // both. The panel is 440 high, so top is its upper edge, and the y values below are worked out
    // downwards from it.
    void create() override {
        const MyData& d = game.myData;
        const double W = engine.contentW(), H = engine.contentH();
        const double cx = W / 2, panelW = W - 60, top = H / 2 - 220;
        const std::string& font = d.myFont;

        // A full-screen rectangle behind the panel. It is drawn with alpha 0, so hitTestable has
        // to be set for it to go on taking taps. It must be made before the panel, so that the
        // panel lies over it.
        pad_ = engine::newRect(view, cx, H / 2, W, H);
        pad_->alpha = 0;
        pad_->hitTestable = true;
        pad_->name = "settingsPad";

        panel_ = engine::newRect(view, cx, H / 2, panelW, 440);
        panel_->fill = {kGrey60, kGrey60, kGrey60};
        panel_->name = "settingsPanel";

        const double switchY = top + 25 + 25;
        sfxOn_ = image("images/settings/sfxBuWhite.png", 50, 50, cx - panelW / 4, switchY, "sfxBuWhite");
        sfxOn_->hitTestable = true;   // takes the taps in both states
        // Lies exactly over sfxOn_ and gets no handler of its own. showSfx() shows one of the two
        // pictures at a time.
        sfxOff_ = image("images/settings/sfxBuOff.png", 50, 50, cx - panelW / 4, switchY, "sfxBuOff");

        const double tuteX = cx + panelW / 4 - 17;
        tuteBox_ = engine::newRect(view, tuteX, switchY, 125, 42);
        tuteBox_->fill = {0, 0, 0};
        tuteBox_->name = "tuteBox";
        tuteTxt_ = engine.newText(view, game.loc.upperText("Tutorial"), tuteX, switchY, font, d.txt_sz_tute_set);
        tuteTxt_->name = "tuteTxt";

        const double rowW = panelW / 1.3;
        const char* icons[3] = {"langIcon", "rateIcon", "symbolsIcon"};
        const char* names[3] = {"langRow", "rateRow", "symbolsRow"};
        const std::string labels[3] = {game.loc.text("Language"), game.loc.text("Rate Game"), game.loc.text2("Symbols")};
        const engine::Color fills[3] = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
        const engine::Color textFills[3] = {{0.286, 0.286, 0}, {0.286, 0, 0.286}, {0, 0.286, 0.286}};
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // The fixed order matters: 0 is language, 1 is rate and 2 is symbols.
            // attachHandlers(), detachHandlers() and showSymbols() reach the rows by these
            // indexes.
            Row& r = rows_[i];
            // Row centres fall at top + 107, top + 154 and top + 201. The boxes are 38 high and 47
            // apart, which leaves 9 between neighbours.
            const double y = switchY + 25 + 32 + 47.0 * static_cast<double>(i);
            r.fill = fills[i];
            r.textFill = textFills[i];
            r.box = engine::newRect(view, cx, y, rowW, 38);
            r.box->fill = r.fill;
            r.box->name = names[i];
            r.icon = image(std::string("images/settings/") + icons[i] + ".png", 38, 38, cx - rowW / 2 + 24, y, icons[i]);
            r.icon->alpha = 0.9;
            r.text = engine.newText(view, labels[i], cx - 45, y, font, d.txt_sz_item_set);
            // Anchored at its left edge, so the three labels start at the same x however long the
            // translation is.
            r.text->anchorX = 0;
            r.text->fill = r.textFill;
            r.text->name = std::string(names[i]) + "Txt";
        }

        // Measured from the last row, so it follows if rows are added: top + 201 + 66 = top + 267.
        // The 60 high buttons then reach from top + 237 to top + 297, and Close is centred at top
        // + 337.
        const double creditY = rows_.back().box->y + 47 + 19;
        studioBu_ = image("images/settings/brambloSmBu.png", 60, 60, W / 2 - 70, creditY, "brambloSmBu");
        // The still picture is invisible and serves as the tap target. The animated sheet made
        // next, at the same place and size, is what the player sees, and it has no handler.
        studioBu_->alpha = 0;
        studioBu_->hitTestable = true;
        // Five 60 by 60 frames side by side in one strip. The frame rectangles and the indexes in
        // the sequence must be changed together.
        studioAni_ = engine::newSheet(view, "images/settings/brambloAni.png",
                                      {{0, 0, 60, 60}, {60, 0, 60, 60}, {120, 0, 60, 60}, {180, 0, 60, 60}, {240, 0, 60, 60}},
                                      {{"bramblo", {0, 1, 2, 3, 4}, 900, 0}}, 60, 60);
        studioAni_->x = W / 2 - 70;
        studioAni_->y = creditY;
        studioAni_->name = "brambloAni";
        studioAni_->setSequence("bramblo");
        publisherBu_ = image("images/settings/kestraneSmBu.png", 60, 60, W / 2, creditY, "kestraneSmBu");
        emailBu_ = image("images/settings/emailSmBu.png", 60, 60, W / 2 + 70, creditY, "emailSmBu");

        closeBu_ = engine::newRect(view, cx, creditY + 70, 117, 37);
        closeBu_->fill = {kGrey91, kGrey91, kGrey91};
        closeBu_->name = "settingsCloseBu";
        closeTxt_ = engine.newText(view, game.loc.upperText("Close"), cx, creditY + 70, font, d.txt_sz_close);
        closeTxt_->fill = kCloseTxt;
        closeTxt_->name = "settingsCloseTxt";

        // Small print at the panel's foot, so a player reporting a fault can say which game they have.
        versionTxt_ = engine.newText(view, std::string("Quillop ") + QUILLOP_VERSION, cx, top + 440 - 18, font, 10);
        versionTxt_->fill = kCloseTxt;
        versionTxt_->alpha = 0.6;
        versionTxt_->name = "settingsVersionTxt";

        // The panel ends at H / 2 + 220. This row is 44 high and centred at H / 2 + 248, so it
        // starts 6 below the panel. Without online boards its objects stay null, and the handler
        // code tests for that.
        if (onlineBoards(game)) makeOnlineRow(cx, H / 2 + 248, W - 24);
        picker_.init();
    }

    // Before the panel appears, the switches are brought into line with the saved settings.
    // Handlers and the picker's listener wait for the second phase, so a tap during the fade in
    // does nothing.
    void show(engine::Phase p) override {
        if (p == engine::Phase::Will) {
            showSfx();
            showTute();
            showSymbols();
            // The logo starts from its first frame a quarter of a second later. The id is kept so
            // that hide() can cancel a start that has not happened yet.
            aniTimer_ = scope.after(250, [this] {
                studioAni_->setFrame(0);
                studioAni_->play(engine.now());
            });
            return;
        }
        attachHandlers();
        langListener_ = scope.onEvent("close_lang_sel", [this](const engine::Payload& p) { onPickerClosed(p); });
    }

    // The first phase cuts off input and marks the overlay as hiding, which also silences actions
    // still waiting in later(). The second phase, once the panel has gone, stops the logo and
    // tells the title what to do next.
    void hide(engine::Phase p, engine::Scene* parent) override {
        if (p == engine::Phase::Will) {
            hiding_ = true;
            detachHandlers();
            if (langListener_) engine.removeListener(langListener_);
            langListener_ = 0;
            return;
        }
        engine.cancelTimer(aniTimer_);
        studioAni_->pause();
        // After a language change the title is about to be removed and built again, so it is not
        // called back. A parent that is not a TitleOps is passed over too.
        if (!changed_)
            if (auto* title = dynamic_cast<TitleOps*>(parent)) {
                // Reads the wish and clears it in one step, so it leads to one opening of the name
                // entry. The title gets either this call or closeSettingsAction(), not both.
                if (std::exchange(renameWanted_, false)) title->openOnlineName();
                else title->closeSettingsAction();
            }
        changed_ = false;
    }

private:
    // fill and textFill are the resting colours. pressRow() paints the objects white and grey and
    // needs these copies to bring them back.
    struct Row {
        engine::Obj box, icon, text;
        engine::Color fill, textFill;
    };

    void showSfx() {
        const bool on = game.myData.settings.sfxOn;
        sfxOn_->alpha = on ? 1 : 0;
        sfxOff_->alpha = on ? 0 : 1;
    }
    void showTute() {
        const bool on = game.myData.settings.loadTute;
        tuteTxt_->fill = on ? engine::Color{1, 1, 1} : engine::Color{0.337, 0.337, 0.337};
        tuteBox_->alpha = on ? 0.15 : 0.4;
    }

    // Off, the row's label and icon are dimmed; on, they stand as the other rows do.
    void showSymbols() {
        // The icon rests at 0.9 rather than 1, so its dimmed value is 0.9 * 0.45 = 0.405, while
        // the label goes to 0.45.
        const double a = game.myData.settings.symbolsOn ? 1 : 0.45;
        rows_[2].text->alpha = a;
        rows_[2].icon->alpha = 0.9 * a;
    }

    // A tap's action 220 ms later; nothing once the overlay has started to hide.
    void later(std::function<void()> fn) {
        // 220 ms is longer than the 150 ms flash in pressRow(), so a row is back in its own
        // colours before its action runs. hiding_ is tested when the timer fires, not when the tap
        // comes.
        scope.after(220, [this, fn = std::move(fn)] {
            if (!hiding_) fn();
        });
    }
    // Drops the engine's focus around the moments when a web page, a mail form or a system alert
    // takes over from the panel.
    void unlock() { engine.setFocus(nullptr); }

    // Runs when the panel has appeared and again when the picker closes without a change. Tap
    // handlers are simply overwritten, but the key listener is added, so detachHandlers() must
    // come between two calls or the first listener's id is lost.
    void attachHandlers() {
        pad_->onTap = [this](const engine::TapEvent&) {
            playSfx(game, "buttonSound");
            close();
            return true;
        };
        // The panel keeps its taps from the pad, so only a tap beside it closes.
        panel_->onTap = [](const engine::TapEvent&) { return true; };
        sfxOn_->onTap = [this](const engine::TapEvent&) {
            Settings& s = game.myData.settings;
            playSfx(game, "buttonSound");
            // The test sees the value from before the tap: on means the player is switching off.
            // Flipping the setting above this line would swap the two calls.
            if (s.sfxOn) game.sfx.offAll(game);
            else game.sfx.onAll(game);
            s.sfxOn = !s.sfxOn;
            showSfx();
            mydata::save(game);
            return true;
        };
        tuteBox_->onTap = [this](const engine::TapEvent&) {
            Settings& s = game.myData.settings;
            s.loadTute = !s.loadTute;
            playSfx(game, "buttonSound");
            showTute();
            mydata::save(game);
            return true;
        };
        // The handlers go at once, not after the delay, so nothing else on the panel can be tapped
        // in the 220 ms before the picker loads or while it is open. onPickerClosed() puts them
        // back.
        rows_[0].box->onTap = [this](const engine::TapEvent&) {
            pressRow(rows_[0]);
            playSfx(game, "buttonSound");
            detachHandlers();
            later([this] { picker_.load(); });
            return true;
        };
        rows_[1].box->onTap = [this](const engine::TapEvent&) {
            pressRow(rows_[1]);
            playSfx(game, "buttonSound");
            later([this] {
                game.logEvent("QL_settings_rate");
                unlock();
                game.rateit.openURL(game.services.system, game.services.ui);
            });
            return true;
        };
        rows_[2].box->onTap = [this](const engine::TapEvent&) {
            Settings& s = game.myData.settings;
            // Flipped before pressRow(), whose timer ends in showSymbols(). The row flashes at
            // full strength for 150 ms and then settles at the new setting's brightness.
            s.symbolsOn = !s.symbolsOn;
            pressRow(rows_[2]);
            playSfx(game, "buttonSound");
            mydata::save(game);
            return true;
        };
        studioBu_->onTap = [this](const engine::TapEvent&) {
            return credit("QL_settings_bramblo", configText(game, "studioSite"));
        };
        publisherBu_->onTap = [this](const engine::TapEvent&) {
            return credit("QL_settings_kestrane", configText(game, "publisherSite"));
        };
        emailBu_->onTap = [this](const engine::TapEvent&) {
            playSfx(game, "buttonSound");
            later([this] {
                game.logEvent("QL_settings_support_send");
                unlock();
                sendSupportMail(game);
            });
            return true;
        };
        closeBu_->onTap = [this](const engine::TapEvent&) {
            playSfx(game, "buttonSound");
            closeBu_->fill = {1, 1, 1};
            closeTxt_->fill = {kGrey91, kGrey91, kGrey91};
            // The button's colours return after 50 ms, before close() starts the fade at 70 ms, so
            // the press is seen as a short flash.
            scope.after(50, [this] {
                closeBu_->fill = {kGrey91, kGrey91, kGrey91};
                closeTxt_->fill = kCloseTxt;
            });
            close();
            return true;
        };
        if (nameBu_) {
            nameBu_->onTap = [this](const engine::TapEvent&) {
                playSfx(game, "buttonSound");
                // Only a note for later: hide() reads it once the panel has gone and has the title
                // open the name entry, so the two do not overlap.
                renameWanted_ = true;
                close();
                return true;
            };
            deleteBu_->onTap = [this](const engine::TapEvent&) {
                playSfx(game, "buttonSound");
                later([this] { askDelete(); });
                return true;
            };
        }
        if (game.device.isAndroid) {
            // Answers true for any phase of the key but closes on "down" alone, so one press does
            // not close twice. Other keys get false.
            backKey_ = scope.onKey([this](const engine::KeyEvent& ev) {
                if (ev.name != "back" && ev.name != "b") return false;
                if (ev.phase == "down") close();
                return true;
            });
        }
    }

    void detachHandlers() {
        // The list holds pointers to the members, so the loop clears the handler on the real
        // objects without copying the handles. These eleven exist once create() has run. The two
        // online buttons may be null and are tested one by one below.
        for (auto* o : {&pad_, &panel_, &sfxOn_, &tuteBox_, &rows_[0].box, &rows_[1].box, &rows_[2].box, &studioBu_, &publisherBu_,
                        &emailBu_, &closeBu_})
            (*o)->onTap = nullptr;
        for (auto* o : {&nameBu_, &deleteBu_})
            if (*o) (*o)->onTap = nullptr;
        // Setting the id to 0 makes a second call harmless. That happens on a normal close:
        // close() detaches first, and hide() does so again.
        if (backKey_) engine.removeListener(backKey_);
        backKey_ = 0;
    }

    // The timer keeps a reference to r, so r must be an element of rows_, which lives as long as
    // the overlay; a local Row would be gone by then. The colours come back from the Row and not
    // from the screen, so a second tap during the flash cannot make white the resting colour.
    void pressRow(Row& r) {
        r.box->fill = {1, 1, 1};
        r.text->fill = {kGrey60, kGrey60, kGrey60};
        r.icon->alpha = 1;
        scope.after(150, [this, &r] {
            r.box->fill = r.fill;
            r.text->fill = r.textFill;
            r.icon->alpha = 0.9;
            // The line above gives the icon 0.9 whichever row was pressed. For the symbols row
            // that is wrong when the setting is off, so the dimming is applied again.
            showSymbols();
        });
    }

    // The address is taken by value because it is used 220 ms after the tap. event is kept as a
    // bare pointer, so callers must pass a string literal. With an empty address the tap is still
    // logged, but no page opens.
    bool credit(const char* event, std::string url) {
        playSfx(game, "buttonSound");
        later([this, event, url] {
            game.logEvent(event);
            if (game.services.ui && !url.empty()) game.services.ui->openURL(url);
            unlock();
        });
        return true;
    }

    // Close, a tap beside the panel and the back key: from here on no control answers, so a
    // row tapped in the same moment cannot open the picker over a closing panel.
    void close() {
        detachHandlers();
        scope.after(70, [this] { engine.scenes().hideOverlay("fade", 200); });
    }

    // A payload without "hasChanged", or with something other than a bool there, counts as no
    // change. The panel then stays open and gets its handlers back after 100 ms, unless it has
    // begun to hide.
    void onPickerClosed(const engine::Payload& p) {
        auto it = p.find("hasChanged");
        changed_ = it != p.end() && std::holds_alternative<bool>(it->second) && std::get<bool>(it->second);
        if (!changed_) {
            scope.after(100, [this] {
                if (!hiding_) attachHandlers();
            });
            return;
        }
        engine.scenes().hideOverlay("fade", 200);
        game.myData.titleBestSeq = false;
        // Halfway through the 200 ms fade, control goes to langInterScene, which removes the old
        // title and builds a new one. changed_ is still true then, so hide() leaves the old title
        // alone.
        scope.after(100, [this] { engine.scenes().gotoScene("langInterScene", "crossFade", 200); });
    }

    // The player's name on the online boards and the way off them, under the panel.
    void makeOnlineRow(double cx, double y, double w) {
        const std::string& font = game.myData.myFont;
        // Two boxes with 8 between them. For a screen 320 wide, w is 296 and each box 144: the
        // name box runs from cx - 148 to cx - 4, the delete box from cx + 4 to cx + 148.
        const double bw = w / 2 - 4;
        nameBu_ = engine::newRect(view, cx - bw / 2 - 4, y, bw, 44);
        nameBu_->fill = {kGrey60, kGrey60, kGrey60};
        nameBu_->name = "onlineNameBu";
        auto label = engine.newText(view, game.loc.text2("Online name"), nameBu_->x, y - 10, font, 10);
        label->fill = kCloseTxt;
        label->name = "onlineNameLabel";
        engine::fitText(label, engine.textMetrics(), bw - 8);
        nameTxt_ = engine.newText(view, "", nameBu_->x, y + 8, font, 14);
        nameTxt_->name = "onlineNameTxt";
        showName();
        deleteBu_ = engine::newRect(view, cx + bw / 2 + 4, y, bw, 44);
        deleteBu_->fill = {0.45, 0.2, 0.2};
        deleteBu_->name = "deleteOnlineBu";
        auto del = engine.newText(view, game.loc.text2("Delete my online scores"), deleteBu_->x, y, font, 12);
        del->name = "deleteOnlineTxt";
        engine::fitText(del, engine.textMetrics(), bw - 8);
    }

    void showName() {
        platform::OnlineBoards* ob = onlineBoards(game);
        // Also the guard for the line that calls ob->playerName(): on is true only with a board, a
        // signed-in player and a name that is not empty.
        const bool on = ob && ob->signedIn() && !ob->playerName().empty();
        // The size is set afresh before fitting, because fitText() may have shrunk it for a longer
        // name. Without this a short name would keep the small size.
        nameTxt_->fontSize = on ? 14 : 11;
        engine::setText(nameTxt_, engine.textMetrics(), on ? ob->playerName() : game.loc.text2("Not on the online boards"));
        engine::fitText(nameTxt_, engine.textMetrics(), nameBu_->width - 8);
    }

    // Asks first; the account goes on the server, then here. The answers may come after this
    // panel has gone: they then only say how it went.
    void askDelete() {
        platform::NativeUI* ui = game.services.ui;
        if (!ui) return;
        unlock();
        // The alert and the server may answer after the overlay has been destroyed. Its alive_ is
        // the sole owner, so this weak pointer expires with it, and the callbacks use g and ui,
        // not members, until they have checked.
        std::weak_ptr<int> alive = alive_;
        Game& g = game;
        ui->showAlert(game.loc.text2("Online boards"), game.loc.text2("Delete your name and scores from the online boards?"),
                      {game.loc.text("Yes"), game.loc.text("No")}, [this, alive, &g, ui](int choice) {
                          platform::OnlineBoards* ob = onlineBoards(g);
                          // Buttons are counted from 1 in the order given, so 1 is Yes and any
                          // other answer leaves the account alone. The board is fetched again
                          // because time has passed since the question was asked.
                          if (choice != 1 || !ob) return;
                          ob->deleteAccount([this, alive, &g, ui](const platform::NetResult& r) {
                              if (!r.ok()) g.warn("online boards: " + r.why);
                              ui->showAlert(g.loc.text2("Online boards"),
                                            g.loc.text2(r.ok() ? "Your online scores were deleted."
                                                               : "Nothing was deleted: the online boards cannot be reached."),
                                            {g.loc.text("Close")}, nullptr);
                              // The one place in these callbacks that touches the overlay, and
                              // only while it still exists. The name line then shows the state
                              // after the attempt, whether or not it worked.
                              if (alive.lock()) showName();
                          });
                      });
    }

    engine::Obj nameBu_, nameTxt_, deleteBu_;
    bool renameWanted_ = false;
    // The number in it means nothing. It exists so that its lifetime, which is the overlay's, can
    // be watched from askDelete().
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    LangSelect picker_;
    engine::Obj pad_, panel_, sfxOn_, sfxOff_, tuteBox_, tuteTxt_, studioBu_, studioAni_, publisherBu_, emailBu_;
    engine::Obj closeBu_, closeTxt_, versionTxt_;
    std::array<Row, 3> rows_;
    engine::TimerId aniTimer_ = 0;
    engine::ListenerId backKey_ = 0, langListener_ = 0;
    // changed_ carries the picker's answer from onPickerClosed() to hide(). hiding_ is set once
    // and stays set for the rest of this object's life.
    bool changed_ = false, hiding_ = false;
};

}  // namespace

void sendSupportMail(Game& g) {
    platform::NativeUI* ui = g.services.ui;
    if (!ui) return;
    const std::string to = g.myData.config.supportEmail;
    if (ui->showMailForm(to, kSupportSubject, kSupportBody)) return;
    // The callback runs after this function has returned, so it holds its own copies of the
    // address and the interface pointer. Button 1 is Copy, the one button offered.
    ui->showAlert("Support", to, {"Copy"}, [ui, to](int button) {
        if (button == 1) ui->setClipboard(to);
    });
}

std::unique_ptr<engine::Scene> makeSettingsOverlay(Game& g) { return std::make_unique<SettingsOverlay>(g); }

}  // namespace game
