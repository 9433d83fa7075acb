// Board reads at a million players against the same reads at a thousand: the top ten, and the
// five above and below the player ranked in the middle. Scores are drawn as a run's are, small
// whole numbers with many ties.
//   build/server/quillop_server_boards [READS]
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "server/boards/Boards.h"

namespace {

struct Figures {
    double topNs, aroundNs;
};

Figures measure(int players, int reads) {
    server::Boards boards;
    std::mt19937 rng(7);
    const std::int64_t now = 1'798'500'000'000;
    std::vector<std::string> ids;
    for (int i = 0; i < players; ++i) {
        server::Run r;
        r.id = "r" + std::to_string(i);
        r.player = "p" + std::to_string(i);
        r.mode = 1;
        r.score = static_cast<std::int64_t>(rng() % 300);
        r.at = now - static_cast<std::int64_t>(rng() % 3600000);
        boards.add(r, now);
        ids.push_back(r.player);
    }
    // The player at the middle rank.
    std::string middle;
    for (const auto& id : ids) {
        auto v = boards.around(1, server::Period::All, id, 0, now);
        if (v.me && v.me->rank == players / 2) {
            middle = id;
            break;
        }
    }
    std::size_t sink = 0;
    auto time = [&](auto&& read) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < reads; ++i) sink += read().entries.size();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / reads;
    };
    Figures f;
    f.topNs = time([&] { return boards.top(1, server::Period::All, 10, "", now); });
    f.aroundNs = time([&] { return boards.around(1, server::Period::All, middle, 5, now); });
    if (sink == 0) std::puts("nothing read");
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int reads = argc > 1 ? std::atoi(argv[1]) : 200000;
    const Figures small = measure(1000, reads), large = measure(1000000, reads);
    std::printf("players=1000    top10=%.0f ns around(rank 500)=%.0f ns\n", small.topNs, small.aroundNs);
    std::printf("players=1000000 top10=%.0f ns around(rank 500000)=%.0f ns\n", large.topNs, large.aroundNs);
    std::printf("ratio top10=%.2f around=%.2f\n", large.topNs / small.topNs, large.aroundNs / small.aroundNs);
    return 0;
}
