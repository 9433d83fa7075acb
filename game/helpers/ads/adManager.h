#pragma once
// The rewarded video, as the game asks for it. Until the ad networks are wired in, no
// video is ever available, so the game offers no continue.
#include <functional>

namespace game {

class Game;

class AdManager {
public:
    virtual ~AdManager() = default;
    virtual void init(Game&) {}
    virtual bool rewardedAvaliable(Game&) { return false; }
    // Shows the video; its close arrives as the global event "reward_continue".
    virtual void showRewarded(Game&) {}
};

}  // namespace game
