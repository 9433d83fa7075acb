#pragma once
// The Vungle network's wrapper, through the platform's generic ad service. Vungle keeps
// its own cache; the game only asks, shows and announces each close as "reward_continue".
#include <functional>

#include "platform/Ads.h"

namespace game {

class Game;

class VungleModule {
public:
    static constexpr const char* kProvider = "vungle";

    void init(Game& g);
    bool vungleIsLoaded() const;
    void showRewarded();
    // Every query and show of the generic service acts on its current provider.
    void selectProvider();

    bool started = false;
    std::function<void()> onShown;   // a video is on screen

private:
    void onReport(const platform::AdServiceEvent& e);
    Game* game_ = nullptr;
    platform::AdService* service_ = nullptr;
};

}  // namespace game
