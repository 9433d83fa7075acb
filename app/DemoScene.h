#pragma once
#include "engine/Engine.h"

namespace app {
// A small scene of the executable's own: text, an image, a rectangle tween and a cross-fade.
void startDemoScene(engine::Engine& e);
}
