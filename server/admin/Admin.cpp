/*
 * Runs one operator command against a store and turns the outcome into an exit code: 0 for done, 1
 * when the store fails or has nothing to remove, 2 for a wrong command line. adminMain splits the
 * arguments into the two store options and the remaining words, opens the store, and lets the
 * first word choose the command. It changes the store alone; a running server's boards learn of
 * removals by following the store's changes.
 */
#include "server/admin/Admin.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "server/boards/Boards.h"
#include "server/store/OpenStore.h"

namespace server {

namespace {
const char* kUsage =
    "usage: quillop-server admin --data DIR COMMAND\n"
    "       quillop-server admin --store postgresql://... COMMAND\n"
    "  remove-player ID      removes a player with their runs, replays and achievements\n"
    "  remove-run ID         removes one run and its replay; the boards take the player's next best\n"
    "  rising [HOURS [N]]    the N runs (20) of the last HOURS (24) that rose most above their\n"
    "                        player's best before them, for a look\n"
    "  backup FILE           a consistent copy of the store while the server runs\n";

// Reads a plain decimal number and checks it against [lo, hi]. At most six digits get through, so
// std::stoi cannot overflow; signs, spaces and an empty word are refused. When the range check
// fails, out is already overwritten, so it must not be used after false.
bool count(const std::string& s, int lo, int hi, int& out) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return out >= lo && out <= hi;
}
}  // namespace

int adminMain(const std::vector<std::string>& args) {
    std::string data, storeUrl;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option needs a following word as its value; as the last word it drops into rest like
        // a command word.
        if (args[i] == "--data" && i + 1 < args.size()) data = args[++i];
        else if (args[i] == "--store" && i + 1 < args.size()) storeUrl = args[++i];
        else if (args[i] == "--help" || args[i] == "-h") return std::fputs(kUsage, stdout), 0;
        else rest.push_back(args[i]);
    }
    if ((data.empty() && storeUrl.empty()) || rest.empty()) return std::fputs(kUsage, stderr), 2;
    const std::string& cmd = rest[0];
    try {
        // store refers into opened, which has to live as long as the command runs.
        OpenedStore opened = openStore(storeUrl, data, 1);
        Store& store = *opened.store;
        if (cmd == "remove-player" && rest.size() == 2) {
            if (!store.removePlayer(rest[1])) return std::fprintf(stderr, "quillop-server: no player %s\n", rest[1].c_str()), 1;
            std::printf("removed player %s\n", rest[1].c_str());
            return 0;
        }
        if (cmd == "remove-run" && rest.size() == 2) {
            if (!store.removeRun(rest[1])) return std::fprintf(stderr, "quillop-server: no run %s\n", rest[1].c_str()), 1;
            std::printf("removed run %s\n", rest[1].c_str());
            return 0;
        }
        if (cmd == "rising" && rest.size() <= 3) {
            int hours = 24, n = 20;
            // Words left out keep the defaults. Hours go up to 24 * 366 = 8784, a leap year.
            if ((rest.size() > 1 && !count(rest[1], 1, 24 * 366, hours)) || (rest.size() > 2 && !count(rest[2], 1, 10000, n)))
                return std::fputs(kUsage, stderr), 2;
            const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
            const char* modes[] = {"normal", "reverse", "hardcore"};
            std::printf("%-8s %-8s %8s %8s  %-20s %-32s %s\n", "rise", "mode", "score", "before", "when", "run", "player");
            // The cast comes before the product: from 597 hours on, hours * 3600000 would pass the
            // range of a 32-bit int.
            for (const auto& r : store.risingRuns(now - std::int64_t(hours) * 3600000, n)) {
                auto p = store.player(r.run.player);
                // The rise is the score less the previous best, so 120 after 80 prints 40. Modes
                // count from 1, the array from 0. A player that is not found prints as a question
                // mark.
                std::printf("%-8lld %-8s %8lld %8lld  %-20s %-32s %s (%s)\n",
                            static_cast<long long>(r.run.score - r.previousBest), modes[r.run.mode - 1],
                            static_cast<long long>(r.run.score), static_cast<long long>(r.previousBest),
                            isoTime(r.run.at).c_str(), r.run.id.c_str(), r.run.player.c_str(), p ? p->name.c_str() : "?");
            }
            return 0;
        }
        if (cmd == "backup" && rest.size() == 2) {
            std::string why;
            if (!store.backup(rest[1], why)) return std::fprintf(stderr, "quillop-server: backup failed: %s\n", why.c_str()), 1;
            std::printf("backed up to %s\n", rest[1].c_str());
            return 0;
        }
    } catch (const StoreError& e) {
        std::fprintf(stderr, "quillop-server: %s\n", e.what());
        return 1;
    }
    // Reached by an unknown command or by a known one with the wrong number of words, since the
    // branches above test both.
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace server
