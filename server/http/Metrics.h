#pragma once
// The figures /metrics shows, in Prometheus's text format.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace server {

class Metrics {
public:
    // One answered request: its route pattern ("GET /v1/boards"), status and time taken.
    void request(const std::string& route, int status, double seconds);
    void refused(const std::string& reason);
    void verified();
    void accepted(bool fresh);

    std::atomic<std::int64_t> connections{0}, connectionsRefused{0}, rateLimited{0}, queueFull{0};
    // Read at each scrape: the verify queue and workers.
    std::function<std::int64_t()> queueWaiting, queuePlaying;

    std::string text() const;

private:
    static constexpr std::array<double, 12> kBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                     0.05,   0.1,   0.25,   0.5,   1,    2.5};
    struct Histogram {
        std::array<std::int64_t, kBuckets.size()> le{};
        std::int64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex lock_;
    std::map<std::pair<std::string, int>, std::int64_t> requests_;
    std::map<std::string, Histogram> latency_;
    std::map<std::string, std::int64_t> refusals_;
    std::int64_t verified_ = 0, fresh_ = 0, repeated_ = 0;
};

}  // namespace server
