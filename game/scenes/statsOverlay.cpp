// The statistics: one page per mode and one for all modes, each with the best score, the
// average score and the games played, today and all time, then the highest speed and the
// free continues used. It only reads the record.
#include <algorithm>
#include <array>

#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/scenes/statsOverlay.h"
#include "game/scenes/title.h"

namespace game {

namespace stats {

// Gives the average with at most two decimals and no trailing zeros. 10 over 4 games is 250
// hundredths and reads "2.5"; 7 over 3 is 233 and reads "2.33"; 6 over 3 reads "2". No games, or a
// sum of 0 or less, gives "0" and so avoids a division by zero.
std::string averageText(std::int64_t sum, std::int64_t games) {
    if (games <= 0 || sum <= 0) return "0";
    // floor(sum / games * 100 + 0.5) in whole numbers, so halves round up exactly.
    const std::int64_t cents = (sum * 200 + games) / (games * 2);
    // Whole part and hundredths are written apart. 21 over 20 games gives 105: "1", then 5, which
    // needs the added zero to read "1.05" and not "1.5".
    std::string s = std::to_string(cents / 100);
    const std::int64_t frac = cents % 100;
    if (frac == 0) return s;
    if (frac % 10 == 0) return s + "." + std::to_string(frac / 10);
    return s + "." + (frac < 10 ? "0" : "") + std::to_string(frac);
}

// How far the Today and All-time columns move in from the ends of their heading, per language and
// row. A positive value brings them closer together and a negative one spreads them. An unlisted
// language or a row outside 1 to 3 gives 0.
double labelOffset(const std::string& language, int row) {
    struct Row {
        const char* code;
        std::array<double, 3> d;
    };
    // The three numbers belong to the best, average and games rows, in that order. The codes must
    // match MyData's language exactly, as they are compared as whole strings.
    static const Row rows[] = {
        {"en", {-5, 10, 10}},  {"fr", {12, 0, 12}},   {"zh-hans", {-25, -17, -17}}, {"de", {0, 60, 27}},
        {"it", {38, 10, 10}},  {"es", {0, 22, 22}},   {"nl", {0, 22, 22}},          {"tr", {0, 10, 22}},
        {"pt-br", {0, 30, 30}}, {"ru", {-15, 35, 4}}, {"ja", {0, 0, 29}},           {"ko", {-18, -18, -2}},
    };
    // Rows count from 1, the array from 0. Without this test a wrong row would read outside the
    // array.
    if (row < 1 || row > 3) return 0;
    for (const Row& r : rows)
        if (language == r.code) return r.d[static_cast<std::size_t>(row - 1)];
    return 0;
}

// Turns the record into the texts of one page: 1 is the normal mode, 2 reverse, 3 hc and 4 all
// modes together. It changes nothing in the settings. The overlay keeps p within 1 to 4.
Page pageOf(const Settings& s, int p) {
    Page pg;
    const auto num = [](std::int64_t v) { return std::to_string(v); };
    // The all-modes page has no single best score, average or speed, so those places hold "--".
    // Games use the stored totals, while the continues are added up here from the three modes.
    if (p == 4) {
        pg.best = {"--", "--"};
        pg.average = {"--", "--"};
        pg.games = {num(s.totalGamesToday), num(s.totalGames)};
        pg.speed = "--";
        pg.continues = num(s.continueCount + s.continueCountRev + s.continueCountHc);
        return pg;
    }
    // With both flags false the last choice in each chain below applies, which is the normal mode.
    // A new mode would need its own branch in every chain.
    const bool rev = p == 2, hc = p == 3;
    const std::int64_t games = rev ? s.reverseGames : hc ? s.hcGames : s.normalGames;
    const std::int64_t sum = rev ? s.totalScoresRev : hc ? s.totalScoresHc : s.totalScores;
    const std::int64_t gamesToday = rev ? s.totalGamesTodayRev : hc ? s.totalGamesTodayHc : s.totalGamesTodayNorm;
    const std::int64_t sumToday = rev ? s.totalScoresTodayRev : hc ? s.totalScoresTodayHc : s.totalScoresToday;
    pg.best = {num(rev ? s.bestScoreTodayRev : hc ? s.bestScoreTodayHc : s.bestScoreToday), num(s.best(p))};
    pg.average = {averageText(sumToday, gamesToday), averageText(sum, games)};
    pg.games = {num(gamesToday), num(games)};
    // Hangs on the all-time count, not today's: with games played before today but none today, the
    // speed is still shown.
    pg.speed = games == 0 ? "--" : rev ? s.highestSpeedRev : hc ? s.highestSpeedHc : s.highestSpeed;
    pg.continues = hc ? "--" : num(rev ? s.continueCountRev : s.continueCount);
    return pg;
}

}  // namespace stats

namespace {

constexpr double kButtonGrey = 91 / 255.0;

class StatsOverlay : public GameScene {
public:
    using GameScene::GameScene;

    // Makes the objects with empty values. The page's title, numbers and colours come from
    // processChange(), so one set of objects serves the four pages.
    void create() override {
        const MyData& d = game.myData;
        const double W = engine.contentW(), H = engine.contentH();
        const double cx = W / 2, top = H / 2 - 230, bottom = H / 2 + 230;
        const std::string& font = d.myFont;

        // Invisible but tappable, and made before the panel so that it lies behind it. Only taps
        // beside the panel reach its handler, which closes the overlay.
        backdrop_ = engine::newRect(view, cx, H / 2, W, H);
        backdrop_->alpha = 0;
        backdrop_->hitTestable = true;
        backdrop_->name = "statsBackdrop";

        panel_ = engine::newRect(view, cx, H / 2, W - 60, 460);
        panel_->fill = {60 / 255.0, 60 / 255.0, 60 / 255.0};
        panel_->name = "statsPanel";

        pageTitle_ = engine.newText(view, "", cx, top + 30, font, d.statsMode_sz);
        pageTitle_->fill = {0, 0, 0};
        pageTitle_->alpha = 0.5;
        pageTitle_->name = "statsPageTitle";

        rightArrow_ = engine::newImage(view, "images/stats/arrowRight.png", 50, 50);
        rightArrow_->x = W - 30 - 30;
        rightArrow_->y = top + 30;
        rightArrow_->name = "statsArrowRight";
        // The same picture as the right arrow, turned by 180 degrees, so there is no second image
        // to keep in step.
        leftArrow_ = engine::newImage(view, "images/stats/arrowRight.png", 50, 50);
        leftArrow_->x = 30 + 30;
        leftArrow_->y = top + 30;
        leftArrow_->rotation = 180;
        leftArrow_->name = "statsArrowLeft";

        const std::string today = game.loc.upperText("Today"), allTime = game.loc.upperText("All-time");
        for (int r = 0; r < 3; ++r) {
            const auto i = static_cast<std::size_t>(r);
            // The headings stand at top + 65, top + 152 and top + 239. Their labels are 24 lower
            // and their values 48 lower, so a block ends well before the next heading.
            const double y = top + 65 + 87.0 * r;
            const std::string n = std::to_string(r + 1);
            // If the language's list holds fewer than three headings, the heading stays empty
            // instead of reading past the end of the list.
            heading_[i] = engine.newText(view, d.statsHeadingArray.size() > i ? d.statsHeadingArray[i] : "", cx, y,
                                         font, 19);
            heading_[i]->name = "statsHeading" + n;
            const double off = stats::labelOffset(d.language, r + 1);
            // Needs the heading's measured width, so the heading has to exist first. With a
            // heading 100 wide, English row 1 has offset -5 and puts the columns at cx - 55 and cx
            // + 55; row 2 has 10 and puts them at cx - 40 and cx + 40.
            const double left = cx - heading_[i]->width / 2 + off, right = cx + heading_[i]->width / 2 - off;
            for (int side = 0; side < 2; ++side) {
                const double x = side == 0 ? left : right;
                auto label = engine.newText(view, side == 0 ? today : allTime, x, y + 24, font, 16);
                label->alpha = 0.5;
                label->name = std::string(side == 0 ? "statsToday" : "statsAllTime") + n;
                value_[i][static_cast<std::size_t>(side)] = engine.newText(view, "", x, y + 48, font, 22);
                value_[i][static_cast<std::size_t>(side)]->name =
                    std::string(side == 0 ? "statsValueToday" : "statsValueAllTime") + n;
            }
        }

        // Continues the rhythm of the three blocks: top + 326 for the speed, 40 lower for the
        // continues, and Close at top + 412.
        const double speedY = top + 65 + 3 * 87;
        speedTxt_ = newLineLabel("Highest speed:", speedY, "statsSpeed");
        speedValue_ = newLineValue(speedTxt_, "statsSpeedValue");
        contTxt_ = newLineLabel("Continues used:", speedY + 40, "statsCont");
        contValue_ = newLineValue(contTxt_, "statsContValue");

        closeBu_ = engine::newRect(view, cx, bottom - 48, 117, 37);
        closeBu_->fill = {kButtonGrey, kButtonGrey, kButtonGrey};
        closeBu_->name = "statsCloseBu";
        closeTxt_ = engine.newText(view, game.loc.upperText("Close"), cx, bottom - 48, font, d.txt_sz_close);
        closeTxt_->fill = kCloseTxt;
        closeTxt_->name = "statsCloseTxt";
        // Watch the page's best run: in the room left of Close, its word shrunk to fit, but no
        // smaller than the panel's smallest text; a word wider even then widens the button
        // towards the screen's edge.
        const double left = cx - (W - 60) / 2, closeLeft = cx - 117.0 / 2, pad = 4;
        // The floor for the first fit: the smallest of the text sizes used here, with 16 standing
        // for the Today and All-time labels.
        const double smallest = std::min({d.statsMode_sz, d.contHighSize, 16.0, d.txt_sz_close});
        watchTxt_ = engine.newText(view, game.loc.upperText2("Watch"), 0, bottom - 48, font, d.txt_sz_close);
        // On a screen 320 wide the panel starts at 30 and Close at 101.5, so the word has 101.5 -
        // 30 - 12 - 8 = 51.5 to fit into.
        engine::fitText(watchTxt_, engine.textMetrics(), closeLeft - left - 12 - 2 * pad, smallest);
        const double right = closeLeft - 6;
        // Normally the button starts 6 inside the panel. With right at 95.5, a word 51.5 wide
        // gives 36, just that place; one 70 wide gives 17.5, outside the panel; one 90 wide would
        // give -2.5 and is held at 4.
        const double boxLeft = std::max(4.0, std::min(left + 6, right - watchTxt_->width - 2 * pad));
        // The second fit has no smallest size. It matters when the box was stopped at 4: on that
        // same screen the word must then come down to 95.5 - 4 - 8 = 83.5.
        engine::fitText(watchTxt_, engine.textMetrics(), right - boxLeft - 2 * pad);
        watchBu_ = engine::newRect(view, (boxLeft + right) / 2, bottom - 48, right - boxLeft, 37);
        watchBu_->fill = {kButtonGrey, kButtonGrey, kButtonGrey};
        watchBu_->name = "statsWatchBu";
        watchTxt_->x = watchBu_->x;
        // Lighter than Close's label: the same grey would stand out from the button by less
        // than 4.5:1.
        watchTxt_->fill = {1, 1, 1};
        watchTxt_->name = "statsWatchTxt";
        // The button's size depends on the text's width, so the rectangle is made after the word
        // and would cover it.
        watchTxt_->toFront();
    }

    void show(engine::Phase p) override {
        if (p == engine::Phase::Will) {
            const std::int64_t m = game.myData.settings.mode;
            // Opens on the page of the mode now chosen. A mode without a page of its own falls
            // back to page 1, which also keeps page_ valid as an index.
            page_ = m >= 1 && m <= 3 ? static_cast<int>(m) : 1;
            leftArrow_->alpha = rightArrow_->alpha = 0.4;
            dimArrows();
            processChange();
            return;
        }
        closeBu_->onTap = [this](const engine::TapEvent&) {
            closeByButton();
            return true;
        };
        watchBu_->onTap = [this](const engine::TapEvent&) {
            // Greyed: nothing to watch on this page, and the tap goes nowhere else.
            if (!best_) return true;
            // Moving from an optional leaves it holding an emptied value, so best_ still tests
            // true afterwards. close() takes the handlers away in the same tap, which keeps it
            // from being used again.
            watching_ = std::move(best_);
            playSfx(game, "buttonSound");
            close();
            return true;
        };
        backdrop_->onTap = [this](const engine::TapEvent&) {
            playSfx(game, "buttonSound");
            close();
            return true;
        };
        // The panel and the arrows keep their taps from the backdrop.
        panel_->onTap = [](const engine::TapEvent&) { return true; };
        rightArrow_->onTap = [this](const engine::TapEvent&) {
            turnPage(+1);
            return true;
        };
        leftArrow_->onTap = [this](const engine::TapEvent&) {
            turnPage(-1);
            return true;
        };
        if (game.device.isAndroid) {
            backKey_ = scope.onKey([this](const engine::KeyEvent& ev) {
                if (ev.name != "back" && ev.name != "b") return false;
                if (ev.phase == "down") close();
                return true;
            });
        }
    }

    // Handlers go in the first phase. The chosen run starts in the second, when the panel has gone
    // and the title has been told that it closed.
    void hide(engine::Phase p, engine::Scene* parent) override {
        if (p == engine::Phase::Will) {
            detachHandlers();
            return;
        }
        if (auto* title = dynamic_cast<TitleOps*>(parent)) title->closeSettingsAction();
        if (watching_) {
            std::string why;
            // play() takes the run over, and a refusal leaves its reason in why for the warning.
            // The reset below is needed because a moved-from optional still counts as full.
            if (!game.replays.play(game, std::move(*watching_), ReplaySession::From::Watch, nullptr, why)) game.warn(why);
            watching_.reset();
        }
    }

    // Fills the page that page_ names; show() and turnPage() call it after setting page_. It must
    // be 1 to 4, because i indexes the colour tables without a test.
    void processChange() {
        const MyData& d = game.myData;
        const auto i = static_cast<std::size_t>(page_ - 1);
        engine.setText(pageTitle_, d.statsModeArray.size() > i ? d.statsModeArray[i] : "");
        const stats::Page pg = stats::pageOf(d.settings, page_);
        // Pointers to the three pairs let one loop fill the grid. They point into pg, so pg has to
        // outlive the loop.
        const std::array<const std::array<std::string, 2>*, 3> rows{&pg.best, &pg.average, &pg.games};
        for (std::size_t r = 0; r < 3; ++r) {
            heading_[r]->fill = palette::statsColorsArray()[i][r];
            // On the all-modes page the best and average rows hold just "--", so their headings
            // fade. The speed line fades there for the same reason, and the continues line on page
            // 3.
            heading_[r]->alpha = page_ == 4 && r < 2 ? 0.2 : 1;
            for (std::size_t side = 0; side < 2; ++side) engine.setText(value_[r][side], (*rows[r])[side]);
        }
        speedTxt_->fill = palette::highestSpeedColors()[i];
        speedTxt_->alpha = page_ == 4 ? 0.2 : 1;
        contTxt_->fill = palette::contColors()[i];
        contTxt_->alpha = page_ == 3 ? 0.2 : 1;
        setLineValue(speedTxt_, speedValue_, pg.speed);
        setLineValue(contTxt_, contValue_, pg.continues);
        // The mode's best run, when there is one this board can play; the all-modes page has none.
        best_.reset();
        std::string why;
        if (page_ <= 3)
            if (auto r = game.replays.best(game, page_); r && game.replays.fits(game, *r, why)) best_ = std::move(r);
        watchBu_->visible = watchTxt_->visible = page_ <= 3;
        watchBu_->alpha = watchTxt_->alpha = best_ ? 1.0 : 0.3;
        watchBu_->usable = best_.has_value();
    }

private:
    static constexpr engine::Color kCloseTxt{209 / 255.0, 209 / 255.0, 209 / 255.0};

    engine::Obj newLineLabel(const char* key, double y, const char* name) {
        auto t = engine.newText(view, game.loc.upperText2(key), engine.contentW() / 2, y, game.myData.myFont,
                                game.myData.contHighSize);
        t->name = name;
        return t;
    }
    // Starts on top of its label with no text. setLineValue() moves it to the label's right once
    // both widths are known.
    engine::Obj newLineValue(const engine::Obj& label, const char* name) {
        auto t = engine.newText(view, "", label->x, label->y, game.myData.myFont, game.myData.contHighSize);
        t->alpha = 0.85;
        t->name = name;
        return t;
    }
    // A long label (Italian's "highest speed") would push its value off the panel: label and
    // value shrink together, as little as needed, as the title's best line does.
    void setLineValue(const engine::Obj& label, const engine::Obj& value, const std::string& text) {
        const double right = engine.contentW() - 30 - kLineMargin;   // the panel's edge, and a margin
        // Not a mere test: it sets the size, measures both texts again and moves the value. The
        // last call therefore leaves the line laid out as it will be shown.
        auto fits = [&](double size) {
            label->fontSize = value->fontSize = size;
            engine::setText(label, engine.textMetrics(), label->text);
            engine::setText(value, engine.textMetrics(), text);
            // On a screen 320 wide the limit is 286. A label 200 wide ends at 260, so the value is
            // centred at 275: one 20 wide ends at 285 and fits, one 24 wide ends at 287 and the
            // line shrinks.
            value->x = label->x + label->width / 2 + 15;
            return value->x + value->width / 2 <= right;
        };
        // Starts from the full size on each page, so a line shrunk for one value can grow again.
        // The steps are 0.25, and at size 4 the loop stops whether the line fits or not.
        double size = game.myData.contHighSize;
        while (!fits(size) && size > 4) size -= 0.25;
    }
    static constexpr double kLineMargin = 4;

    void turnPage(int by) {
        const int next = page_ + by;
        if (next < 1 || next > 4) return;   // a dimmed arrow: no page, no sound
        page_ = next;
        // Both arrows go back to 0.4 because dimArrows() only lowers the one at an end. Without
        // this, the left arrow would stay faint after leaving page 1.
        leftArrow_->alpha = rightArrow_->alpha = 0.4;
        processChange();
        playSfx(game, "buttonSound");
        dimArrows();
    }
    // Marks the ends of the row of pages: there is no way left from 1 or right from 4. Callers set
    // both arrows to 0.4 first.
    void dimArrows() {
        if (page_ == 1) leftArrow_->alpha = 0.1;
        if (page_ == 4) rightArrow_->alpha = 0.1;
        leftArrow_->usable = page_ > 1;
        rightArrow_->usable = page_ < 4;
    }

    void closeByButton() {
        playSfx(game, "buttonSound");
        closeBu_->fill = {1, 1, 1};
        closeTxt_->fill = {kButtonGrey, kButtonGrey, kButtonGrey};
        // Back to the resting colours after 50 ms, before the fade that close() starts at 70 ms.
        scope.after(50, [this] {
            closeBu_->fill = {kButtonGrey, kButtonGrey, kButtonGrey};
            closeTxt_->fill = kCloseTxt;
        });
        close();
    }

    // Every way of closing: from here on no control answers, so a second quick tap can
    // neither play again nor start a second close.
    void close() {
        detachHandlers();
        // The 70 ms leave time for the press to be seen. hide() runs from this call, and a chosen
        // run is started there.
        scope.after(70, [this] { engine.scenes().hideOverlay("fade", 200); });
    }

    void detachHandlers() {
        // These six exist from create() on, so none needs a null test. A second call, from hide()
        // after close(), changes nothing because backKey_ is 0 by then.
        for (auto* o : {&closeBu_, &watchBu_, &backdrop_, &panel_, &leftArrow_, &rightArrow_}) (*o)->onTap = nullptr;
        if (backKey_) engine.removeListener(backKey_);
        backKey_ = 0;
    }

    int page_ = 1;
    engine::Obj backdrop_, panel_, pageTitle_, leftArrow_, rightArrow_, speedTxt_, speedValue_, contTxt_, contValue_;
    engine::Obj closeBu_, closeTxt_, watchBu_, watchTxt_;
    // best_ is the run the present page offers. watching_ is the one the player asked for, held
    // from the tap until hide() starts it.
    std::optional<Replay> best_, watching_;
    std::array<engine::Obj, 3> heading_;
    std::array<std::array<engine::Obj, 2>, 3> value_;
    engine::ListenerId backKey_ = 0;
};

}  // namespace

std::unique_ptr<engine::Scene> makeStatsOverlay(Game& g) { return std::make_unique<StatsOverlay>(g); }

}  // namespace game
