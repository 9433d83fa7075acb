/*
 * Plays rewarded videos through a generic ad service and turns its events into game events. A
 * start clears the end trigger, and the first end after it emits "reward_continue". Callers select
 * the provider before asking or showing, since the service works on its current one.
 */
#include "game/helpers/ads/vungleModule.h"

#include "game/Game.h"

namespace game {

void VungleModule::init(Game& g) {
    game_ = &g;
    service_ = g.services.ads;
    if (!service_) return;
    service_->init(kProvider, g.myData.vungleId, [this](const platform::AdServiceEvent& e) { onReport(e); });
    started = true;
}

void VungleModule::selectProvider() {
    if (service_) service_->setCurrentProvider(kProvider);
}

bool VungleModule::vungleIsLoaded() const {
    // On a simulator no video counts as available, whatever the service would answer.
    if (game_ && game_->myData.isSimulator) return false;
    return started && service_ && service_->isAdAvailable();
}

void VungleModule::showRewarded() {
    if (!started || !service_) return;
    service_->show("incentivized", platform::AdShowOptions{true, true});
}

void VungleModule::onReport(const platform::AdServiceEvent& e) {
    // The service reports with a provider name, so events of other networks are dropped here
    // before they touch the trigger.
    if (e.provider != kProvider) return;
    MyData& d = game_->myData;
    switch (e.report) {
        case platform::AdServiceReport::VideoStarted:
            d.vungleEndTrigger = false;
            // No close follows a start with an error: the run is told, so it does not wait for ever.
            if (e.error) game_->engine.emit("reward_failed");
            else if (onShown) onShown();
            break;
        case platform::AdServiceReport::Ended:
            // A second Ended without a new VideoStarted in between is ignored, so one video
            // rewards once.
            if (d.vungleEndTrigger) break;
            d.vungleEndTrigger = true;
            game_->engine.emit("reward_continue");
            break;
        case platform::AdServiceReport::Cached:
        case platform::AdServiceReport::Viewed: break;
    }
}

}  // namespace game
