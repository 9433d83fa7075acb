/*
 * Counts what the server answers and writes the counts out as one Prometheus page. Each recording
 * method takes lock_ just long enough to bump a map entry or a counter, and text() holds the same
 * lock for the whole page, so those figures agree with each other. The connection, rate and
 * full-queue counts are atomics that need no lock, and the queue gauges are fetched through
 * callbacks while the page is being written.
 */
#include "server/http/Metrics.h"

#include <cstdio>

#include "server/verify/Verifier.h"

namespace server {

void Metrics::request(const std::string& route, int status, double seconds) {
    std::lock_guard<std::mutex> l(lock_);
    // A new pair starts at 0 and is never removed, so route has to be a pattern: raw targets would
    // grow the map with each new path.
    ++requests_[{route, status}];
    Histogram& h = latency_[route];
    // Buckets are cumulative, as Prometheus expects: 0.003 s adds one to the 0.005 bucket and to
    // each larger one, nine in all. 3 s fits none of them and shows only in count, which text()
    // prints as +Inf.
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i]) ++h.le[i];
    ++h.count;
    h.sum += seconds;
}

void Metrics::refused(const std::string& reason) {
    std::lock_guard<std::mutex> l(lock_);
    ++refusals_[reason];
}

void Metrics::verified() {
    std::lock_guard<std::mutex> l(lock_);
    ++verified_;
}

void Metrics::accepted(bool fresh) {
    std::lock_guard<std::mutex> l(lock_);
    // The conditional yields the member itself, not a copy, so the increment lands in the chosen
    // counter.
    ++(fresh ? fresh_ : repeated_);
}

std::string Metrics::text() const {
    std::string out;
    char buf[512];
    // Formats pass through as plain pointers, so arguments must match them by hand, hence the
    // casts to long long for %lld.
    auto line = [&](const char* fmt, auto... a) {
        std::snprintf(buf, sizeof buf, fmt, a...);
        out += buf;
    };
    std::lock_guard<std::mutex> l(lock_);
    out += "# HELP quillop_requests_total Requests answered, by route and status.\n# TYPE quillop_requests_total counter\n";
    for (const auto& [k, n] : requests_)
        line("quillop_requests_total{route=\"%s\",status=\"%d\"} %lld\n", k.first.c_str(), k.second, static_cast<long long>(n));
    out += "# HELP quillop_request_seconds Time from a whole request to its answer.\n# TYPE quillop_request_seconds histogram\n";
    for (const auto& [route, h] : latency_) {
        for (std::size_t i = 0; i < kBuckets.size(); ++i)
            line("quillop_request_seconds_bucket{route=\"%s\",le=\"%g\"} %lld\n", route.c_str(), kBuckets[i],
                 static_cast<long long>(h.le[i]));
        line("quillop_request_seconds_bucket{route=\"%s\",le=\"+Inf\"} %lld\n", route.c_str(), static_cast<long long>(h.count));
        line("quillop_request_seconds_sum{route=\"%s\"} %.6f\n", route.c_str(), h.sum);
        line("quillop_request_seconds_count{route=\"%s\"} %lld\n", route.c_str(), static_cast<long long>(h.count));
    }
    out += "# HELP quillop_verify_queue Replays waiting to be played.\n# TYPE quillop_verify_queue gauge\n";
    // Called with lock_ held, so a callback must not use a method here that locks. An unset
    // callback counts as 0.
    line("quillop_verify_queue %lld\n", static_cast<long long>(queueWaiting ? queueWaiting() : 0));
    out += "# HELP quillop_verify_playing Replays being played now.\n# TYPE quillop_verify_playing gauge\n";
    line("quillop_verify_playing %lld\n", static_cast<long long>(queuePlaying ? queuePlaying() : 0));
    out += "# HELP quillop_verifications_total Replays played through that came to their record.\n# TYPE quillop_verifications_total counter\n";
    line("quillop_verifications_total %lld\n", static_cast<long long>(verified_));
    out += "# HELP quillop_verifications_refused_total Replays refused, by reason.\n# TYPE quillop_verifications_refused_total counter\n";
    // Walks the fixed list, not the map, so that a reason not yet met still shows as 0; a reason
    // outside the list would be counted but not shown.
    for (const char* r : kRefusalReasons) {
        auto it = refusals_.find(r);
        line("quillop_verifications_refused_total{reason=\"%s\"} %lld\n", r,
             static_cast<long long>(it == refusals_.end() ? 0 : it->second));
    }
    out += "# HELP quillop_runs_total Runs answered after the commit: new, or sent again.\n# TYPE quillop_runs_total counter\n";
    line("quillop_runs_total{kind=\"new\"} %lld\nquillop_runs_total{kind=\"again\"} %lld\n", static_cast<long long>(fresh_),
         static_cast<long long>(repeated_));
    out += "# HELP quillop_connections Open connections.\n# TYPE quillop_connections gauge\n";
    line("quillop_connections %lld\n", static_cast<long long>(connections.load()));
    out += "# HELP quillop_connections_refused_total Connections closed at once for the connection cap.\n# TYPE quillop_connections_refused_total counter\n";
    line("quillop_connections_refused_total %lld\n", static_cast<long long>(connectionsRefused.load()));
    out += "# HELP quillop_rate_limited_total Requests answered 429.\n# TYPE quillop_rate_limited_total counter\n";
    line("quillop_rate_limited_total %lld\n", static_cast<long long>(rateLimited.load()));
    out += "# HELP quillop_verify_queue_full_total Replays answered 503 for a full queue.\n# TYPE quillop_verify_queue_full_total counter\n";
    line("quillop_verify_queue_full_total %lld\n", static_cast<long long>(queueFull.load()));
    return out;
}

}  // namespace server
