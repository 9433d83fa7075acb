#pragma once
// The online boards' screens over the title: the question with the name field, and the
// leaderboard screen.
#include <memory>
#include <string>

#include "engine/Scenes.h"
#include "platform/OnlineBoards.h"

namespace game {

class Game;

// What the question calls on the scene that opened it, as it starts to close.
struct NetworkParent {
    virtual ~NetworkParent() = default;
    virtual void networkAnswered(bool yes) = 0;
};
// What the leaderboard screen calls on the scene that opened it, as it starts to close.
struct LeaderboardParent {
    virtual ~LeaderboardParent() = default;
    virtual void leaderboardClosed() = 0;
};

// The catalogue key of the one sentence a failed request shows (signIn: a name was sent).
std::string networkSentence(platform::NetState state, bool signIn);

std::unique_ptr<engine::Scene> makeNetworkPrompt(Game& g);   // "networkPrompt"
std::unique_ptr<engine::Scene> makeLeaderboard(Game& g);     // "leaderboard"

}  // namespace game
