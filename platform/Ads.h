#pragma once
// The two kinds of rewarded-video network the game reaches: a network's own software kit,
// and a generic ad service that fronts several providers and acts on the current one.
// Reports arrive on the game thread, one at a time, some time after the call that caused them.
#include <functional>
#include <string>

namespace platform {

// ---------------------------------------------------------------- a network's own kit

enum class KitReport {
    Started,         // the kit is ready to load videos
    LoadFinished,    // a rewarded video is loaded
    LoadFailed,
    Displayed,       // the video is on screen
    PlaybackBegan,
    PlaybackEnded,   // the video played to its end; its screen is still up
    Hidden,          // the video's screen has closed
    Clicked,
};
using KitListener = std::function<void(KitReport)>;

class RewardedKit {
public:
    virtual ~RewardedKit() = default;
    virtual void start(const std::string& sdkKey, bool verboseLogging, KitListener listener) = 0;
    virtual void requestRewarded() = 0;
    virtual bool rewardedLoaded() const = 0;
    // Shows the loaded video; without one nothing is shown and nothing is reported.
    virtual void showRewarded() = 0;
};

// ---------------------------------------------------------------- a generic ad service

enum class AdServiceReport {
    VideoStarted,   // with `error` set when the video could not start
    Cached,         // the provider has an ad ready
    Viewed,         // the player has seen the video (after it closed)
    Ended,          // the video's screen has closed
};
struct AdServiceEvent {
    AdServiceReport report = AdServiceReport::Cached;
    std::string provider;
    bool error = false;
};
using AdServiceListener = std::function<void(const AdServiceEvent&)>;

struct AdShowOptions {
    bool animated = true;
    bool autoRotation = true;
};

class AdService {
public:
    virtual ~AdService() = default;
    // The provider that the queries and shows below act on.
    virtual void setCurrentProvider(const std::string& provider) = 0;
    virtual void init(const std::string& provider, const std::string& appId, AdServiceListener listener) = 0;
    virtual bool isAdAvailable() const = 0;
    // kind: "incentivized" for a rewarded video.
    virtual void show(const std::string& kind, const AdShowOptions& options) = 0;
};

}  // namespace platform
