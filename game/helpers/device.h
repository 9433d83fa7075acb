#pragma once
// The content area and the device profile.
#include <string>

namespace platform {
class SystemInfo;
}

namespace game {

struct ContentArea {
    double width = 320, height = 480;
};

// W is 320 on phone shapes and H follows the screen's shape (or the other way round for
// shapes wider than 2:3), so the whole screen is used without distortion.
ContentArea contentAreaFor(int pixelWidth, int pixelHeight);

struct Device {
    bool isApple = false, isAndroid = true, isKindleFire = false, isGoogle = true, isTall = false,
         isSimulator = false;
    void compute(const platform::SystemInfo& sys);
    static Device fromModel(const std::string& model, int pixelWidth, int pixelHeight, bool simulator);
};

// The operating system's major version: the characters before the first ".".
int majorVersion(const std::string& version);

}  // namespace game
