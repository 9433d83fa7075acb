#pragma once
// Token buckets per key (a client address, a token's hash): `rate` a second, bursts of
// `burst`. Keys unseen for a minute are forgotten.
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimiter {
public:
    RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

    // 0 when the request may go; otherwise the whole seconds after which it may.
    int take(const std::string& key, std::int64_t nowMs) {
        std::lock_guard<std::mutex> l(lock_);
        if (nowMs - swept_ > 60000) sweep(nowMs);
        auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, nowMs});
        Bucket& b = it->second;
        if (!fresh) {
            b.tokens = std::min(burst_, b.tokens + static_cast<double>(nowMs - b.at) / 1000.0 * rate_);
            b.at = nowMs;
        }
        if (b.tokens >= 1) {
            b.tokens -= 1;
            return 0;
        }
        return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / rate_)));
    }

private:
    struct Bucket {
        double tokens;
        std::int64_t at;
    };
    void sweep(std::int64_t nowMs) {
        for (auto it = buckets_.begin(); it != buckets_.end();)
            it = nowMs - it->second.at > 60000 ? buckets_.erase(it) : std::next(it);
        swept_ = nowMs;
    }
    const double rate_, burst_;
    std::mutex lock_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::int64_t swept_ = 0;
};

}  // namespace server
