#pragma once
// The online boards over HTTP and JSON (the game network server's /v1 paths), for the desktop
// and the browser alike: it speaks through the Http interface, keeps its account and outbox
// through the Files interface (a refused write is said and tried again), and waits with the engine's timers, so it never holds a frame.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/OnlineBoards.h"
#include "platform/RetriedWrites.h"
#include "platform/Services.h"

namespace platform {

class BoardsClient final : public OnlineBoards {
public:
    // base: the server's address ("http://127.0.0.1:8787"), without a trailing slash.
    BoardsClient(engine::Engine& e, Http& http, Files& files, std::string base);
    ~BoardsClient() override;

    Consent consent() const override { return consent_; }
    void decline() override;
    std::string playerName() const override { return name_; }
    bool signedIn() const override { return !token_.empty(); }
    void signIn(const std::string& name, std::function<void(const NetResult&)> done) override;
    void deleteAccount(std::function<void(const NetResult&)> done) override;
    void sendRun(const std::string& replayText) override;
    std::size_t outboxSize() const override;
    void sendUnlocks(const std::vector<std::string>& ids) override;
    void loadBoard(const std::string& mode, const std::string& period,
                   std::function<void(const BoardView&)> done) override;
    void loadReplay(const std::string& run, std::function<void(const NetResult&, const std::string&)> done) override;
    void loadShares(std::function<void(const std::map<std::string, double>&)> done) override;
    const std::map<std::string, double>& shares() const override { return shares_; }

    const std::string& base() const { return base_; }
    // The wait before the next try of the outbox, in ms (0: none planned).
    std::int64_t nextWait() const { return plannedWait_; }
    // The outbox waits for a server that did not answer (nothing on its way now).
    bool waitingToRetry() const { return retry_ != 0 && !sending_; }
    // Lines for the log (one a dropped run); stderr when unset.
    std::function<void(const std::string&)> log;
    // After each sign-in (the network sends the unlocks the player holds).
    std::function<void()> onSignedIn;
    // "YYYY-MM-DD HH:MM" now, in UTC, for the boards kept for offline use.
    std::function<std::string()> clock;

    static constexpr const char* kAccountFile = "online-account.json";
    static constexpr std::int64_t kFirstWaitMs = 2000, kLongestWaitMs = 5 * 60 * 1000;
    static constexpr long kAnswerWithinMs = 10000;   // slower than this is no answer

private:
    void load();
    bool saveAccount();
    void pumpOutbox();
    void retryLater(std::int64_t ms);
    void request(const std::string& method, const std::string& path, std::string body, bool auth,
                 std::function<void(const HttpAnswer&)> done, std::int64_t maxBytes = 64 * 1024);
    void say(const std::string& line) const;

    engine::Engine& engine_;
    engine::Scope scope_;
    Http& http_;
    Files& files_;
    // The account and the outbox's runs: a write the files refuse is said and tried again.
    RetriedWrites writes_;
    std::string base_;
    Consent consent_ = Consent::Unasked;
    std::string id_, token_, name_;
    std::map<std::string, double> shares_;
    bool sending_ = false;          // a run of the outbox is on its way
    std::int64_t backoff_ = 0;      // the last growing wait, ms
    std::int64_t plannedWait_ = 0;
    engine::TimerId retry_ = 0;
    std::uint64_t nextSeq_ = 1;
    // Answers that arrive after this client is gone find it expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The state a failed answer means for the player.
NetResult resultOf(const HttpAnswer& a);

}  // namespace platform
