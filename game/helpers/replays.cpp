#include "game/helpers/replays.h"

#include <filesystem>

#include "engine/Scenes.h"
#include "game/Game.h"
#include "platform/BoundedRead.h"
#include "platform/desktop/DesktopFiles.h"

namespace game {

// The run state of the game that playing a replay on the board overwrites, kept aside
// while it plays and put back after.
struct RunFields {
    std::int64_t score;
    bool hasTriggeredBest, titleBestSeq, allowTap, gateTimerStarted, hasOffered, offerContinue;
    std::vector<std::string> achievesMade;
    std::optional<bool> resetStats;
    double blockStartY, blockEndY, blockSpeed, tailEndY, gateStartY;
    std::vector<ColorPair> colorSetArray, tuteColors;
    int numColors, gateColorCount, triggerCount;
    ColorPair colors, referencePair;
    std::vector<engine::Color> tempColors;
    double gateSpeed;
    std::int64_t gateInterval;
    int waveCount, waveCounter, gateCounter, changeInterval, changeColorsInterval, cycleCount, oneSeqMin, oneSeqMax,
        startColor;
    std::mt19937 boardRng;

    explicit RunFields(const Game& g) {
        const MyData& d = g.myData;
        score = d.score;
        hasTriggeredBest = d.hasTriggeredBest;
        titleBestSeq = d.titleBestSeq;
        allowTap = d.allowTap;
        gateTimerStarted = d.gateTimerStarted;
        hasOffered = d.hasOffered;
        offerContinue = d.offerContinue;
        achievesMade = d.achievesMade;
        resetStats = d.resetStats;
        blockStartY = d.blockStartY;
        blockEndY = d.blockEndY;
        blockSpeed = d.blockSpeed;
        tailEndY = d.tailEndY;
        gateStartY = d.gateStartY;
        colorSetArray = d.colorSetArray;
        tuteColors = d.tuteColors;
        numColors = d.numColors;
        gateColorCount = d.gateColorCount;
        triggerCount = d.triggerCount;
        colors = d.colors;
        referencePair = d.referencePair;
        tempColors = d.tempColors;
        gateSpeed = d.gateSpeed;
        gateInterval = d.gateInterval;
        waveCount = d.waveCount;
        waveCounter = d.waveCounter;
        gateCounter = d.gateCounter;
        changeInterval = d.changeInterval;
        changeColorsInterval = d.changeColorsInterval;
        cycleCount = d.cycleCount;
        oneSeqMin = d.oneSeqMin;
        oneSeqMax = d.oneSeqMax;
        startColor = d.startColor;
        boardRng = g.boardRng;
    }
    void restore(Game& g) const {
        MyData& d = g.myData;
        d.score = score;
        d.hasTriggeredBest = hasTriggeredBest;
        d.titleBestSeq = titleBestSeq;
        d.allowTap = allowTap;
        d.gateTimerStarted = gateTimerStarted;
        d.hasOffered = hasOffered;
        d.offerContinue = offerContinue;
        d.achievesMade = achievesMade;
        d.resetStats = resetStats;
        d.blockStartY = blockStartY;
        d.blockEndY = blockEndY;
        d.blockSpeed = blockSpeed;
        d.tailEndY = tailEndY;
        d.gateStartY = gateStartY;
        d.colorSetArray = colorSetArray;
        d.tuteColors = tuteColors;
        d.numColors = numColors;
        d.gateColorCount = gateColorCount;
        d.triggerCount = triggerCount;
        d.colors = colors;
        d.referencePair = referencePair;
        d.tempColors = tempColors;
        d.gateSpeed = gateSpeed;
        d.gateInterval = gateInterval;
        d.waveCount = waveCount;
        d.waveCounter = waveCounter;
        d.gateCounter = gateCounter;
        d.changeInterval = changeInterval;
        d.changeColorsInterval = changeColorsInterval;
        d.cycleCount = cycleCount;
        d.oneSeqMin = oneSeqMin;
        d.oneSeqMax = oneSeqMax;
        d.startColor = startColor;
        g.boardRng = boardRng;
    }
};

Replays::Replays() = default;
Replays::~Replays() = default;

std::optional<Replay> Replays::best(Game& g, int mode) {
    if (!g.services.files) return std::nullopt;
    auto text = g.services.files->read(platform::Folder::Replays, bestReplayName(mode),
                                       platform::sizeCap(platform::FileKind::Replay));
    if (!text) return std::nullopt;
    std::string why;
    auto r = parseReplay(*text, why);
    if (!r || r->mode != mode) return std::nullopt;
    return r;
}

bool Replays::fits(Game& g, const Replay& r, std::string& why) const {
    const int W = static_cast<int>(g.engine.contentW()), H = static_cast<int>(g.engine.contentH());
    if (r.boardW == W && r.boardH == H && r.android == g.device.isAndroid && r.tall == g.device.isTall) return true;
    why = "this replay was played on a " + std::to_string(r.boardW) + "x" + std::to_string(r.boardH) + " board (" +
          r.model + ", " + std::to_string(r.pixelW) + "x" + std::to_string(r.pixelH) +
          "); open it with: quillop --device \"" + r.model + ":" + std::to_string(r.pixelW) + "x" +
          std::to_string(r.pixelH) + "\" FILE";
    return false;
}

bool Replays::play(Game& g, Replay r, ReplaySession::From from, std::function<void(const ReplayOutcome&)> onDone,
                   std::string& why) {
    if (playing) return why = "a replay is already playing", false;
    if (!fits(g, r, why)) return false;
    auto s = std::make_shared<ReplaySession>();
    s->replay = std::move(r);
    s->from = from;
    s->onDone = std::move(onDone);
    saved_ = std::make_unique<RunFields>(g);
    playing = std::move(s);
    g.engine.scenes().gotoScene("gameplay", "crossFade", 300);
    return true;
}

void Replays::finished(Game& g) {
    if (!playing) return;
    playing.reset();
    if (saved_) saved_->restore(g);
    saved_.reset();
    justEnded = true;
}

void Replays::runRecorded(Game& g, const Replay& r) {
    if (!saveRunsDir.empty()) {
        // The next number free in the folder, so runs of several sessions sit side by side.
        std::string path;
        do {
            path = saveRunsDir + "/run-" + std::to_string(++runsSaved) + kReplayExtension;
        } while (std::filesystem::exists(path));
        if (!platform::writeFileAtomic(path, replayText(r))) g.warn("could not write " + path);
    }
    if (!g.services.files || r.score <= 0) return;
    auto& files = *g.services.files;
    const std::string name = bestReplayName(r.mode);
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
            if (!files.rename(platform::Folder::Replays, name, aside)) return;
        }
    }
    if (!files.writeAtomic(platform::Folder::Replays, name, replayText(r))) g.warn("could not save " + name);
}

bool Replays::saveBestTo(Game& g, int mode, const std::string& path, std::string& why) {
    auto r = best(g, mode);
    if (!r) return why = "there is no best run of this mode to save", false;
    if (!platform::writeFileAtomic(path, replayText(*r))) return why = "could not write " + path, false;
    return true;
}

}  // namespace game
