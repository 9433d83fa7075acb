// Board reads on the PostgreSQL store at a thousand and at a million players: the top 10, and
// the entries around the player halfway down (rank 500,000 of a million), each read many times.
// Each size gets a schema of its own in the cluster at --url, filled in one go by SQL; ties are
// many (a million players share a few thousand scores), as on a real board.
//   pg_boards --url postgresql://... [--reads N]
// Prints the median and p99 of each read at each size, and last ratio=R: the million's median
// over the thousand's, the worse of the two reads.
//   pg_boards --url postgresql://... --writes SECONDS [--threads T]
// Instead: verified runs stored as fast as T threads (16) can, over two stores on the database (two
// processes), each in its own transaction with its boards: commits a second one primary takes.
#include "server/store/PgPool.h"
#include "server/store/PgStore.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using server::pg::Connection;
using server::pg::Param;
using server::pg::Statement;

const Statement kFillPlayers{"fill_players",
                             "INSERT INTO players(id, name, token_hash, created) "
                             "SELECT md5('p' || i), 'player ' || i, sha256(('t' || i)::bytea), 0 FROM generate_series(1, $1) i"};
// Scores lean low as real ones do; a run's time spreads over one day, so equal scores keep an order.
const Statement kFillRuns{"fill_runs",
                          "INSERT INTO runs(id, player, mode, score, wave, gates, at, answer) "
                          "SELECT md5('r' || i), md5('p' || i), 1, floor(power(random(), 2) * 3000)::bigint, 1, 0, "
                          "$2::bigint + (random() * 86399999)::bigint, '{}' FROM generate_series(1, $1) i"};
const Statement kFillBests{"fill_bests",
                           "INSERT INTO bests(mode, period, start, player, run, score, at) "
                           "SELECT 1, 2, -1, player, id, score, at FROM runs"};
const Statement kFillCounts{"fill_counts",
                            "INSERT INTO score_counts(mode, period, start, score, n) "
                            "SELECT 1, 2, -1, score, count(*) FROM bests GROUP BY score"};
const Statement kPlayerId{"player_id", "SELECT md5('p' || $1::bigint)"};
const Statement kAtRank{"at_rank",
                        "SELECT player FROM bests WHERE mode = 1 AND period = 2 AND start = -1 "
                        "ORDER BY score DESC, at, run OFFSET $1 LIMIT 1"};

std::string playerId(server::PgStore& s, long n) {
    thread_local std::vector<std::string> cache(100001);
    if (cache[static_cast<std::size_t>(n)].empty()) {
        auto l = s.pool().acquire();
        cache[static_cast<std::size_t>(n)] = l->run(kPlayerId, {Param::integer(n)}).text(0, 0);
    }
    return cache[static_cast<std::size_t>(n)];
}

struct Figures {
    double median, p99;
};

template <typename Fn>
Figures timeIt(int reads, Fn&& fn) {
    std::vector<double> us;
    for (int i = 0; i < reads; ++i) {
        const auto t0 = Clock::now();
        fn();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

std::string withSchema(const std::string& url, const std::string& schema) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

int writes(const std::string& url, int seconds, int threads, std::int64_t now) {
    const std::string schema = "bench_writes";
    try {
        Connection admin(url);
        admin.exec(("DROP SCHEMA IF EXISTS " + schema + " CASCADE").c_str());
        admin.exec(("CREATE SCHEMA " + schema).c_str());
        server::PgStore a(withSchema(url, schema), threads), b(withSchema(url, schema), threads);
        {
            auto l = a.pool().acquire();
            l->run(kFillPlayers, {Param::integer(100000)});
        }
        // A replay of the size a demo run makes (a few KiB).
        const std::string replay(6 * 1024, 'r');
        std::atomic<long> done{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> ts;
        for (int t = 0; t < threads; ++t)
            ts.emplace_back([&, t] {
                server::PgStore& s = t % 2 ? b : a;
                for (long k = 0; !stop; ++k) {
                    const long i = k * threads + t;
                    server::Run r;
                    char id[40];
                    std::snprintf(id, sizeof id, "%032lx", i + 1);
                    r.id = id;
                    r.mode = 1 + static_cast<int>(i % 3);
                    r.score = (i * 7919) % 400;
                    r.at = now - (i % 1000);
                    r.player = playerId(s, 1 + i % 100000);
                    s.addRun(r, replay, "{}");
                    ++done;
                }
            });
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
        for (auto& t : ts) t.join();
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("threads=%d runs_stored=%ld seconds=%.1f runs_per_second=%.0f\n", threads, done.load(), secs,
                    static_cast<double>(done.load()) / secs);
        admin.exec(("DROP SCHEMA " + schema + " CASCADE").c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pg_boards: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url;
    int reads = 2000, writeSeconds = 0, threads = 16;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--url") && i + 1 < argc) url = argv[++i];
        else if (!std::strcmp(argv[i], "--reads") && i + 1 < argc) reads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--writes") && i + 1 < argc) writeSeconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) threads = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: pg_boards --url postgresql://... [--reads N]\n");
            return 2;
        }
    }
    if (url.empty()) {
        std::fprintf(stderr, "pg_boards: --url is needed (server/scale/pg.sh start DIR prints one)\n");
        return 2;
    }
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    if (writeSeconds > 0) return writes(url, writeSeconds, threads, now);
    const std::int64_t sizes[] = {1000, 1000000};
    Figures top[2], around[2];
    for (int s = 0; s < 2; ++s) {
        const std::string schema = "bench_boards_" + std::to_string(sizes[s]);
        try {
            Connection admin(url);
            admin.exec(("DROP SCHEMA IF EXISTS " + schema + " CASCADE").c_str());
            admin.exec(("CREATE SCHEMA " + schema).c_str());
            server::PgStore store(withSchema(url, schema), 4);
            std::string middle;
            {
                auto l = store.pool().acquire();
                const auto t0 = Clock::now();
                l->run(kFillPlayers, {Param::integer(sizes[s])});
                l->run(kFillRuns, {Param::integer(sizes[s]), Param::integer(now - now % 86400000)});
                l->run(kFillBests);
                l->run(kFillCounts);
                l->exec("ANALYZE players; ANALYZE runs; ANALYZE bests; ANALYZE score_counts");
                std::fprintf(stderr, "pg_boards: %lld players filled in %.1f s\n", static_cast<long long>(sizes[s]),
                             std::chrono::duration<double>(Clock::now() - t0).count());
                middle = l->run(kAtRank, {Param::integer(sizes[s] / 2 - 1)}).text(0, 0);
            }
            top[s] = timeIt(reads, [&] { store.top(1, server::Period::All, 10, "", now); });
            around[s] = timeIt(reads, [&] {
                auto v = store.around(1, server::Period::All, middle, 5, now);
                if (!v.me || v.me->rank != sizes[s] / 2) {
                    std::fprintf(stderr, "pg_boards: the middle player ranks %lld, not %lld\n",
                                 static_cast<long long>(v.me ? v.me->rank : -1), static_cast<long long>(sizes[s] / 2));
                    std::exit(1);
                }
            });
            std::printf("players=%lld top10_median_us=%.0f top10_p99_us=%.0f around_median_us=%.0f around_p99_us=%.0f\n",
                        static_cast<long long>(sizes[s]), top[s].median, top[s].p99, around[s].median, around[s].p99);
            admin.exec(("DROP SCHEMA " + schema + " CASCADE").c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pg_boards: %s\n", e.what());
            return 1;
        }
    }
    const double ratio = std::max(top[1].median / top[0].median, around[1].median / around[0].median);
    std::printf("ratio=%.2f\n", ratio);
    return 0;
}
