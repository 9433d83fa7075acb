/*
 * Judges a replay in stages, then runs that judgement on worker threads. verifyReplay parses the
 * bytes, compares the mode, looks for late taps and only then has the game play the run; the first
 * stage that fails gives the reason. Verifier's threads take jobs from one bounded queue, and a
 * single mutex guards the queue, the busy count and the stop flag. Both the play and the callback
 * run outside that mutex.
 */
#include "server/verify/Verifier.h"

#include <algorithm>
#include <cstdlib>

#include "game/replay.h"
#include "game/replayCheck.h"

namespace server {

const char* const kRefusalReasons[6] = {"format", "version", "device", "mode", "outcome", "taps"};

namespace {
Verdict refuse(const char* reason, std::string message) {
    Verdict v;
    v.reason = reason;
    v.message = std::move(message);
    return v;
}

// The last moment the recorded run itself accounts for: its last judged gate, continue,
// pause or quit.
std::int64_t lastRecorded(const game::Replay& r) {
    // A negative quit counts as 0. Only the last entry of each list is read, which relies on the
    // lists being in time order.
    std::int64_t last = std::max<std::int64_t>(r.quit, 0);
    // A judged time can carry a minus sign, so its size is what counts: -5200 stands for 5200 ms.
    if (!r.judged.empty()) last = std::max(last, std::abs(r.judged.back()));
    if (!r.continues.empty()) last = std::max(last, r.continues.back().at);
    if (!r.pauses.empty()) last = std::max({last, r.pauses.back().at, r.pauses.back().resumed.at});
    return last;
}

const char* modeName(int m) { return m == 2 ? "reverse" : m == 3 ? "hardcore" : "normal"; }
}  // namespace

Verdict verifyReplay(std::string_view bytes, int mode) {
    std::string why;
    auto r = game::parseReplay(bytes, why);
    if (!r) {
        // The game says which rules or layout a file needs when it is not one it plays.
        const bool version = why.find("run rules") != std::string::npos || why.find("\"rules\" is out of range") != std::string::npos ||
                             why.find("newer than") != std::string::npos;
        // The reason hangs on the wording of the parser's message; rewording it there would turn
        // "version" into "format".
        return refuse(version ? "version" : "format", "the replay " + why);
    }
    if (mode != 0 && r->mode != mode)
        return refuse("mode", std::string("the replay is of ") + modeName(r->mode) + " mode, not " + modeName(mode));
    if (!r->taps.empty() && r->taps.back() > lastRecorded(*r))
        return refuse("taps", "the replay has taps after its run ended (at " + std::to_string(r->taps.back()) +
                                  " ms, the run ended by " + std::to_string(lastRecorded(*r)) + " ms)");
    auto o = game::checkReplay(*r, why);
    if (!o)
        return refuse("device", "the replay's board (" + std::to_string(r->boardW) + "x" + std::to_string(r->boardH) +
                                    ") does not follow from its device (" + r->model + ", " + std::to_string(r->pixelW) +
                                    "x" + std::to_string(r->pixelH) + ")");
    // 0 means the play matched the record throughout; any other value is the gate where they part.
    if (o->differsAt != 0)
        return refuse("outcome", "played through, the replay comes to score " + std::to_string(o->score) + ", wave " +
                                     std::to_string(o->wave) + ", " + std::to_string(o->gates) +
                                     " gates, and parts from its record at gate " + std::to_string(o->differsAt));
    Verdict v;
    v.ok = true;
    v.mode = o->mode;
    v.score = o->score;
    v.wave = o->wave;
    v.gates = o->gates;
    return v;
}

Verifier::Verifier(int workers, std::size_t queueCap) : cap_(queueCap) {
    // A count of 0 or less still gives one thread, as queued jobs would otherwise never be played.
    for (int i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { work(); });
}

Verifier::~Verifier() {
    {
        std::lock_guard<std::mutex> l(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

bool Verifier::submit(std::string bytes, int mode, Done done) {
    {
        std::lock_guard<std::mutex> l(lock_);
        // The cap counts waiting jobs only: with a cap of 8 and 2 busy workers, 10 can be in hand.
        // After a false, done is never called.
        if (queue_.size() >= cap_ || stop_) return false;
        queue_.push_back({std::move(bytes), mode, std::move(done)});
    }
    wake_.notify_one();
    return true;
}

std::size_t Verifier::waiting() const {
    std::lock_guard<std::mutex> l(lock_);
    return queue_.size();
}

std::size_t Verifier::playing() const {
    std::lock_guard<std::mutex> l(lock_);
    return busy_;
}

void Verifier::drain() {
    std::unique_lock<std::mutex> l(lock_);
    idle_.wait(l, [this] { return queue_.empty() && busy_ == 0; });
}

void Verifier::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> l(lock_);
            wake_.wait(l, [this] { return stop_ || !queue_.empty(); });
            // What was queued is played even when stopping: each one has a client waiting.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            // Raised under the same lock as the pop, so drain never sees an empty queue and no
            // busy worker while a job is in hand.
            ++busy_;
        }
        Verdict v = verifyReplay(job.bytes, job.mode);
        job.done(std::move(v));
        {
            std::lock_guard<std::mutex> l(lock_);
            // Lowered only after done has returned, so a callback that calls drain would wait for
            // itself.
            --busy_;
        }
        idle_.notify_all();
    }
}

}  // namespace server
