#pragma once
// Checks replays by playing them through the game's own run code, on a pool of worker
// threads with a bounded queue: a score is whatever that play comes to, never what the
// request says. The only part of the server that links the game.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace server {

struct Verdict {
    bool ok = false;
    // When refused: "format", "version", "device", "mode", "outcome" or "taps", and a sentence.
    std::string reason, message;
    // When verified: what the play came to.
    int mode = 1;
    std::int64_t score = 0;
    int wave = 1, gates = 0;
};

// Plays one replay file's bytes; `mode` 1..3 asks for that mode, 0 takes any. Touches no file.
Verdict verifyReplay(std::string_view bytes, int mode = 0);

// The reasons a replay can be refused, in the order /metrics lists them.
extern const char* const kRefusalReasons[6];

class Verifier {
public:
    Verifier(int workers, std::size_t queueCap);
    ~Verifier();   // finishes what was queued, then stops
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    using Done = std::function<void(Verdict)>;
    // False, and nothing queued, when the queue is full.
    bool submit(std::string bytes, int mode, Done done);
    std::size_t waiting() const;
    std::size_t playing() const;
    int workers() const { return static_cast<int>(threads_.size()); }
    // Waits until every queued replay is played and its answer given.
    void drain();

private:
    struct Job {
        std::string bytes;
        int mode;
        Done done;
    };
    void work();

    const std::size_t cap_;
    mutable std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    std::size_t busy_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace server
