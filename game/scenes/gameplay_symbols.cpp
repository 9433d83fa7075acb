// Colour symbols: with the switch on, a shape on every block and gate half names its colour,
// so a player who cannot tell the colours apart can still read the board. Each is a black
// shape in a white halo: black stands out on the light fills, the halo on the dark ones and on
// whatever passes beneath. They live in a layer of their own above the tails and the gates, so
// nothing moving on the board ever covers one.
#include <algorithm>

#include "game/scenes/gameplay.h"

namespace game {

namespace {
// Side of a symbol: two thirds of a block; on a gate half, its height less a margin.
constexpr double kBlockSymbol = 20, kGateSymbol = 14;
}  // namespace

void Gameplay::addSymbol(const engine::Obj& target, bool onBlock) {
    if (!game.myData.settings.symbolsOn || !target || !symbolsLayer) return;
    const double s = onBlock ? kBlockSymbol : kGateSymbol;
    auto sym = engine::newImage(nullptr, palette::symbolImage(target->fill), s, s);
    sym->name = "symbol";
    // The blocks' symbols stay above every gate's, should one ever pass over a block.
    if (onBlock) symbolsLayer->insert(sym);
    else symbolsLayer->insertAt(0, sym);
    symbolsLayer->toFront();
    symbols_.push_back({target, sym});
    followSymbols();
}

void Gameplay::followSymbols() {
    std::erase_if(symbols_, [](const Symbol& s) {
        engine::Obj t = s.target.lock();
        if (t && t->alive()) {
            s.sym->x = t->x;
            s.sym->y = t->y;
            s.sym->xScale = t->xScale;
            s.sym->yScale = t->yScale;
            s.sym->image = palette::symbolImage(t->fill);
            s.sym->visible = t->visible && !s.sym->image.empty();
            s.sym->alpha = t->alpha;
            return false;
        }
        s.sym->removeSelf();
        return true;
    });
}

engine::Obj Gameplay::symbolOf(const engine::Obj& target) const {
    for (const auto& s : symbols_)
        if (s.target.lock() == target) return s.sym;
    return nullptr;
}

}  // namespace game
