#include "platform/sdl/SdlSystem.h"

#include <SDL.h>
#include <sys/utsname.h>

#include <ctime>

namespace platform {

std::string localeTag(const std::string& language, const std::string& country) {
    // A phone names the language alone, except where the region changes the written
    // language: Brazilian Portuguese is plain "pt" and every other Portuguese "pt-PT";
    // Chinese is named by its script, traditional in Taiwan, Hong Kong and Macau.
    if (language == "pt") return country.empty() || country == "BR" ? "pt" : "pt-PT";
    if (language == "zh") return country == "TW" || country == "HK" || country == "MO" ? "zh-Hant" : "zh-Hans";
    return language;
}

SdlSystem::SdlSystem() {
    utsname u{};
    if (uname(&u) == 0) version = u.release;
    if (SDL_Locale* l = SDL_GetPreferredLocales()) {
        if (l[0].language) localeCode = localeTag(l[0].language, l[0].country ? l[0].country : "");
        SDL_free(l);
    }
    if (localeCode.empty()) localeCode = "en";
}

LocalTime SdlSystem::localTime() const {
    if (fixedTime) return fixed;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    lt.yearDay = tm.tm_yday + 1;
    return lt;
}

std::int64_t SdlSystem::epochSeconds() const {
    if (fixedTime) return fixedEpoch;
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace platform
