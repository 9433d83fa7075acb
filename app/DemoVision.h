#pragma once
// How the demo sees the board when it reads the colour symbols: the frame as drawn, turned to
// grayscale or passed through the simulation of a colour-vision deficiency (Machado, Oliveira
// and Fernandes 2009, at full severity), and the black shape inside a part of it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

enum class Vision { Gray, Protan, Deutan, Tritan };

// "gray", "protan", "deutan" or "tritan"; false for any other name.
bool visionNamed(const std::string& name, Vision& out);

// A pixel of the frame (ARGB8888) as seen with `v`, as relative luminance 0..1.
double seenLuminance(std::uint32_t argb, Vision v);
// The pixel itself as seen with `v`, ARGB8888 (for pictures of what the demo sees).
std::uint32_t seen(std::uint32_t argb, Vision v);

// A shape scaled so that its larger side spans a square grid, centred on it.
struct Shape {
    static constexpr int kGrid = 16;
    std::array<bool, kGrid * kGrid> cells{};
    int pixels = 0;   // black pixels found
};

// The black shape inside the frame's box [x0, x1) x [y0, y1), seen with `v`; none when the box
// is not wholly in the frame.
Shape readShape(const std::vector<std::uint32_t>& frame, int width, int height, int x0, int y0, int x1, int y1,
                Vision v);
// The share of their cells two shapes do not have in common: 0 the same, 1 nothing shared.
double shapeDifference(const Shape& a, const Shape& b);

}  // namespace app
