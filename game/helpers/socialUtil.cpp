#include "game/helpers/socialUtil.h"

#include "game/Game.h"

namespace game {

void processShareImage(Game&) {}

void shareActivity(Game& g) {
    g.engine.setFocus(nullptr);
    if (platform::ShareSheet* s = g.services.share; s && s->canShow("share"))
        s->share(g.loc.text("I just scored"), "", g.myData.config.shareLink, [](bool) {});
}

}  // namespace game
