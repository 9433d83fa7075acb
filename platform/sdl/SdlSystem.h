#pragma once
// The system information of an SDL build: the machine's kernel, SDL's preferred locale, the clock.
#include <cstdint>
#include <string>

#include "platform/Services.h"

namespace platform {

// The tag a phone would report for a desktop locale's language and country ("de", "DE" gives
// "de"; "pt", "BR" gives "pt" and "pt", "PT" "pt-PT"; "zh", "TW" gives "zh-Hant", "zh", "CN" "zh-Hans").
std::string localeTag(const std::string& language, const std::string& country);

class SdlSystem : public SystemInfo {
public:
    std::string modelName = "Linux Desktop";
    std::string platform = "Linux";
    std::string version;   // read from the kernel when empty
    int width = 405, height = 720;
    std::string localeCode;   // from the environment's locale when empty
    std::string uiLang;
    // Fixed time for reproducible runs; otherwise the real clock.
    bool fixedTime = false;
    LocalTime fixed;
    std::int64_t fixedEpoch = 0;

    SdlSystem();
    std::string model() const override { return modelName; }
    std::string platformName() const override { return platform; }
    std::string platformVersion() const override { return version; }
    bool isSimulator() const override { return false; }
    int pixelWidth() const override { return width; }
    int pixelHeight() const override { return height; }
    std::string locale() const override { return localeCode; }
    std::string uiLanguage() const override { return uiLang.empty() ? localeCode : uiLang; }
    LocalTime localTime() const override;
    std::int64_t epochSeconds() const override;
};

}  // namespace platform
