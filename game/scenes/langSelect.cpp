/*
 * Builds the picker's layer once and afterwards fades it in and out. init has to come first, since
 * load does nothing without a layer; load and unload then attach and detach the handlers around
 * each showing. A tap on an item moves chosen_ and repaints, while the language itself changes in
 * unload, if chosen_ differs from opening_, the id in force at opening. open_ makes a second load
 * or unload harmless. Both cancel what scope_ still has pending before they schedule their own
 * fade, so the latest call decides whether the layer shows.
 */
#include "game/scenes/langSelect.h"

#include "game/Game.h"
#include "game/audio/playSfx.h"

namespace game {

namespace {
constexpr engine::Color kItem{0.212, 0.212, 0.212}, kLabel{0.627, 0.627, 0.627}, kChosen{1, 1, 1}, kChosenLabel{0, 0, 0};
}

LangSelect::LangSelect(Game& g) : game_(g), scope_(g.engine) {}

LangSelect::~LangSelect() {
    if (layer_) layer_->removeSelf();
}

// Attaches no handlers, so the hidden layer does not react until load.
void LangSelect::init() {
    engine::Engine& e = game_.engine;
    const MyData& d = game_.myData;
    const double W = e.contentW(), H = e.contentH();
    layer_ = engine::newGroup(e.topLayer());
    layer_->name = "langSelect";
    layer_->alpha = 0;

    backdrop_ = engine::newRect(layer_, W / 2, H / 2, W, H);
    backdrop_->fill = {0, 0, 0};
    backdrop_->alpha = 0.7;
    backdrop_->name = "langBackdrop";

    // top is the upper edge of the panel, half of 380 above the centre. With W = 320 the panel is
    // 270 wide and the columns centre on 100 and 220, which leaves 10 between the 110-wide
    // buttons.
    const double panelW = W - 50, top = H / 2 - 190;
    panel_ = engine::newRect(layer_, W / 2, H / 2, panelW, 380);
    panel_->fill = {0.443, 0.443, 0.443};
    panel_->name = "langPanel";

    for (int i = 1; i <= 12; ++i) {
        // Language ids run from 1 to 12, the arrays from 0.
        const auto k = static_cast<std::size_t>(i - 1);
        const bool leftColumn = i <= 6;
        const double x = W / 2 + (leftColumn ? -1 : 1) * panelW / 4.5;
        const double y = top + 45 + (leftColumn ? i - 1 : i - 7) * 58;
        items_[k] = engine::newRect(layer_, x, y, 110, 45);
        items_[k]->name = "langItem" + std::to_string(i);
        // A name list that is too short gives an empty label, not a read past its end.
        const std::string name = d.langTxtArray.size() > k ? d.langTxtArray[k] : "";
        labels_[k] = e.newText(layer_, name, x, y, d.myFont, 18);
        labels_[k]->name = "langLabel" + std::to_string(i);
        // A name wider than its button in the game's font ("Nederlands", "Português" with its
        // caption beside) shrinks as little as needed to stay inside it.
        engine::fitText(labels_[k], e.textMetrics(), 110 - (i == 9 ? 20 : 10));
        // The ninth label is fitted to 90 instead of 100, which leaves room for this caption at
        // its lower right.
        if (i == 9) {
            const auto& l = labels_[k];
            auto caption = e.newText(layer_, "Brasil", l->x + l->width / 2 - 10, l->y + l->height / 2 + 3, d.myFont, 12);
            caption->fill = kLabel;
            caption->alpha = 0.7;
            caption->name = "langCaption";
        }
    }

    closeBu_ = engine::newImage(layer_, "images/settings/lang/langCloseX.png", 40, 40);
    closeBu_->x = W / 2 + panelW / 2 - 4;
    closeBu_->y = top + 4;
    closeBu_->name = "langCloseX";
}

void LangSelect::load() {
    if (!layer_ || open_) return;
    open_ = true;
    // Both start equal, so closing without a pick changes nothing.
    opening_ = chosen_ = game_.myData.langId;
    select();
    closeBu_->onTap = [this](const engine::TapEvent&) {
        unload();
        return true;
    };
    // The panel keeps its taps from the backdrop, so only a tap beside it closes.
    panel_->onTap = [](const engine::TapEvent&) { return true; };
    backdrop_->onTap = [this](const engine::TapEvent&) {
        unload();
        return true;
    };
    for (int i = 1; i <= 12; ++i) {
        items_[static_cast<std::size_t>(i - 1)]->onTap = [this, i](const engine::TapEvent&) {
            playSfx(game_, "buttonSound");
            chosen_ = i;
            select();
            return true;
        };
    }
    // A fade still running from the last close must not end this opening.
    scope_.cancelAll();
    if (game_.device.isAndroid) {
        backKey_ = scope_.onKey([this](const engine::KeyEvent& ev) {
            if (ev.name != "back" && ev.name != "b") return false;
            if (ev.phase == "down") unload();
            return true;
        });
    }
    scope_.after(50, [this] { scope_.tween(layer_, {.alpha = 1.0, .time = 100}); });
}

// Repaints all the items, so the earlier highlight needs no tracking. An id outside 1 to 12 would
// leave none highlighted.
void LangSelect::select() {
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const bool on = static_cast<int>(k) + 1 == chosen_;
        items_[k]->fill = on ? kChosen : kItem;
        labels_[k]->fill = on ? kChosenLabel : kLabel;
    }
}

void LangSelect::unload() {
    if (!open_) return;
    // Cleared first, so a call back into unload from the language change or the event returns at
    // once.
    open_ = false;
    playSfx(game_, "buttonSound");
    // Compares the end points alone: opening on 1, then tapping 4 and 1 again, counts as no
    // change.
    const bool changed = chosen_ != opening_;
    if (changed) game_.loc.changeLanguage(chosen_);
    detachHandlers();
    // Sent after the language change, so a listener that rereads its texts gets the new ones.
    game_.engine.emit("close_lang_sel", {{"hasChanged", changed}});
    scope_.cancelAll();
    scope_.after(50, [this] { scope_.tween(layer_, {.alpha = 0.0, .time = 100}); });
}

// Zero in backKey_ means no key listener, so this can run again without removing one twice.
void LangSelect::detachHandlers() {
    closeBu_->onTap = panel_->onTap = backdrop_->onTap = nullptr;
    for (auto& it : items_) it->onTap = nullptr;
    if (backKey_) game_.engine.removeListener(backKey_);
    backKey_ = 0;
}

}  // namespace game
