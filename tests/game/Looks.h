#pragma once
// One row per display element of a screen: where it sits, its size, colour, alpha and text size,
// written out as the screen is meant to look, by field name ({.name = "x", .y = 30, ...}).
// Fields left out (kAny, or no fill) are not checked.
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Display.h"

namespace gametest {

inline constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

struct Look {
    std::string name;
    double x = kAny, y = kAny, width = kAny, height = kAny;
    std::optional<engine::Color> fill;
    double alpha = kAny;
    double fontSize = kAny;
};

inline constexpr engine::Color grey(int of255) { return {of255 / 255.0, of255 / 255.0, of255 / 255.0}; }

// Checks every row against the object of its name (found by `find`).
inline void expectLooks(const std::function<engine::Obj(const std::string&)>& find, const std::vector<Look>& rows) {
    const auto same = [](const char* what, double want, double got) {
        if (!std::isnan(want)) {
            EXPECT_NEAR(got, want, 1e-9) << what;
        }
    };
    for (const Look& l : rows) {
        SCOPED_TRACE(l.name);
        engine::Obj o = find(l.name);
        ASSERT_TRUE(o) << "no element " << l.name;
        same("x", l.x, o->x);
        same("y", l.y, o->y);
        same("width", l.width, o->width);
        same("height", l.height, o->height);
        same("alpha", l.alpha, o->alpha);
        same("font size", l.fontSize, o->fontSize);
        if (l.fill) {
            EXPECT_NEAR(o->fill.r, l.fill->r, 1e-9) << "red";
            EXPECT_NEAR(o->fill.g, l.fill->g, 1e-9) << "green";
            EXPECT_NEAR(o->fill.b, l.fill->b, 1e-9) << "blue";
        }
    }
}

}  // namespace gametest
