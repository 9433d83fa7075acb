#pragma once
// Where the store's review page of this game is, and opening it.
#include <string>

namespace platform {
class SystemInfo;
class NativeUI;
}  // namespace platform

namespace game {

struct Rateit {
    std::string iTunesURL, androidURL;
    // The game's web site: where a player on a platform without a store leaves a word.
    std::string webSite;
    std::string appStoreHost = "itunes.apple.com";
    // Needs the system version to pick the iOS address form.
    void setiTunesURL(const std::string& appId, const platform::SystemInfo* sys);
    void setAndroidURL(const std::string& package);
    // iOS opens the iOS address, Android the Android one, any other platform (a desktop, a
    // browser: no store) the web site, so its rate controls still answer.
    void openURL(const platform::SystemInfo* sys, platform::NativeUI* ui) const;
};

}  // namespace game
