#include "game/helpers/ads/adManager.h"

#include "game/Game.h"

namespace game {

void AdManager::init(Game& g) {
    scope_ = std::make_unique<engine::Scope>(g.engine);
    appLovin.onShown = vungle.onShown = [this] { shown_ = shows_; };
    appLovin.init(g);
    // Vungle's kit needs iOS 7 or later; an unknown version counts as too old.
    if (g.device.isAndroid || (g.device.isApple && g.myData.iOSVersion >= 7)) vungle.init(g);
}

bool AdManager::rewardedAvaliable(Game&) {
    vungle.selectProvider();
    return appLovin.isLoadedIncent() || vungle.vungleIsLoaded();
}

void AdManager::showRewarded(Game& g) {
    if (!scope_) scope_ = std::make_unique<engine::Scope>(g.engine);
    // A network may show nothing and say nothing (no video after all, a kit that fails in
    // silence); then no close ever comes, and the run must not wait behind it for ever.
    const std::uint64_t show = ++shows_;
    scope_->after(kShowWaitMs, [this, show, &g] {
        if (show == shows_ && shown_ != show) g.engine.emit("reward_failed");
    });
    cursor = cursor % 5 + 1;
    vungle.selectProvider();
    const int slot = g.myData.rewardedPool[static_cast<std::size_t>(cursor - 1)];
    // AppLovin's video goes up after a short pause, whatever happens meanwhile.
    auto showAppLovin = [this] {
        scope_->after(400, [this] {
            vungle.selectProvider();
            appLovin.showIncent();
        });
    };
    if (slot == 1 && appLovin.isLoadedIncent()) {
        showAppLovin();
    } else if (slot == 2 && vungle.vungleIsLoaded()) {
        vungle.selectProvider();
        vungle.showRewarded();
    } else if (appLovin.isLoadedIncent()) {
        showAppLovin();
    } else {
        vungle.showRewarded();
    }
}

}  // namespace game
