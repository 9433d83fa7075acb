/*
 * Tries a file write at once and, when it is refused, keeps the content in memory until a later
 * try lands. Refused writes wait in pending_, with one entry at most for a file, and a single
 * engine timer at a time leads to retry(), which tries them all and plans the next round while
 * some remain. onLanded is called only for writes that had to wait.
 */
#include "platform/RetriedWrites.h"

#include "platform/Log.h"

namespace platform {

RetriedWrites::RetriedWrites(engine::Engine& e, Files& files, Say say)
    : engine_(e), files_(files), say_(std::move(say)) {}

RetriedWrites::~RetriedWrites() {
    // The files may already be gone here: what still waits is only named.
    for (const Pending& p : pending_) say("could not write " + p.name + " before the end; what it waited to hold is lost");
}

void RetriedWrites::say(const std::string& line) const {
    if (say_) say_(line);
    else logLine(line);
}

bool RetriedWrites::waiting(Folder f, const std::string& name) const {
    for (const Pending& p : pending_)
        if (p.folder == f && p.name == name) return true;
    return false;
}

std::size_t RetriedWrites::waitingIn(Folder f) const {
    std::size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const Pending& p : pending_) n += p.folder == f;
    return n;
}

// An empty name matches every file of the folder. A timer already planned still fires and finds
// less to do, or nothing.
void RetriedWrites::drop(Folder f, const std::string& name) {
    std::erase_if(pending_, [&](const Pending& p) { return p.folder == f && (name.empty() || p.name == name); });
}

bool RetriedWrites::attempt(const Pending& p) {
    switch (p.kind) {
        case Kind::Replace: return files_.writeAtomic(p.folder, p.name, p.content);
        case Kind::Private: return files_.writePrivate(p.folder, p.name, p.content);
        case Kind::Append: return files_.append(p.folder, p.name, p.content);
    }
    return false;
}

bool RetriedWrites::write(Folder f, const std::string& name, std::string content, Kind kind) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->folder != f || it->name != name) continue;
        // The file already waits: this write joins it and the whole is tried now.
        if (kind == Kind::Append && it->kind == Kind::Append) it->content += content;
        else {
            it->content = std::move(content);
            it->kind = kind;
        }
        // No new timer is needed: while an entry waits, a round is already planned.
        if (!attempt(*it)) return false;
        pending_.erase(it);
        say(files_.path(f, name) + " is written again");
        if (onLanded) onLanded(f, name);
        return true;
    }
    Pending p{f, name, std::move(content), kind};
    if (attempt(p)) return true;
    say("could not write " + files_.path(f, name) + "; it is kept in memory and tried again every " +
        std::to_string(kRetryMs / 1000) + " s");
    pending_.push_back(std::move(p));
    retryLater();
    return false;
}

void RetriedWrites::retryLater() {
    // One timer serves all entries, so several refusals in a row do not multiply the tries.
    if (planned_) return;
    planned_ = true;
    engine_.after(kRetryMs, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) retry();
    });
}

void RetriedWrites::retry() {
    // Cleared first, or retryLater() below would return without planning a round.
    planned_ = false;
    std::vector<Pending> landed;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (attempt(*it)) {
            landed.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    if (!pending_.empty()) retryLater();
    // Reported only after the loop, since onLanded may call write() or drop(), which change
    // pending_ and would spoil the iterator.
    for (const Pending& p : landed) {
        say(files_.path(p.folder, p.name) + " is written again");
        if (onLanded) onLanded(p.folder, p.name);
    }
}

}  // namespace platform
