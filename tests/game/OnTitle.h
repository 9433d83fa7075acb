#pragma once
// A fixture for the overlays the title opens: a started game resting on the title.
#include <algorithm>
#include <memory>

#include "GameTestUtil.h"
#include "engine/Scenes.h"

namespace gametest {

class OnTitle : public ::testing::Test {
protected:
    void boot(DriverOptions o = {}) {
        d = std::make_unique<Driver>(std::move(o));
        d->start();
        d->advance(3400);
        ASSERT_EQ(d->currentScene(), "title");
    }
    void SetUp() override { boot(); }

    game::Game& game() { return gameOf(*d); }
    game::MyData& data() { return game().myData; }
    game::Settings& rec() { return data().settings; }
    engine::Obj title(const std::string& n) { return engine::findNamed(d->engine().scenes().current()->view, n); }
    engine::Obj named(const std::string& n) { return engine::findNamed(d->engine().overlayLayer(), n); }
    void tapOn(const engine::Obj& o) {
        ASSERT_TRUE(o);
        d->tap(o->x, o->y);
    }
    // Taps a title button and waits until its overlay has slid in.
    void openFromTitle(const char* button, const char* overlay) {
        tapOn(title(button));
        d->advance(220 + 400 + 20);
        ASSERT_EQ(d->overlay(), overlay);
        ASSERT_FALSE(d->engine().scenes().transitioning());
    }
    int buttonSounds() {
        return soundsPlayed(*d, "buttonSound");
    }

    std::unique_ptr<Driver> d;
};

}  // namespace gametest
