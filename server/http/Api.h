#pragma once
// The routes of the game network's API (docs/API.md): each request becomes one response, from
// the store, the boards and the verifier. Knows nothing of sockets, so its logic stands
// without a server around it.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/boards/Boards.h"
#include "server/http/Metrics.h"
#include "server/http/RateLimiter.h"
#include "server/store/Store.h"
#include "server/verify/Verifier.h"

namespace server {

struct Request {
    std::string method, target;   // target: path and query as sent
    std::string authorization, remote;
    std::string body;
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int retryAfter = 0;
    // For the log and the metrics: the route's pattern and the player, when known.
    std::string route, player;
};

struct Limits {
    std::size_t headerBytes = 8 * 1024, jsonBytes = 4 * 1024, replayBytes = 1024 * 1024;
    double addressRate = 30, addressBurst = 120, tokenRate = 10, tokenBurst = 40;
    std::size_t verifyQueue = 256;
    int readSeconds = 10, idleSeconds = 30, connections = 1024;
    // The browser build's site folder, served beside the API (--site); empty: none.
    std::string siteDir;
    // The address of the proxy in front (nginx); only a request from it may name the player's
    // address (X-Real-IP). Empty: every peer is a player.
    std::string trustedProxy;
};

// The ids of the game's achievements, from the build configuration it ships with.
const std::vector<std::string>& achievementCatalogue();

class Api {
public:
    using Clock = std::function<std::int64_t()>;   // ms since the epoch
    Api(Store& store, Boards& boards, Verifier& verifier, Metrics& metrics, const Limits& limits, Clock clock);

    using Done = std::function<void(Response)>;
    // Answers at once, or later from a verifier's thread (a run).
    void handle(const Request& req, Done done);
    // The largest body a request may carry, known from its line alone.
    std::size_t bodyCap(const std::string& method, const std::string& target) const;

    // While draining, new requests are turned away and /readyz says so.
    void drain() { draining_ = true; }
    bool draining() const { return draining_; }

private:
    void submitRun(const Request& req, const Player& p, int mode, Done done);
    Response finishRun(const Player& p, const std::string& runId, const std::string& bytes, const Verdict& v);

    Store& store_;
    Boards& boards_;
    Verifier& verifier_;
    Metrics& metrics_;
    Limits limits_;
    Clock clock_;
    RateLimiter byAddress_, byToken_;
    std::atomic<bool> draining_{false};
    // The same replay sent again while it is being played waits for the first one's answer.
    std::mutex inFlightLock_;
    std::unordered_map<std::string, std::vector<Done>> inFlight_;
};

}  // namespace server
