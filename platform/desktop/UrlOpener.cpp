#include "platform/desktop/UrlOpener.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Openers still running (a browser the opener waits for): reaped once they end.
std::vector<pid_t>& running() {
    static std::vector<pid_t> pids;
    return pids;
}

void reapFinished() {
    auto& pids = running();
    std::erase_if(pids, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
}

// Starts argv[0] (searched on PATH) with nothing on its input and error output and, unless
// given a pipe, nothing on its output either; in a session of its own, so a Ctrl+C meant for
// the game does not end the browser it started. 0 when it could not start.
pid_t spawnQuiet(const std::vector<std::string>& argv, int outFd) {
    if (argv.empty() || argv[0].empty()) return 0;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
#ifdef POSIX_SPAWN_SETSID
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
#endif
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return pid;
}

// Waits up to `ms` for the child; its exit status, or -1 while it still runs.
int waitFor(pid_t pid, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (r < 0) return 128;
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool isWeb(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

std::string percentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::string schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string s = url.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return {};
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        c = static_cast<char>(std::tolower(u));
    }
    return s;
}

std::string firstLineOf(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = spawnQuiet(argv, fds[1]);
    close(fds[1]);
    std::string out;
    if (pid > 0) {
        // A tool that hangs is given two seconds, then stopped.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        char buf[512];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                kill(pid, SIGKILL);
                break;
            }
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
            if (out.size() > 4096) break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    close(fds[0]);
    out = out.substr(0, out.find('\n'));
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    return out;
}

bool UrlOpener::canOpen(const std::string& url) const {
    const std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    if (isWeb(scheme)) {
        const char* browser = std::getenv("BROWSER");
        if (browser && *browser) return true;
    }
    std::string type = "x-scheme-handler/" + scheme;
    if (scheme == "file") {
        std::string path = percentDecoded(url.substr(5));
        if (path.rfind("//", 0) == 0) path = path.substr(path.find('/', 2));
        type = firstLineOf({query, "query", "filetype", path});
        if (type.empty()) return false;
    }
    return !firstLineOf({query, "query", "default", type}).empty();
}

bool UrlOpener::open(const std::string& url) const {
    reapFinished();
    // A link is never taken for one of the opener's options.
    if (schemeOf(url).empty() || !canOpen(url)) return false;
    const pid_t pid = spawnQuiet({opener, url}, -1);
    if (pid <= 0) return false;
    // An opener that fails says so at once; one still running is showing the link.
    const int status = waitFor(pid, 250);
    if (status < 0) running().push_back(pid);
    return status <= 0;
}

}  // namespace platform
