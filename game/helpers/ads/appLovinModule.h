#pragma once
// The AppLovin network's wrapper: keeps one rewarded video loaded and announces each
// video's close as "reward_continue".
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

private:
    void onReport(platform::KitReport r);
    Game* game_ = nullptr;
    platform::RewardedKit* kit_ = nullptr;
};

}  // namespace game
