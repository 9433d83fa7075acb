/*
 * Plays recorded runs in the gameplay scene and keeps the best run of each mode as a replay file.
 * play sets the game's data aside, marks the session as playing and changes the scene; finished
 * ends the session and puts the run back. While a session is set, allows tells the rest of the
 * game which effects must be held back. runRecorded writes the files that best reads.
 */
#include "game/helpers/replays.h"

#include "engine/Scenes.h"
#include "game/Game.h"
#include "platform/BoundedRead.h"

namespace game {

Replays::Replays() = default;
Replays::~Replays() = default;

bool Replays::allows(Effect e) const {
    if (!playing) return true;
    using From = ReplaySession::From;
    const From from = playing->from;
    switch (e) {
        case Effect::Save:
        case Effect::Unlock:
        case Effect::Send:
        case Effect::Analytics: return false;
        case Effect::Rumble: return from == From::Watch || from == From::File;
        case Effect::Sound: return from != From::Attract;
    }
    return false;
}

std::optional<Replay> Replays::best(Game& g, int mode) {
    if (!g.services.files) return std::nullopt;
    auto text = g.services.files->read(platform::Folder::Replays, bestReplayName(mode),
                                       platform::sizeCap(platform::FileKind::Replay));
    if (!text) return std::nullopt;
    std::string why;
    auto r = parseReplay(*text, why);
    // The mode inside the replay must match the one its file name stands for; a file under the
    // wrong name counts as no best run.
    if (!r || r->mode != mode) return std::nullopt;
    return r;
}

bool Replays::fits(Game& g, const Replay& r, std::string& why) const {
    // The cast drops any fraction, so boards are compared in whole units.
    const int W = static_cast<int>(g.engine.contentW()), H = static_cast<int>(g.engine.contentH());
    if (r.boardW == W && r.boardH == H && r.android == g.device.isAndroid && r.tall == g.device.isTall) return true;
    why = "this replay was played on a " + std::to_string(r.boardW) + "x" + std::to_string(r.boardH) + " board (" +
          r.model + ", " + std::to_string(r.pixelW) + "x" + std::to_string(r.pixelH) + ")";
    return false;
}

bool Replays::play(Game& g, Replay r, ReplaySession::From from, std::function<void(const ReplayOutcome&)> onDone,
                   std::string& why) {
    // Both refusals come before anything is changed, so a false result leaves the game's data and
    // scene as they were.
    if (playing) return why = "a replay is already playing", false;
    if (!fits(g, r, why)) return false;
    auto s = std::make_shared<ReplaySession>();
    s->replay = std::move(r);
    s->from = from;
    s->onDone = std::move(onDone);
    saved_ = g.myData;   // the run as it stands, whole
    // Set before the scene change, so whatever that change runs already meets the limits in
    // allows.
    playing = std::move(s);
    g.engine.scenes().gotoScene("gameplay", "crossFade", 300);
    return true;
}

void Replays::finished(Game& g) {
    if (!playing) return;
    playing.reset();
    // Only the Run part is put back; the rest of myData keeps what it holds now. A second call
    // returns above, as playing is already empty.
    if (saved_) static_cast<Run&>(g.myData) = std::move(*saved_);
    saved_.reset();
    justEnded = true;
}

void Replays::runRecorded(Game& g, const Replay& r) {
    if (!g.services.files) return;
    auto& files = *g.services.files;
    if (!saveRunsDir.empty()) {
        // The next number free in the folder, so runs of several sessions sit side by side.
        std::string path;
        do {
            path = saveRunsDir + "/run-" + std::to_string(++runsSaved) + kReplayExtension;
        } while (files.existsAt(path));
        if (!files.writeAtomicAt(path, replayText(r))) g.warn("could not write " + path);
    }
    // A run without points may still be written to saveRunsDir above, but it never becomes a best
    // run.
    if (r.score <= 0) return;
    const std::string name = bestReplayName(r.mode);
    // With no file yet, the score is not compared with the record: a run of 12 is saved even if
    // the record is 40.
    if (files.exists(platform::Folder::Replays, name)) {
        // The record holds the mode's best before this run (it takes this run's score after):
        // only a run above it replaces the best run's replay, and only then is the old one read.
        if (r.score <= g.myData.settings.best(r.mode)) return;
        auto text = files.read(platform::Folder::Replays, name, platform::sizeCap(platform::FileKind::Replay));
        std::string why;
        auto old = text ? parseReplay(*text, why) : std::nullopt;
        if (!old || old->mode != r.mode) {
            // Kept aside, never overwritten: it may be a newer game's, or worth a look.
            std::string aside;
            for (int k = 1; k < 1000; ++k) {
                aside = name + ".unread-" + std::to_string(k);
                if (!files.exists(platform::Folder::Replays, aside)) break;
            }
            // If the old file cannot be moved, the new run is given up, since writing it would
            // destroy the old one.
            if (!files.rename(platform::Folder::Replays, name, aside)) return;
        }
    }
    if (!files.writeAtomic(platform::Folder::Replays, name, replayText(r))) g.warn("could not save " + name);
}

bool Replays::saveBestTo(Game& g, int mode, platform::Folder folder, const std::string& name, std::string& why) {
    auto r = best(g, mode);
    if (!r) return why = "there is no best run of this mode to save", false;
    // The file service needs no test here: best returns nothing without it.
    if (!g.services.files->writeAtomic(folder, name, replayText(*r)))
        return why = "could not write " + g.services.files->path(folder, name), false;
    return true;
}

}  // namespace game
