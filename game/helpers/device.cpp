/*
 * Derives the logical content size and a device profile from the screen's pixels, the model name
 * and the system version.
 */
#include "game/helpers/device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Services.h"

namespace game {

ContentArea contentAreaFor(int pw, int ph) {
    // Portrait: the longer side is the height.
    double w = std::min(pw, ph), h = std::max(pw, ph);
    ContentArea c;
    // A screen without a size keeps the default 320 x 480 and avoids dividing by zero.
    if (w <= 0) return c;
    double r = h / w;
    // A small tolerance keeps 1.5 exactly from rounding up to 321 through float error.
    auto up = [](double v) { return std::ceil(v - 1e-9); };
    // 750 x 1334 gives r = 1.7787, so 320 x 570; 768 x 1024 gives r = 1.3333, so 360 x 480.
    c.width = r > 1.5 ? 320 : up(480 / r);
    c.height = r < 1.5 ? 480 : up(320 * r);
    return c;
}

Device Device::fromModel(const std::string& model, int pw, int ph, bool simulator) {
    Device d;
    d.isApple = model.rfind("iP", 0) == 0;
    d.isAndroid = !d.isApple;
    d.isKindleFire = d.isAndroid && (model == "Kindle Fire" || model == "WFJWI" || model.rfind("KF", 0) == 0);
    d.isGoogle = d.isAndroid && !d.isKindleFire;
    double w = std::min(pw, ph), h = std::max(pw, ph);
    // The margin keeps a ratio of exactly 1.6, such as 800 x 1280, from counting as tall.
    d.isTall = w > 0 && h / w > 1.6 + 1e-9;
    d.isSimulator = simulator;
    return d;
}

void Device::compute(const platform::SystemInfo& sys) {
    *this = fromModel(sys.model(), sys.pixelWidth(), sys.pixelHeight(), sys.isSimulator());
}

int majorVersion(const std::string& v) {
    std::string head = v.substr(0, v.find('.'));
    // Only the leading digits count; "10" -> 10, "" or "beta" -> 0.
    std::size_t n = 0;
    while (n < head.size() && n < 9 && std::isdigit(static_cast<unsigned char>(head[n]))) ++n;
    // At most nine digits were counted, so the number fits an int.
    return n ? std::atoi(head.substr(0, n).c_str()) : 0;
}

}  // namespace game
