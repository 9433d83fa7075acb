#pragma once
#include <deque>

#include "platform/Http.h"

namespace platform {

// HTTP for runs that must not reach the network (headless runs): every request fails as
// a missing connection would, reported from the next pump like a real reply.
class OfflineHttp : public Http {
public:
    void get(const std::string&, const std::string&, HttpCallback done, const HttpOptions& = {}) override {
        queue_.push_back(std::move(done));
    }
    void post(const std::string&, HttpCallback done, const HttpOptions& = {}) override { queue_.push_back(std::move(done)); }
    void send(const HttpRequest&, HttpAnswerCallback done, const HttpOptions& = {}) override {
        queue_.push_back([done = std::move(done)](const HttpResult& r) {
            if (done) done(HttpAnswer{r, {}, -1});
        });
    }
    void pump() override {
        std::deque<HttpCallback> ready;
        ready.swap(queue_);
        for (auto& cb : ready)
            if (cb) cb(HttpResult{false, 0, "offline"});
    }
    int pending() const override { return static_cast<int>(queue_.size()); }

private:
    std::deque<HttpCallback> queue_;
};

}  // namespace platform
