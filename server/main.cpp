// quillop-server: the game network's server. See docs/API.md and `quillop-server --help`.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "quillop_version.h"
#include "server/admin/Admin.h"
#include "server/http/HttpServer.h"
#include "server/store/OpenStore.h"

namespace {

// The defaults in brackets are typed by hand: a change to one in main() or in Limits has to be
// made here too.
const char* kHelp =
    "usage: quillop-server --data DIR [--listen HOST:PORT] [options]\n"
    "       quillop-server admin --data DIR COMMAND ...   (quillop-server admin --help)\n"
    "       quillop-server verify FILE...                  plays replays as the server would\n"
    "\n"
    "Serves the game network's API (docs/API.md) on a SQLite store in DIR.\n"
    "  --data DIR             the store's folder (made when missing)\n"
    "  --store URL            a PostgreSQL database instead (postgresql://...), which several\n"
    "                         processes may share; --data is then not needed\n"
    "  --trust-proxy ADDR     the proxy in front (nginx) at ADDR: its X-Real-IP is believed as\n"
    "                         the player's address (from no other peer); rates are per process\n"
    "  --listen HOST:PORT     where to listen (127.0.0.1:8787); port 0 takes a free one\n"
    "  --threads N            threads for connections (2)\n"
    "  --workers N            threads that play replays (one per core)\n"
    "  --verify-queue N       replays that may wait to be played (256); more are answered 503\n"
    "  --rate-address R,B     requests a second per client address, and bursts (30,120)\n"
    "  --rate-token R,B       requests a second per token, and bursts (10,40)\n"
    "  --max-connections N    open connections (1024)\n"
    "  --read-timeout S       seconds a request may take to arrive (10)\n"
    "  --idle-timeout S       seconds a kept-alive connection may idle (30)\n"
    "  --follow-ms MS         how often the boards take up changes others made in the store (1000)\n"
    "  --site DIR             also serve the browser build's site folder (./web.sh's build-web/site),\n"
    "                         so that the page and the boards have one address\n"
    "Logs one JSON line a request on standard output. SIGTERM or SIGINT: stops accepting,\n"
    "answers what is in flight, closes the store and exits 0.\n";

// Wall-clock time, which can jump when the system clock is set; durations in this file use
// steady_clock instead.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Digits only, so no sign, space or fraction gets through, and at most nine of them, so stol
// cannot overflow. out is also written when the number is outside lo to hi, so a caller must not
// use it after false.
bool whole(const std::string& s, long lo, long hi, long& out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stol(s);
    return out >= lo && out <= hi;
}

// "30,120" gives a = 30 and b = 120. Both parts must be whole numbers from 1, so "0.5,10" fails,
// and so does "1,2,3", whose second part is "2,3". a and b change only when both parts pass.
bool pair(const std::string& s, double& a, double& b) {
    const auto comma = s.find(',');
    long x = 0, y = 0;
    if (comma == std::string::npos || !whole(s.substr(0, comma), 1, 1000000, x) || !whole(s.substr(comma + 1), 1, 1000000, y))
        return false;
    a = static_cast<double>(x);
    b = static_cast<double>(y);
    return true;
}

// `verify [--workers N --repeat R] FILE...`: each file played as the server would; with
// --repeat, every file R times on a pool of N workers, and the replays played a second.
int verifyFiles(const std::vector<std::string>& args) {
    // The least value --repeat takes is 1, so 0 means it was not given and picks the plain mode at
    // the end, where workers is not used.
    long workers = 0, repeat = 0;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--workers" || args[i] == "--repeat") && i + 1 < args.size()) {
            if (!whole(args[i + 1], 1, 100000, args[i] == "--workers" ? workers : repeat))
                return std::fprintf(stderr, "quillop-server: %s %s is out of range\n", args[i].c_str(), args[i + 1].c_str()), 2;
            ++i;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.empty()) return std::fputs("usage: quillop-server verify [--workers N --repeat R] FILE...\n", stderr), 2;
    // Every file is read before any is played: an unreadable one stops the command early, and disk
    // time stays out of the measured rate.
    std::vector<std::string> bytes;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) return std::fprintf(stderr, "quillop-server: cannot read %s\n", f.c_str()), 2;
        bytes.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    if (repeat > 0) {
        const auto start = std::chrono::steady_clock::now();
        // Atomic because callbacks may add to it from several workers at once. It is declared
        // outside the pool's block so that it outlives the pool.
        std::atomic<long> bad{0};
        {
            // The queue has room for the whole job, 300 places for 3 files repeated 100 times, so
            // that no replay is turned away for a full queue and counted as refused.
            server::Verifier pool(static_cast<int>(std::max(1L, workers)), static_cast<std::size_t>(repeat * files.size()));
            for (long r = 0; r < repeat; ++r)
                for (const auto& b : bytes) pool.submit(b, 0, [&](server::Verdict v) { bad += !v.ok; });
            // Waits for the queued replays, so that the time taken and the count of refusals below
            // cover all of them.
            pool.drain();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("workers=%ld replays=%ld seconds=%.3f per_second=%.1f refused=%ld\n", std::max(1L, workers),
                    repeat * static_cast<long>(files.size()), s, static_cast<double>(repeat * static_cast<long>(files.size())) / s,
                    bad.load());
        // Exit status 4 means some replay was refused, 2 that the command line or a file could not
        // be used.
        return bad ? 4 : 0;
    }
    int bad = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        server::Verdict v = server::verifyReplay(bytes[i]);
        if (v.ok)
            std::printf("%s: mode=%d score=%lld wave=%d gates=%d verified\n", files[i].c_str(), v.mode,
                        static_cast<long long>(v.score), v.wave, v.gates);
        else
            std::printf("%s: refused %s: %s\n", files[i].c_str(), v.reason.c_str(), v.message.c_str()), ++bad;
    }
    return bad ? 4 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The subcommands get the arguments after their own word and never reach the server's options
    // below.
    if (!args.empty() && args[0] == "admin") return server::adminMain({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "verify") return verifyFiles({args.begin() + 1, args.end()});

    std::string data, storeUrl, listen = "127.0.0.1:8787";
    // hardware_concurrency() may return 0 when it cannot tell, hence the floor of one worker.
    long threads = 2, workers = std::max(1u, std::thread::hardware_concurrency()), followMs = 1000, n = 0;
    server::Limits limits;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") return std::fputs(kHelp, stdout), 0;
        if (a == "--version") return std::printf("quillop-server %s\n", QUILLOP_VERSION), 0;
        // Past --help and --version each option takes a value, so the check stands here once for
        // all of them and ++i below cannot run off the end.
        if (i + 1 >= args.size()) return std::fprintf(stderr, "quillop-server: %s needs a value (see --help)\n", a.c_str()), 2;
        const std::string& v = args[++i];
        // n is scratch space for the limits that are not long. A limit may be assigned from a
        // value that failed its check, but ok then ends the process before limits is used.
        bool ok = true;
        if (a == "--data") data = v;
        else if (a == "--store") storeUrl = v;
        else if (a == "--trust-proxy") {
            boost::system::error_code bad;
            // Stored as Boost prints it, not as typed, so that spellings of one address come out
            // the same: "0:0:0:0:0:0:0:1" becomes "::1".
            limits.trustedProxy = boost::asio::ip::make_address(v, bad).to_string();
            ok = !bad;
        }
        else if (a == "--listen") listen = v;
        else if (a == "--threads") ok = whole(v, 1, 256, threads);
        else if (a == "--workers") ok = whole(v, 1, 1024, workers);
        else if (a == "--verify-queue") ok = whole(v, 1, 1000000, n), limits.verifyQueue = static_cast<std::size_t>(n);
        else if (a == "--rate-address") ok = pair(v, limits.addressRate, limits.addressBurst);
        else if (a == "--rate-token") ok = pair(v, limits.tokenRate, limits.tokenBurst);
        else if (a == "--max-connections") ok = whole(v, 1, 1000000, n), limits.connections = static_cast<int>(n);
        else if (a == "--read-timeout") ok = whole(v, 1, 3600, n), limits.readSeconds = static_cast<int>(n);
        else if (a == "--idle-timeout") ok = whole(v, 1, 3600, n), limits.idleSeconds = static_cast<int>(n);
        else if (a == "--follow-ms") ok = whole(v, 10, 3600000, followMs);
        else if (a == "--site") ok = !v.empty(), limits.siteDir = v;
        else return std::fprintf(stderr, "quillop-server: unknown option %s (see --help)\n", a.c_str()), 2;
        if (!ok) return std::fprintf(stderr, "quillop-server: %s %s is out of range (see --help)\n", a.c_str(), v.c_str()), 2;
    }
    if (data.empty() && storeUrl.empty())
        return std::fputs("quillop-server: --data DIR (or --store URL) is needed (see --help)\n", stderr), 2;
    // openStore() makes the same test, but by throwing, which would exit with 1; caught here it is
    // a usage error with status 2.
    if (!storeUrl.empty() && !server::isPostgresAddress(storeUrl))
        return std::fputs("quillop-server: --store takes a postgresql:// address (see --help)\n", stderr), 2;
    // The last colon splits host from port, so "::1:8787" means address ::1, port 8787.
    // make_address only parses and looks nothing up, so "localhost:8787" is refused.
    const auto colon = listen.rfind(':');
    long port = 0;
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(colon == std::string::npos ? "" : listen.substr(0, colon), ec);
    if (colon == std::string::npos || ec || !whole(listen.substr(colon + 1), 0, 65535, port))
        return std::fprintf(stderr, "quillop-server: --listen %s is not HOST:PORT\n", listen.c_str()), 2;

    server::RequestLog log;
    // Takes the object by value, so adding the time leaves the caller's untouched.
    auto note = [&](nlohmann::json j) {
        j["time"] = nowMs();
        log.line(j.dump());
    };
    try {
        // A small pool: a connection for each thread that may reach the store at once.
        const int connections = storeUrl.empty() ? 4 : static_cast<int>(std::min<long>(32, threads + workers));
        // Declaration order matters from here on: locals are destroyed in reverse, so the store
        // and boards outlive the verifier, API and HTTP server that are built on them.
        server::OpenedStore opened = server::openStore(storeUrl, data, connections);
        server::Store& store = *opened.store;
        server::Boards& boards = *opened.boards;
        const auto loadStart = std::chrono::steady_clock::now();
        // Loaded before the server listens, so that the first request already finds the boards
        // filled.
        boards.load(store, nowMs());
        server::Metrics metrics;
        server::Verifier verifier(static_cast<int>(workers), limits.verifyQueue);
        // These hold the verifier by reference, so the metrics page must not be written once the
        // verifier is gone.
        metrics.queueWaiting = [&] { return static_cast<std::int64_t>(verifier.waiting()); };
        metrics.queuePlaying = [&] { return static_cast<std::int64_t>(verifier.playing()); };
        server::Api api(store, boards, verifier, metrics, limits, nowMs);

        boost::asio::io_context ioc(static_cast<int>(threads));
        server::HttpServer http(ioc, api, metrics, limits, log);
        http.listen({address, static_cast<unsigned short>(port)});
        // Asked back from the server because port 0 lets the system choose; the log line then
        // names the real port.
        const auto at = http.local();
        note({{"msg", "listening"},
              {"address", at.address().to_string() + ":" + std::to_string(at.port())},
              {"version", QUILLOP_VERSION},
              {"workers", workers},
              {"boardsLoadedMs", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count()}});

        // What other processes and the operator change in the store reaches the boards.
        boost::asio::steady_timer follow(ioc);
        // Each round arms the timer for the next only after follow() has returned, so rounds never
        // overlap and a slow one just delays the next. The function refers to itself by reference
        // and so has to stay in scope until the io_context has stopped running.
        std::function<void()> followLater = [&] {
            follow.expires_after(std::chrono::milliseconds(followMs));
            follow.async_wait([&](boost::system::error_code e) {
                // A cancelled wait arrives with an error, and returning without a new wait ends
                // the chain.
                if (e) return;
                try {
                    boards.follow(store, nowMs());
                } catch (const server::StoreError& err) {
                    // A StoreError costs one round: it is logged, and the next round tries again.
                    note({{"msg", "cannot follow the store"}, {"error", err.what()}});
                }
                followLater();
            });
        };
        followLater();

        // SIGTERM: no new connections or requests; what is in flight is answered, then out.
        boost::asio::signal_set signals(ioc, SIGTERM, SIGINT);
        boost::asio::steady_timer drainTimer(ioc);
        // Looks every 10 ms until no request is in flight and no replay is waiting or playing. All
        // three are needed, since a queue can be empty while its last replay is still being
        // played.
        std::function<void()> awaitDrained = [&] {
            if (http.inFlight() == 0 && verifier.waiting() == 0 && verifier.playing() == 0) {
                follow.cancel();
                // Makes run() return on every thread, even with waits still pending such as idle
                // connections.
                ioc.stop();
                return;
            }
            drainTimer.expires_after(std::chrono::milliseconds(10));
            drainTimer.async_wait([&](boost::system::error_code e) {
                if (!e) awaitDrained();
            });
        };
        // Waits once, so a second signal during the drain has no handler and changes nothing; the
        // signal set still keeps it from killing the process.
        signals.async_wait([&](boost::system::error_code e, int sig) {
            if (e) return;
            note({{"msg", "draining"}, {"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}, {"inFlight", http.inFlight()}});
            // Both calls come before awaitDrained(), whose first look may find nothing in flight
            // and stop the loop at once.
            api.drain();
            http.stopAccepting();
            awaitDrained();
        });

        std::vector<std::thread> pool;
        // Starts at 1 because the main thread runs the loop as well: --threads 2 adds one thread.
        for (long i = 1; i < threads; ++i) pool.emplace_back([&] { ioc.run(); });
        ioc.run();
        // After the joins no handler is running, so the verifier can be drained while the objects
        // its callbacks may use still exist.
        for (auto& t : pool) t.join();
        verifier.drain();
        note({{"msg", "stopped"}});
    } catch (const server::StoreError& e) {
        // Status 1 is for failures while opening or running, apart from 2 for a wrong command
        // line.
        std::fprintf(stderr, "quillop-server: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillop-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
