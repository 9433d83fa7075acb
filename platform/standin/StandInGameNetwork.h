#pragma once
// A game network of our own, so a desktop or browser player has what a phone player has:
// unlocked achievements (with their time) and every board's scores, kept in one file;
// replies a little later, as a network would; the completion banner at the top of the
// screen; and the network's achievement and leaderboard screens, drawn by the engine.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "platform/RetriedWrites.h"
#include "platform/Services.h"
#include "platform/Words.h"

namespace platform {

class ModalPanel;

class StandInGameNetwork : public GameNetwork {
public:
    struct Score {
        std::int64_t value = 0;
        std::string date;         // "YYYY-MM-DD", local time
        std::int64_t epoch = 0;
    };
    using Entries = std::vector<std::pair<std::string, std::string>>;   // id, plain name

    // name: the file in the data root where unlocks and scores are kept ("gamenetwork.json"),
    // read and written through `files`. An unreadable file is kept aside under a new name and
    // the network starts empty. A write the files refuse is said, and what it held stays in
    // memory and is written again until it lands.
    StandInGameNetwork(engine::Engine& e, Files& files, std::string name, const SystemInfo* clock, std::string font);
    ~StandInGameNetwork() override;

    // What the network knows of the game, as a console lists it: achievements in their
    // order and the boards. Requests for anything else are refused.
    void define(Entries achievements, Entries boards);

    void init(const std::string& service, GameNetworkListener listener) override;
    void login(bool userInitiated, GameNetworkListener listener) override;
    void loadLocalPlayer(GameNetworkListener listener) override;
    void unlockAchievement(const std::string& id, double percentComplete, bool showsCompletionBanner,
                           GameNetworkListener listener) override;
    void setHighScore(const std::string& leaderboard, std::int64_t value, GameNetworkListener listener) override;
    void showLeaderboards(const std::string& leaderboard, std::function<void()> onClose) override;
    void showAchievements(std::function<void()> onClose) override;
    OnlineBoards* online() override { return online_; }
    // The online boards this network also reports to (unlocks, and the shares on its
    // achievements screen); nullptr: none.
    void setOnline(OnlineBoards* boards) { online_ = boards; }
    std::vector<std::string> unlockedIds() const;

    bool unlocked(const std::string& id) const { return unlocks_.count(id) > 0; }
    std::vector<Score> scores(const std::string& board) const;   // best first
    const std::string& damagedCopy() const { return damagedCopy_; }
    // The copy of a file that held members of the wrong type, as it was before they were dropped.
    const std::string& repairedCopy() const { return repairedCopy_; }
    // Unlocks or scores wait in memory for a write the files refused.
    bool unsaved() const { return writes_.waiting(); }
    bool screenShown() const;
    bool bannerShown() const { return banner_ != nullptr; }
    void closeScreen();

    std::int64_t replyDelay = 50;   // ms from a request to its reply
    const Words* words = &englishWords();   // of the screens and the banner
    static constexpr std::size_t kScoresKept = 100;   // per board, the best ones

private:
    struct Unlock {
        std::string time;   // "YYYY-MM-DD HH:MM:SS", local time
        std::int64_t epoch = 0;
    };
    void reply(GameNetworkListener l, GameNetworkEvent ev);
    void load();
    bool save();
    std::string keepAside(const std::string& why, bool move);
    std::string nameOf(const Entries& list, const std::string& id) const;
    void showBanner(const std::string& name);
    void nextBanner();
    void showAchievementPage(int page);
    std::string now(bool withTime) const;

    engine::Engine& engine_;
    engine::Scope scope_;
    Files& files_;
    std::string file_, font_;
    const SystemInfo* clock_;
    Entries achievements_, boards_;
    std::map<std::string, Unlock> unlocks_;
    std::map<std::string, std::vector<Score>> scores_;
    std::map<std::string, std::string> names_;   // as the file held them
    std::string damagedCopy_, repairedCopy_;
    RetriedWrites writes_;
    std::unique_ptr<ModalPanel> screen_;
    std::deque<std::string> banners_;
    engine::Obj banner_;
    int page_ = 0;   // of the achievements screen
    engine::Obj achRows_, achSummary_, achPageNo_, achPrev_, achNext_;
    OnlineBoards* online_ = nullptr;
};

}  // namespace platform
