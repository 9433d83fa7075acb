#pragma once
// Runs the game's own executable as a player or a script would, for what only a whole
// process shows: signals, exit codes, the lines on standard error.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace apptest {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TempDir {
    fs::path dir;
    TempDir() {
        char tmpl[] = "/tmp/quillop-app-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

class Game {
public:
    // exe: the game; standard output and error go to files in `logs`; the environment is
    // this process's, without the variables named in `drop`.
    Game(const std::string& exe, std::vector<std::string> args, const fs::path& logs,
         const std::vector<std::string>& drop = {})
        : logs_(logs) {
        std::vector<std::string> all{exe};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (logs / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, (logs / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            const std::string var(*e);
            const bool dropped = std::any_of(drop.begin(), drop.end(),
                                             [&](const std::string& d) { return var.rfind(d + "=", 0) == 0; });
            if (!dropped) env.push_back(*e);
        }
        env.push_back(nullptr);
        if (posix_spawnp(&pid_, exe.c_str(), &fa, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Game() {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            int st;
            ::waitpid(pid_, &st, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    void signal(int sig) const { ::kill(pid_, sig); }
    // Waits for the end, at most `limit`; false when the game is still running then.
    bool wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done_) {
            int st = 0;
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                done_ = true;
                status_ = st;
                break;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool exited() const { return done_ && WIFEXITED(status_); }
    int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    bool killedBy(int sig) const { return done_ && WIFSIGNALED(status_) && WTERMSIG(status_) == sig; }
    std::string out() const { return slurp(logs_ / "stdout"); }
    std::string err() const { return slurp(logs_ / "stderr"); }

private:
    fs::path logs_;
    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = 0;
};

// Polls `ready` until it holds or `limit` has passed.
inline bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The game's executable beside a copy of its assets (links to the real files), in which
// one file is replaced.
class AssetCopy {
public:
    explicit AssetCopy(const fs::path& dir) : dir_(dir) {
        const fs::path exe = QUILLOP_EXE;
        std::error_code ec;
        fs::create_hard_link(exe, dir / "quillop", ec);
        if (ec) fs::copy_file(exe, dir / "quillop");
        const fs::path real = exe.parent_path() / "assets";
        for (auto it = fs::recursive_directory_iterator(real); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path to = dir / "assets" / fs::relative(it->path(), real);
            if (it->is_directory()) fs::create_directories(to);
            else fs::create_symlink(it->path(), to);
        }
    }
    std::string exe() const { return (dir_ / "quillop").string(); }
    fs::path path(const std::string& rel) const { return dir_ / "assets" / rel; }
    fs::path real(const std::string& rel) const { return fs::path(QUILLOP_EXE).parent_path() / "assets" / rel; }
    // Takes the file out of the copy, to be replaced.
    fs::path replace(const std::string& rel) const {
        fs::remove(path(rel));
        return path(rel);
    }

private:
    fs::path dir_;
};

}  // namespace apptest
