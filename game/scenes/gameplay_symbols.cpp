// Colour symbols: with the switch on, a white shape on every block and gate half names its
// colour, so a player who cannot tell the colours apart can still read the board.
#include <algorithm>

#include "game/scenes/gameplay.h"

namespace game {

namespace {
constexpr double kSymbolAlpha = 0.55;
}

void Gameplay::addSymbol(const engine::Obj& target) {
    if (!game.myData.settings.symbolsOn || !target) return;
    engine::DisplayObject* parent = target->parent();
    if (!parent) return;
    const double s = std::min(target->width * 0.6, target->height * 0.9);
    auto sym = engine::newImage(nullptr, palette::symbolImage(target->fill), s, s);
    sym->name = "symbol";
    // Straight above its own block or gate half, so what covers the one covers the other.
    auto& kids = parent->children;
    auto at = std::find(kids.begin(), kids.end(), target);
    parent->insertAt(static_cast<std::size_t>(at - kids.begin()) + 1, sym);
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
            s.sym->visible = t->visible;
            s.sym->alpha = kSymbolAlpha * t->alpha;
            s.sym->image = palette::symbolImage(t->fill);
            return false;
        }
        s.sym->removeSelf();
        return true;
    });
}

}  // namespace game
