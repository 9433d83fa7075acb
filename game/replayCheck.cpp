#include "game/replayCheck.h"

#include "engine/Engine.h"
#include "game/Game.h"
#include "platform/Services.h"

namespace game {

namespace {
// The device the run was played on, as far as the board depends on it.
class RecordedDevice : public platform::SystemInfo {
public:
    explicit RecordedDevice(const Replay& r) : r_(r) {}
    std::string model() const override { return r_.model; }
    std::string platformName() const override { return r_.android ? "Android" : "iPhone OS"; }
    std::string platformVersion() const override { return "10.0"; }
    bool isSimulator() const override { return false; }
    int pixelWidth() const override { return r_.pixelW; }
    int pixelHeight() const override { return r_.pixelH; }
    std::string locale() const override { return "en"; }
    std::string uiLanguage() const override { return "en"; }
    platform::LocalTime localTime() const override { return {}; }
    std::int64_t epochSeconds() const override { return 0; }

private:
    const Replay& r_;
};
}  // namespace

std::optional<ReplayOutcome> checkReplay(const Replay& r, std::string& why) {
    RecordedDevice device(r);
    platform::Services services;
    services.system = &device;
    const ContentArea area = contentAreaFor(r.pixelW, r.pixelH);
    engine::Engine engine(area.width, area.height);
    std::optional<ReplayOutcome> outcome;
    {
        Game g(engine, services, 0u);
        g.startForReplays();
        if (!g.replays.play(g, r, ReplaySession::From::Check, [&](const ReplayOutcome& o) { outcome = o; }, why))
            return std::nullopt;
        // A replay always ends: at its death, its quit, or a minute after its last event.
        while (!outcome) engine.step();
    }
    return outcome;
}

}  // namespace game
