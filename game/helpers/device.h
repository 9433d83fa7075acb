#pragma once
// The content area and the device profile.
#include <string>

namespace game {

struct ContentArea {
    double width = 320, height = 480;
};

// W is 320 on phone shapes and H follows the screen's shape (or the other way round for
// shapes wider than 2:3), so the whole screen is used without distortion.
ContentArea contentAreaFor(int pixelWidth, int pixelHeight);

}  // namespace game
