#pragma once
// The rewarded video, as the game asks for it: start the networks, ask whether a video is
// ready, show one. A five-slot pool decides which network serves each show.
#include <memory>

#include "engine/Engine.h"
#include "game/helpers/ads/appLovinModule.h"
#include "game/helpers/ads/vungleModule.h"

namespace game {

class Game;

class AdManager {
public:
    virtual ~AdManager() = default;
    virtual void init(Game& g);
    virtual bool rewardedAvaliable(Game& g);
    // Shows the video; its close arrives as the global event "reward_continue".
    virtual void showRewarded(Game& g);

    AppLovinModule appLovin;
    VungleModule vungle;
    int cursor = 0;   // the pool slot of the latest show, 1..5 (0 before the first)
    // A show that has put no video up this long after the call has failed: "reward_failed".
    static constexpr std::int64_t kShowWaitMs = 5000;

private:
    std::unique_ptr<engine::Scope> scope_;   // lives as long as the manager
    std::uint64_t shows_ = 0, shown_ = 0;    // the latest show, and the latest one that came up
};

}  // namespace game
