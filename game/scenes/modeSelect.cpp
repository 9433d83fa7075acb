// Mode select over the title: three coloured rows, normal, reverse and hardcore. A pick
// stores the mode and starts a run in it at once; a tap beside the panel or the back key
// closes it with nothing changed.
#include <array>

#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/scenes/scenes.h"
#include "game/scenes/title.h"

namespace game {

namespace {

constexpr engine::Color kPanelGrey{60 / 255.0, 60 / 255.0, 60 / 255.0};

class ModeSelect : public GameScene {
public:
    using GameScene::GameScene;

    void create() override {
        MyData& d = game.myData;
        const double W = engine.contentW(), H = engine.contentH();

        backdrop_ = engine::newRect(view, W / 2, H / 2, W, H);
        backdrop_->fill = {0, 0, 0};
        backdrop_->alpha = 0.7;
        backdrop_->name = "modeBackdrop";

        panel_ = engine::newRect(view, W / 2, H / 2, W - 60, 200);
        panel_->fill = kPanelGrey;
        panel_->name = "modePanel";

        const double panelTop = H / 2 - 100, rowW = panel_->width / 1.2;
        for (std::size_t i = 0; i < 3; ++i) {
            Row& r = rows_[i];
            const double y = panelTop + 42 + 57 * static_cast<double>(i);
            r.rect = engine::newRect(view, W / 2, y, rowW, 44);
            r.rect->fill = palette::modesColorsArray()[i];
            r.rect->name = "modeRow" + std::to_string(i + 1);
            const double size = (i == 2 && d.language == "ru") ? 14 : d.txt_sz_modes;
            r.label = engine.newText(view, d.modeSelTxtArray[i], W / 2 - 45, y, d.myFont, size);
            r.label->anchorX = 0;
            r.label->fill = palette::modesTxtColorsArray()[i];
            r.label->name = "modeLabel" + std::to_string(i + 1);
            static const char* kTicks[3] = {"tickBlue", "tickGreen", "tickRed"};
            const double tickX = W / 2 - rowW / 2 + 28;
            // With the colour symbols on, the tick marks the mode with its row's symbol, the
            // shape that colour has on the board.
            const bool symbols = d.settings.symbolsOn;
            r.tick = tickImage(symbols ? std::string(kTicks[i]) + "Disc" : std::string(kTicks[i]), kTicks[i], tickX, y);
            r.greyTick = tickImage("tickGrey", "tickGrey", tickX, y);
            if (symbols) {
                r.symbol = engine::newImage(view, palette::symbolImage(palette::modesColorsArray()[i]), 24, 24);
                r.symbol->x = tickX;
                r.symbol->y = y;
                r.symbol->name = "symbol";
            }
        }
    }

    void show(engine::Phase p) override {
        if (p == engine::Phase::Will) {
            cancelled_ = false;
            closing_ = false;
            parent_ = engine.scenes().current();
            showTick();
            const auto mode = game.myData.settings.mode;
            for (std::size_t i = 0; i < 3; ++i) rows_[i].rect->focusFirst = static_cast<std::int64_t>(i + 1) == mode;
            return;
        }
        // A tap on the panel passes its rows and ends here too; only one beside it cancels.
        backdrop_->onTap = [this](const engine::TapEvent& ev) {
            if (!panel_->contains(ev.x, ev.y)) cancelByTap();
            return true;
        };
        for (std::size_t i = 0; i < 3; ++i)
            rows_[i].rect->onTap = [this, i](const engine::TapEvent&) {
                pick(static_cast<int>(i) + 1);
                return true;
            };
        if (game.device.isAndroid)
            backKey_ = scope.onKey([this](const engine::KeyEvent& ev) {
                if (ev.name != "back" && ev.name != "b") return false;
                if (ev.phase == "down") cancelByKey();
                return true;
            });
        engine.setFocus(nullptr);   // the title's mode button locked input until now
    }

    void hide(engine::Phase p, engine::Scene* parent) override {
        if (p == engine::Phase::Will) {
            detachHandlers();
            engine.setFocus(game.myData.fakeFocusObj);
            return;
        }
        if (auto* title = dynamic_cast<TitleOps*>(parent)) {
            if (cancelled_) title->cancelModeSelect();
            else title->startGameplayFromModeSel();
        }
        cancelled_ = false;
        // On the engine: this overlay is gone by then, and the lock must not outlive it.
        engine.after(50, [&e = engine] { e.setFocus(nullptr); });
    }

    // Only the coloured tick of the current mode shows.
    void showTick() {
        for (auto& r : rows_) r.tick->visible = r.greyTick->visible = false;
        const auto mode = game.myData.settings.mode;
        if (mode >= 1 && mode <= 3) rows_[static_cast<std::size_t>(mode - 1)].tick->visible = true;
        showSymbols();
    }

private:
    struct Row {
        engine::Obj rect, label, tick, greyTick, symbol;
    };

    engine::Obj tickImage(const std::string& file, const std::string& name, double x, double y) {
        auto o = engine::newImage(view, "images/modeselect/" + file + ".png", 38, 38);
        o->x = x;
        o->y = y;
        o->name = name;
        return o;
    }

    // A row's symbol shows with its coloured tick.
    void showSymbols() {
        for (auto& r : rows_)
            if (r.symbol) r.symbol->visible = r.tick->visible;
    }

    void pick(int mode) {
        // The first choice is final: a second tap, or the back key, while it closes does nothing.
        if (closing_) return;
        closing_ = true;
        detachHandlers();
        MyData& d = game.myData;
        Settings& s = d.settings;
        const std::size_t i = static_cast<std::size_t>(mode - 1);
        Row& r = rows_[i];
        r.rect->fill = {1, 1, 1};
        r.label->fill = kPanelGrey;
        scope.after(150, [this, i] {
            Row& row = rows_[i];
            row.rect->fill = palette::modesColorsArray()[i];
            row.label->fill = palette::modesTxtColorsArray()[i];
            row.greyTick->visible = false;
            row.tick->visible = true;
            showSymbols();
        });
        s.mode = mode;
        // A first run in normal or reverse is taught; hardcore keeps whatever was set.
        if ((mode == 1 && s.normalGames == 0) || (mode == 2 && s.reverseGames == 0)) s.loadTute = true;
        for (auto& row : rows_) row.tick->visible = row.greyTick->visible = false;
        r.greyTick->visible = true;
        showSymbols();
        if (auto* title = dynamic_cast<TitleOps*>(parent_)) title->changeMode();
        mydata::resetColors(game);
        playSfx(game, "buttonSound");
        scope.after(400, [this] { engine.scenes().hideOverlay("fade", 200); });
    }

    void cancelByTap() {
        if (closing_) return;
        closing_ = true;
        detachHandlers();
        playSfx(game, "buttonSound");
        scope.after(70, [this] {
            cancelled_ = true;
            engine.scenes().hideOverlay("fade", 200);
        });
    }

    void cancelByKey() {
        if (closing_) return;
        closing_ = true;
        detachHandlers();
        cancelled_ = true;
        scope.after(70, [this] { engine.scenes().hideOverlay("fade", 200); });
    }

    void detachHandlers() {
        backdrop_->onTap = nullptr;
        for (auto& r : rows_) r.rect->onTap = nullptr;
        if (backKey_) engine.removeListener(backKey_);
        backKey_ = 0;
    }

    engine::Obj backdrop_, panel_;
    std::array<Row, 3> rows_;
    engine::Scene* parent_ = nullptr;
    engine::ListenerId backKey_ = 0;
    bool cancelled_ = false, closing_ = false;
};

}  // namespace

std::unique_ptr<engine::Scene> makeModeSelect(Game& g) { return std::make_unique<ModeSelect>(g); }

}  // namespace game
