#pragma once
// The AppLovin network's wrapper: keeps one rewarded video loaded and announces each
// video's close as "reward_continue".
#include <functional>

#include "platform/Ads.h"

namespace game {

class Game;

class AppLovinModule {
public:
    void init(Game& g);
    void loadIncent();
    bool isLoadedIncent() const;
    void showIncent();

    bool requestInFlight = false;
    std::function<void()> onShown;   // a video is on screen

private:
    void onReport(platform::KitReport r);
    Game* game_ = nullptr;
    platform::RewardedKit* kit_ = nullptr;
};

}  // namespace game
