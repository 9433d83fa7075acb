#include "game/helpers/device.h"

#include <algorithm>
#include <cmath>

namespace game {

ContentArea contentAreaFor(int pw, int ph) {
    // Portrait: the longer side is the height.
    double w = std::min(pw, ph), h = std::max(pw, ph);
    ContentArea c;
    if (w <= 0) return c;
    double r = h / w;
    // A small tolerance keeps 1.5 exactly from rounding up to 321 through float error.
    auto up = [](double v) { return std::ceil(v - 1e-9); };
    c.width = r > 1.5 ? 320 : up(480 / r);
    c.height = r < 1.5 ? 480 : up(320 * r);
    return c;
}

}  // namespace game
