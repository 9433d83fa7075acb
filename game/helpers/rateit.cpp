/*
 * Builds the store addresses for the game's review page and opens the one that suits the platform;
 * the setters must run before openURL.
 */
#include "game/helpers/rateit.h"

#include <cctype>

#include "platform/Services.h"

namespace game {

void Rateit::setiTunesURL(const std::string& appId, const platform::SystemInfo* sys) {
    // Cleared first, so a version that cannot be read leaves no address and openURL does nothing
    // on iOS.
    iTunesURL.clear();
    std::string v = sys ? sys->platformVersion() : std::string();
    std::string head = v.substr(0, v.find('.'));
    // Six digits at most keep the stoi below within an int.
    if (head.empty() || head.size() > 6) return;
    for (char c : head)
        if (!std::isdigit(static_cast<unsigned char>(c))) return;
    int major = std::stoi(head);
    const std::string path = "/WebObjects/MZStore.woa/wa/viewContentsUserReviews";
    // Version "6.1" gets the itms-apps form, "7.0" and later the http form.
    if (major >= 7)
        iTunesURL = "http://" + appStoreHost + path + "?id=" + appId +
                    "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
    else
        iTunesURL = "itms-apps://" + appStoreHost + path + "?type=Purple+Software&id=" + appId;
}

void Rateit::setAndroidURL(const std::string& package) { androidURL = "market://details?id=" + package; }

void Rateit::openURL(const platform::SystemInfo* sys, platform::NativeUI* ui) const {
    if (!sys || !ui) return;
    const std::string name = sys->platformName();
    if (name == "iPhone OS") {
        if (!iTunesURL.empty()) ui->openURL(iTunesURL);
    } else if (name == "Android") {
        ui->openURL(androidURL);
    } else if (!webSite.empty()) {
        ui->openURL(webSite);
    }
}

}  // namespace game
