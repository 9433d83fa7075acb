// When the free continue is offered: how many counting runs to wait for the next offer,
// and whether a run's score makes an offer worth it.
#include <cmath>

#include "game/Game.h"

namespace game::mydata {

int chooseContinue(Game& g) {
    // The remote configuration picks the pattern by number; unknown numbers wait 1 to 3 runs.
    const double f = g.myData.continueFrequency;
    if (f == 3) return g.random(1, 2);
    if (f == 4) return g.random(2, 3);
    if (f == 5) return g.random(3, 4);
    if (f == 6) return 2;
    if (f == 7) return 3;
    return g.random(1, 3);
}

bool continueWorkout(Game& g) {
    const MyData& d = g.myData;
    const int mode = static_cast<int>(d.settings.mode);
    // Hardcore runs never get an offer, so they have no best to measure against.
    if (mode == 3) return false;
    const std::int64_t best = mode == 2 ? d.settings.revBestScore : d.settings.bestScore;
    const std::int64_t score = d.score;
    if (score < 10 || best < 10 || best <= score) return false;
    // A divisor of 0 or below from the remote configuration is unusable: no offer then.
    if (d.continueTrigger <= 0) return false;
    return static_cast<double>(score) >= std::floor(static_cast<double>(best) / d.continueTrigger);
}

}  // namespace game::mydata
