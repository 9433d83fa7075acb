#pragma once
// The language picker: twelve languages in two columns on a layer above every scene, opened
// by the settings. Closing it switches the language when another one is highlighted and
// announces "close_lang_sel" with `hasChanged`.
#include <array>
#include <memory>

#include "engine/Engine.h"

namespace game {

class Game;

class LangSelect {
public:
    explicit LangSelect(Game& g);
    ~LangSelect();   // takes its layer off the screen
    LangSelect(const LangSelect&) = delete;
    LangSelect& operator=(const LangSelect&) = delete;

    void init();     // builds the layer, at opacity 0
    void load();     // opens it on the language in force
    void select();   // paints the highlight
    void unload();   // closes it

    bool isOpen() const { return open_; }
    int chosen() const { return chosen_; }
    const engine::Obj& layer() const { return layer_; }

private:
    void detachHandlers();

    Game& game_;
    engine::Scope scope_;
    engine::Obj layer_, backdrop_, panel_, closeBu_;
    std::array<engine::Obj, 12> items_, labels_;
    int opening_ = 1, chosen_ = 1;
    bool open_ = false;
    engine::ListenerId backKey_ = 0;
};

}  // namespace game
