// The leaderboard screen over the title: the current mode's board for today, this week or all
// time from the online boards, its top 10 and the player's own place between the names just
// above and below, each row with Watch, which fetches that run's replay and plays it on the
// board. Loading, offline (the last board seen, said so), empty and failed are said in words.
#include <algorithm>
#include <memory>

#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/scenes/networkScreens.h"
#include "game/scenes/scenes.h"
#include "platform/Words.h"

namespace game {

// Turns a network state into a sentence for the player and builds the overlay that shows it.
// Creating the overlay lays out the fixed parts and ends by loading the remembered period; a tab
// tap loads again, and the answer refills one group of rows. A Watch button fetches, parses and
// checks a run, stores it and closes the overlay, and the run starts in the second phase of hide.
// Two counters and a liveness token decide whether a late answer still counts, and closing_ turns
// away taps, the back key and answers once leaving has begun.
std::string networkSentence(platform::NetState state, bool signIn) {
    using platform::NetState;
    switch (state) {
        case NetState::Ok: return {};
        case NetState::Offline: return "The online boards cannot be reached. Try again later.";
        case NetState::Busy: return "The online boards are busy. Try again in a moment.";
        // The one state whose wording depends on the caller: when signing in, a refusal is put
        // down to the name.
        case NetState::Refused: return signIn ? "That name cannot be used. Try another." : "The online boards said no.";
        case NetState::Failed: return "The online boards gave an answer that cannot be read.";
    }
    return {};
}

namespace {

constexpr engine::Color kPanel{0.14, 0.14, 0.15}, kTab{0.3, 0.3, 0.32}, kTabOn{0.55, 0.55, 0.58},
    kGrey{0.68, 0.68, 0.7}, kMe{1, 0.85, 0.4}, kWatch{0.26, 0.4, 0.3};
constexpr double kRowH = 26;

// The id goes to the boards, into the tab's object name and into the remembered period; the key
// only finds the label's text.
struct Period {
    const char* id;
    const char* key;
    bool second;   // the key is in the second catalogue
};
constexpr Period kPeriods[] = {{"today", "Today", false}, {"week", "This week", true}, {"all", "All time", true}};

class Leaderboard : public GameScene {
public:
    using GameScene::GameScene;

    void create() override {
        const MyData& d = game.myData;
        const double W = engine.contentW(), H = engine.contentH(), cx = W / 2;
        // Centres the 556 high panel but keeps its top at 4 or lower on the screen: a height of
        // 600 gives 300 - 278 = 22. The vertical positions below are offsets from this.
        top_ = std::max(4.0, H / 2 - 278);
        auto pad = engine::newRect(view, cx, H / 2, W, H);
        pad->fill = {0, 0, 0};
        pad->alpha = 0.6;
        pad->hitTestable = true;
        // A tap beside the panel is taken here and does nothing, so only Close, the back key or a
        // fetched run closes the screen.
        pad->onTap = [](const engine::TapEvent&) { return true; };
        auto panel = engine::newRect(view, cx, top_ + 278, W - 8, 556);
        panel->fill = kPanel;
        panel->name = "boardPanel";
        const int mode = static_cast<int>(d.settings.mode);
        std::string modeName = gameNetworkName(game, leaderboardOf(game, mode));
        // Without a name from the game network, mode 3 reads Hardcore and the other modes read
        // Normal.
        if (modeName.empty()) modeName = game.loc.text(mode == 3 ? "Hardcore" : "Normal");
        auto title = engine.newText(view, toUpper(modeName, d.language), cx, top_ + 24, d.myFont, 22);
        title->name = "boardMode";
        engine::fitText(title, engine.textMetrics(), W - 30);
        auto head = engine.newText(view, game.loc.upperText2("Online boards"), cx, top_ + 48, d.myFont, 12);
        head->fill = kGrey;
        head->name = "boardHead";
        engine::fitText(head, engine.textMetrics(), W - 30);

        // Three tabs and two gaps of 6 fill the width less 12 at each side. With W = 320 a tab is
        // 296 / 3 - 4, about 94.7, and the tabs run from 12 to 308.
        const double tabW = (W - 24) / 3 - 4;
        for (std::size_t i = 0; i < 3; ++i) {
            const double x = cx + (static_cast<double>(i) - 1) * (tabW + 6);
            auto tab = engine::newRect(view, x, top_ + 80, tabW, 32);
            tab->name = std::string("tab_") + kPeriods[i].id;
            const std::string label = kPeriods[i].second ? game.loc.upperText2(kPeriods[i].key) : game.loc.upperText(kPeriods[i].key);
            auto t = engine.newText(view, label, x, top_ + 80, d.myFont, 14);
            t->name = tab->name + "Txt";
            engine::fitText(t, engine.textMetrics(), tabW - 6);
            tab->onTap = [this, i](const engine::TapEvent&) {
                if (closing_) return true;
                playSfx(game, "buttonSound");
                load(kPeriods[i].id);
                return true;
            };
            tabs_[i] = tab;
        }
        info_ = engine.newText(view, "", cx, top_ + 110, d.myFont, 11);
        info_->fill = kGrey;
        info_->name = "boardInfo";
        status_ = engine.newText(view, "", cx, top_ + 250, d.myFont, 15);
        status_->name = "boardStatus";
        // Holds what belongs to one loaded board and nothing else, so load can empty it without
        // touching the title, tabs or messages.
        rows_ = engine::newGroup(view);

        auto close = engine::newRect(view, cx, top_ + 528, 150, 38);
        close->fill = kTab;
        close->name = "boardClose";
        auto ct = engine.newText(view, game.loc.upperText("Close"), cx, top_ + 528, d.myFont, 18);
        ct->name = "boardCloseTxt";
        engine::fitText(ct, engine.textMetrics(), 140);
        close->onTap = [this](const engine::TapEvent&) {
            if (closing_) return true;
            playSfx(game, "buttonSound");
            closeScreen();
            return true;
        };
        // Comes last because load writes to the tabs, both text lines and the row group, which
        // must exist by then.
        load(game.gnHelper.boardPeriod);
    }

    void show(engine::Phase p) override {
        if (p != engine::Phase::Will) return;
        keys_ = scope.onKey([this](const engine::KeyEvent& ev) {
            if (ev.name != "back") return false;
            // Only the press closes, and only once; the key's other phases are still consumed, as
            // is a press while closing.
            if (ev.phase == "down" && !closing_) closeScreen();
            return true;
        });
    }

    void hide(engine::Phase p, engine::Scene* parent) override {
        // The first phase also sets closing_, so a hide that did not come through closeScreen
        // stops late answers too.
        if (p == engine::Phase::Will) {
            closing_ = true;
            if (auto* t = dynamic_cast<LeaderboardParent*>(parent)) t->leaderboardClosed();
            return;
        }
        // Gone from the screen: the run the player asked to watch plays on the board.
        if (!watch_) return;
        // The run is moved out and the member cleared before play starts, so a later hide finds
        // nothing to play again.
        Replay r = std::move(*watch_);
        watch_.reset();
        std::string why;
        // The outcome callback captures the game and not this scene, because the replay ends after
        // the overlay has left the screen.
        Game& g = game;
        if (!g.replays.play(g, std::move(r), ReplaySession::From::Watch,
                            [&g](const ReplayOutcome& o) {
                                if (g.onWatched) g.onWatched(o);
                                if (o.differsAt != 0 && g.services.ui)
                                    g.services.ui->showAlert("Quillop", g.loc.text2("This run did not play as recorded."),
                                                             {g.loc.text("Close")}, nullptr);
                            },
                            why))
            g.warn(why);
    }

private:
    void closeScreen() {
        closing_ = true;
        engine.scenes().hideOverlay("fade", 200);
    }

    // Takes a text key, not finished text; an empty key clears the line. A y of 0 means the middle
    // of the empty list, while the replay messages pass a place below the rows. The font size is
    // set back before fitting, so one long message does not affect the size of the next.
    void say(const std::string& key, double y = 0) {
        status_->fontSize = 15;
        status_->y = y > 0 ? y : top_ + 250;
        engine::setText(status_, engine.textMetrics(), key.empty() ? "" : game.loc.text2(key));
        engine::fitText(status_, engine.textMetrics(), engine.contentW() - 24);
    }

    // Unlike say, this takes text that is already translated and filled in.
    void setInfo(const std::string& text) {
        info_->fontSize = 11;
        engine::setText(info_, engine.textMetrics(), text);
        engine::fitText(info_, engine.textMetrics(), engine.contentW() - 24);
    }

    void load(const std::string& period) {
        period_ = period;
        // Kept outside the scene, so the next opening starts on the same tab.
        game.gnHelper.boardPeriod = period;
        for (std::size_t i = 0; i < 3; ++i) tabs_[i]->fill = period == kPeriods[i].id ? kTabOn : kTab;
        // Loops over a copy of the list, since removing a row changes the group's own children.
        for (auto& c : std::vector<engine::Obj>(rows_->children)) c->removeSelf();
        setInfo("");
        say("Loading…");
        platform::OnlineBoards* ob = onlineBoards(game);
        if (!ob) {
            say(networkSentence(platform::NetState::Offline, false));
            return;
        }
        // Tapping Today and then This week gives loads 1 and 2; when answer 1 arrives, loads_ is 2
        // and it is dropped. The token must be tested before the members, which no longer exist if
        // the scene is gone.
        const std::uint64_t seq = ++loads_;
        std::weak_ptr<int> alive = alive_;
        ob->loadBoard(boardMode(static_cast<int>(game.myData.settings.mode)), period,
                      [this, alive, seq](const platform::BoardView& v) {
                          // An answer for a tab left since, or a screen gone, is nobody's.
                          if (!alive.lock() || closing_ || seq != loads_) return;
                          showBoard(v);
                      });
    }

    void showBoard(const platform::BoardView& v) {
        say("");
        if (!v.result.ok()) game.warn("online boards: " + v.result.why);
        // A failed load that still carries an older board goes on to draw it; only a failure with
        // nothing to show ends here.
        if (!v.result.ok() && !v.stale) {
            say(networkSentence(v.result.state, false));
            return;
        }
        if (v.stale)
            setInfo(platform::fill(game.loc.text2("Offline: the board as last seen on {when}."), {{"when", v.seenAt}}));
        else if (v.players > 0)
            setInfo(platform::fill(game.loc.text2("{n} players"), {{"n", std::to_string(v.players)}}));
        if (v.top.empty()) {
            say("No scores on this board yet.");
            return;
        }
        double y = top_ + 136;
        int n = 0;
        // The count n runs on through both lists, so the object names of the rows stay distinct.
        for (const auto& e : v.top) row(e, y, ++n), y += kRowH;
        const bool inTop = std::any_of(v.top.begin(), v.top.end(), [](const auto& e) { return e.me; });
        // The neighbours are added only when the player is not among the top rows. Those already
        // listed are skipped: with a top ending at rank 10 and neighbours 10, 11 and 12, only 11
        // and 12 are drawn.
        if (!inTop && !v.around.empty()) {
            auto dots = engine.newText(rows_, "…", engine.contentW() / 2, y + 2, game.myData.myFont, 14);
            dots->fill = kGrey;
            y += kRowH - 4;
            for (const auto& e : v.around)
                if (e.rank > v.top.back().rank) row(e, y, ++n), y += kRowH;
        }
    }

    void row(const platform::BoardEntry& e, double y, int n) {
        const MyData& d = game.myData;
        const double W = engine.contentW();
        const engine::Color c = e.me ? kMe : engine::Color{1, 1, 1};
        const std::string id = std::to_string(n);
        auto rank = engine.newText(rows_, std::to_string(e.rank), 30, y, d.myFont, 13);
        rank->anchorX = 1;
        rank->fill = e.me ? kMe : kGrey;
        rank->name = "rowRank" + id;
        // Made before the name, whose room depends on the score's width. With W = 320 and a score
        // 30 wide, the name gets 320 - 80 - 30 - 8 - 38 = 164, which ends it 8 short of the score.
        auto score = engine.newText(rows_, std::to_string(e.score), W - 80, y, d.myFont, 15);
        score->anchorX = 1;
        score->fill = c;
        score->name = "rowScore" + id;
        auto name = engine.newText(rows_, e.name, 38, y, d.myFont, 14);
        name->anchorX = 0;
        name->fill = c;
        name->name = "rowName" + id;
        engine::fitText(name, engine.textMetrics(), W - 80 - score->width - 8 - 38);
        auto watch = engine::newRect(rows_, W - 40, y, 58, 22);
        watch->fill = kWatch;
        watch->name = "rowWatch" + id;
        auto wt = engine.newText(rows_, game.loc.upperText2("Watch"), W - 40, y, d.myFont, 11);
        wt->name = "rowWatchTxt" + id;
        engine::fitText(wt, engine.textMetrics(), 54);
        // The run's id is copied into the handler, because the row stays on screen after the entry
        // it was built from has gone out of reach.
        watch->onTap = [this, run = e.run](const engine::TapEvent&) {
            if (closing_) return true;
            playSfx(game, "buttonSound");
            fetchRun(run);
            return true;
        };
    }

    void fetchRun(const std::string& run) {
        platform::OnlineBoards* ob = onlineBoards(game);
        if (!ob) return;
        say("Loading the run…", top_ + 505);
        // A second Watch tap supersedes the first, so only the run asked for last can close the
        // screen and play.
        const std::uint64_t seq = ++fetches_;
        std::weak_ptr<int> alive = alive_;
        ob->loadReplay(run, [this, alive, seq](const platform::NetResult& r, const std::string& text) {
            if (!alive.lock() || closing_ || seq != fetches_) return;
            if (!r.ok()) {
                game.warn("online boards: " + r.why);
                say(networkSentence(r.state, false), top_ + 505);
                return;
            }
            std::string why;
            auto replay = parseReplay(text, why);
            if (!replay) {
                game.warn("online boards: the run's replay: " + why);
                say("This run cannot be played here.", top_ + 505);
                return;
            }
            // Checked while the overlay is still open, so a run that does not fit is explained
            // here and the player keeps the board.
            if (!game.replays.fits(game, *replay, why)) {
                say("This run was played on a screen of another shape.", top_ + 505);
                return;
            }
            // Stored before closing, since hide looks here to decide whether a run is to be
            // played.
            watch_ = std::move(*replay);
            closeScreen();
        });
    }

    engine::Obj tabs_[3], info_, status_, rows_;
    engine::ListenerId keys_ = 0;
    double top_ = 0;
    bool closing_ = false;
    std::string period_;
    std::uint64_t loads_ = 0, fetches_ = 0;
    std::optional<Replay> watch_;
    // The scene holds the only lasting reference; callbacks keep weak ones, which stop locking
    // once the scene is destroyed. The number inside has no meaning.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<engine::Scene> makeLeaderboard(Game& g) { return std::make_unique<Leaderboard>(g); }

}  // namespace game
