#pragma once
// Stand-ins for the two rewarded-video networks. Each "video" is a full-screen card
// drawn by the engine above every scene: the network's name, a bar that fills over five
// seconds of virtual time, then a close button (Escape closes it too, once it shows). The
// stand-ins report as the real networks do, in the same order and a moment after the call.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "platform/Ads.h"
#include "platform/Words.h"

namespace platform {

class VideoCard {
public:
    static constexpr std::int64_t kPlayMs = 5000;

    VideoCard(engine::Engine& e, std::string font);
    ~VideoCard();
    VideoCard(const VideoCard&) = delete;
    VideoCard& operator=(const VideoCard&) = delete;

    // onEnded: the bar is full and the close button shows; onClosed: the card has gone.
    void open(const std::string& network, std::function<void()> onEnded, std::function<void()> onClosed);
    bool shown() const { return layer_ != nullptr; }
    bool closable() const { return closable_; }
    // As if the player left the video at once, before its end (tests).
    void closeNow();
    const Words* words = &englishWords();

private:
    void close();
    engine::Engine& engine_;
    std::string font_;
    std::unique_ptr<engine::Scope> scope_;
    engine::Obj layer_;
    bool closable_ = false;
    std::function<void()> onClosed_;
};

// How long the stand-ins take, in virtual milliseconds.
struct StandInTiming {
    std::int64_t startMs = 300;    // from start to "ready"
    std::int64_t loadMs = 1500;    // from a request (or a close) to a loaded video
};

class StandInKit final : public RewardedKit {
public:
    StandInKit(engine::Engine& e, VideoCard& card, std::string name = "AppLovin");
    void start(const std::string& sdkKey, bool verboseLogging, KitListener listener) override;
    void requestRewarded() override;
    bool rewardedLoaded() const override { return loaded_; }
    void showRewarded() override;

    bool failLoads = false;    // every load reports LoadFailed
    bool failStarts = false;   // a show puts nothing on screen
    StandInTiming timing;
    int requests = 0;

private:
    void report(KitReport r);
    engine::Engine& engine_;
    VideoCard& card_;
    std::string name_;
    engine::Scope scope_;
    KitListener listener_;
    bool started_ = false;
    bool loaded_ = false;
};

class StandInAdService final : public AdService {
public:
    StandInAdService(engine::Engine& e, VideoCard& card);
    void setCurrentProvider(const std::string& provider) override { current_ = provider; }
    void init(const std::string& provider, const std::string& appId, AdServiceListener listener) override;
    bool isAdAvailable() const override;
    void show(const std::string& kind, const AdShowOptions& options) override;

    bool failLoads = false;    // the provider never caches an ad
    bool failStarts = false;   // a show reports a start with an error and puts nothing on screen
    StandInTiming timing;
    const std::string& currentProvider() const { return current_; }

private:
    void cacheLater(const std::string& provider);
    void report(AdServiceReport r, const std::string& provider, bool error = false);
    engine::Engine& engine_;
    VideoCard& card_;
    engine::Scope scope_;
    AdServiceListener listener_;
    std::string current_;
    std::map<std::string, bool> cached_;   // started providers and whether each has an ad
};

}  // namespace platform
