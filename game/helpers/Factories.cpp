/*
 * Runs a colour-cycling effect on a text from a repeating timer, with its position shared through
 * myData.startColor.
 */
#include "game/helpers/Factories.h"

#include <memory>

#include "game/Game.h"

namespace game {

engine::TimerId crazy(Game& g, engine::Scope& scope, const engine::Obj& text, const std::string&) {
    auto k = std::make_shared<int>(g.myData.startColor);
    std::weak_ptr<engine::DisplayObject> weak = text;
    return scope.every(80, [&g, &scope, k, weak] {
        const auto& cols = palette::hsColors();
        // Colours count from 1 to 4: at 4, colour 4 shows now and next wraps to 1, shown 40 ms
        // later.
        int next = *k + 1 == 5 ? 1 : *k + 1;
        g.myData.startColor = next;
        if (auto t = weak.lock()) t->fill = cols[static_cast<std::size_t>(*k - 1)];
        scope.after(40, [&g, weak] {
            if (auto t = weak.lock()) t->fill = palette::hsColors()[static_cast<std::size_t>(g.myData.startColor - 1)];
        });
        *k = next;
    });
}

}  // namespace game
