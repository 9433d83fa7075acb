#pragma once
// Writes that a refusal must not lose, as the record's own save: one the files refuse is said
// at once (one line), kept in memory and tried again every kRetryMs until it lands, and its
// landing is said too. A newer content for a file that waits replaces the older; text appended
// to a file that waits goes behind what was refused, in order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/Services.h"

namespace platform {

class RetriedWrites {
public:
    using Say = std::function<void(const std::string&)>;
    enum class Kind { Replace, Private, Append };

    // say: where the lines go (nothing: standard error, as the game's own).
    RetriedWrites(engine::Engine& e, Files& files, Say say = nullptr);
    ~RetriedWrites();

    // True when it landed now; false when it was refused and waits for the next try.
    bool write(Folder f, const std::string& name, std::string content, Kind kind = Kind::Replace);
    bool append(Folder f, const std::string& name, const std::string& text) {
        return write(f, name, text, Kind::Append);
    }
    bool waiting() const { return !pending_.empty(); }
    bool waiting(Folder f, const std::string& name) const;
    std::size_t waitingIn(Folder f) const;
    // What waits in a folder (or for one file of it) is no longer wanted: it is let go.
    void drop(Folder f, const std::string& name = "");
    // Called after a write that waited has landed (the outbox sends what is now on disk).
    std::function<void(Folder, const std::string&)> onLanded;

    static constexpr std::int64_t kRetryMs = 5000;

private:
    struct Pending {
        Folder folder;
        std::string name, content;
        Kind kind;
    };
    bool attempt(const Pending& p);
    void retry();
    void say(const std::string& line) const;

    void retryLater();

    engine::Engine& engine_;
    Files& files_;
    Say say_;
    bool planned_ = false;
    std::vector<Pending> pending_;   // in the order first refused
    // No scope of the engine's: the owner may outlive the engine (or go first); a try that
    // comes after this object is gone finds it expired and does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform
