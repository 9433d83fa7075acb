/*
 * Drives a rewarded-video kit through its reports: the start report triggers the first load, and a
 * close requests the next video and emits "reward_continue". init() must run before the other
 * calls have an effect, since without a kit they do nothing.
 */
#include "game/helpers/ads/appLovinModule.h"

#include "game/Game.h"

namespace game {

void AppLovinModule::init(Game& g) {
    // Set before the kit starts, because onReport() reads it without a check.
    game_ = &g;
    kit_ = g.services.appLovin;
    if (!kit_) return;
    kit_->start(g.myData.applovinId, false, [this](platform::KitReport r) { onReport(r); });
}

void AppLovinModule::loadIncent() {
    // The flag holds back a second request until LoadFinished or LoadFailed clears it.
    if (!kit_ || kit_->rewardedLoaded() || requestInFlight) return;
    requestInFlight = true;
    kit_->requestRewarded();
}

bool AppLovinModule::isLoadedIncent() const { return kit_ && kit_->rewardedLoaded(); }

void AppLovinModule::showIncent() {
    if (kit_) kit_->showRewarded();
}

void AppLovinModule::onReport(platform::KitReport r) {
    using platform::KitReport;
    MyData& d = game_->myData;
    switch (r) {
        case KitReport::Started: loadIncent(); break;
        // A failed load is not retried: the next request comes with the next close.
        case KitReport::LoadFinished:
        case KitReport::LoadFailed: requestInFlight = false; break;
        case KitReport::Displayed:
        case KitReport::PlaybackBegan:
            d.applovinEndTrigger = false;
            if (onShown) onShown();
            break;
        case KitReport::Hidden:
            // Some kits report the close twice; only the first one rewards.
            if (d.applovinEndTrigger) break;
            // Stays set until the next Displayed or PlaybackBegan report, which makes a repeated
            // Hidden break off above.
            d.applovinEndTrigger = true;
            kit_->requestRewarded();
            game_->engine.emit("reward_continue");
            break;
        case KitReport::PlaybackEnded:
        case KitReport::Clicked: break;
    }
}

}  // namespace game
