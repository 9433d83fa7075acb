#pragma once
// Where the store's review page of this game is.
#include <string>

namespace game {

struct Rateit {
    std::string iTunesURL, androidURL;
    void setiTunesURL(const std::string& appId) { iTunesURL = "https://apps.apple.com/app/id" + appId + "?action=write-review"; }
    void setAndroidURL(const std::string& package) {
        androidURL = "https://play.google.com/store/apps/details?id=" + package;
    }
};

}  // namespace game
