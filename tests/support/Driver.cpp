/*
 * Builds the app runner over the fakes and passes a test's questions on to it. The constructor
 * only copies the options into the fake system; start() reads them back from there, so changes a
 * test makes in between count. A bad script or a failed start-up throws with its reason.
 */
#include "support/Driver.h"

#include <stdexcept>

#include "engine/Scenes.h"

namespace testsupport {

Driver::Driver(DriverOptions o) : opts_(std::move(o)) {
    fakes.system.modelName = opts_.model;
    fakes.system.width = opts_.pixelW;
    fakes.system.height = opts_.pixelH;
    fakes.system.localeCode = fakes.system.uiLang = opts_.locale;
}

void Driver::start() {
    app::Options ro;
    ro.headless = true;
    ro.seed = opts_.seed;
    ro.pixelW = fakes.system.width;
    ro.pixelH = fakes.system.height;
    ro.model = fakes.system.modelName;
    if (std::string why; !app::parseScript(opts_.script, ro.script, why)) throw std::runtime_error(why);
    table_ = fakes.table();
    runner_ = std::make_unique<app::Runner>(ro, &table_, opts_.canvas);
    if (!runner_->ok()) throw std::runtime_error(runner_->error());
    if (opts_.standInAds) runner_->addStandInAds();
    if (!runner_->startGame()) throw std::runtime_error(runner_->error());
}

// The first use starts the game, so tests need not call start().
app::Runner& Driver::runner() {
    if (!runner_) start();
    return *runner_;
}

std::string Driver::currentScene() { return engine().scenes().currentName(); }
std::string Driver::overlay() { return engine().scenes().overlayName(); }


}  // namespace testsupport
