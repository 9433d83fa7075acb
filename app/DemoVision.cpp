/*
 * Turns frame pixels into what a viewer with a given vision would see, and reads black shapes out
 * of them for comparison. A pixel is decoded to linear RGB through a table, reduced to grey or
 * multiplied by a matrix, then summed to a luminance or encoded back to ARGB. readShape thresholds
 * that luminance over a box, drops black connected to the box's edge and resamples the rest onto a
 * fixed grid. Because the grid is scaled to the shape, shapeDifference can compare shapes drawn at
 * different sizes.
 */
#include "app/DemoVision.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Machado, Oliveira and Fernandes (2009), severity 1, on linear RGB.
constexpr Matrix kProtan{{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
// The rows of all three matrices sum to 1 within rounding, so black, white and greys come through
// unchanged.
constexpr Matrix kDeutan{{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritan{{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

// Black, as the symbols draw their shapes: darker than any colour of the board however seen
// (the darkest, blue, is 0.07 and no simulation takes it below 0.1).
constexpr double kBlackBelow = 0.02;

// The sRGB decoding curve for each byte value, computed on the first call so that pixel loops
// avoid std::pow.
const std::array<double, 256>& linearTable() {
    static const std::array<double, 256> t = [] {
        std::array<double, 256> a{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            a[static_cast<std::size_t>(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return a;
    }();
    return t;
}

std::uint8_t encode(double linear) {
    const double c = std::clamp(linear, 0.0, 1.0);
    const double s = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(s * 255));
}

// The linear RGB of a pixel as seen with `v`.
std::array<double, 3> seenLinear(std::uint32_t argb, Vision v) {
    const auto& lin = linearTable();
    const std::array<double, 3> rgb{lin[(argb >> 16) & 255], lin[(argb >> 8) & 255], lin[argb & 255]};
    if (v == Vision::Gray) {
        const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        return {y, y, y};
    }
    // Whatever is not Gray, Protan or Deutan ends up as Tritan, so a new Vision value needs its
    // own case here.
    const Matrix& m = v == Vision::Protan ? kProtan : v == Vision::Deutan ? kDeutan : kTritan;
    // The matrices have negative entries: pure blue seen as Protan gives red -0.204868, which is
    // clamped to 0.
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = std::clamp(m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2], 0.0, 1.0);
    return out;
}

}  // namespace

bool visionNamed(const std::string& name, Vision& out) {
    if (name == "gray") out = Vision::Gray;
    else if (name == "protan") out = Vision::Protan;
    else if (name == "deutan") out = Vision::Deutan;
    else if (name == "tritan") out = Vision::Tritan;
    else return false;
    return true;
}

double seenLuminance(std::uint32_t argb, Vision v) {
    const auto c = seenLinear(argb, v);
    // For Gray the three channels are equal and the weights sum to 1, so this returns the grey
    // value itself.
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

std::uint32_t seen(std::uint32_t argb, Vision v) {
    const auto c = seenLinear(argb, v);
    return (argb & 0xff000000u) | (std::uint32_t{encode(c[0])} << 16) | (std::uint32_t{encode(c[1])} << 8) |
           std::uint32_t{encode(c[2])};
}

Shape readShape(const std::vector<std::uint32_t>& frame, int width, int height, int x0, int y0, int x1, int y1,
                Vision v) {
    Shape s;
    // Only a box wholly in the frame shows a whole symbol.
    if (x0 < 0 || y0 < 0 || x1 > width || y1 > height || x1 <= x0 || y1 <= y0 ||
        frame.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return s;
    const int bw = x1 - x0, bh = y1 - y0;
    auto at = [bw](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(bw) + static_cast<std::size_t>(x); };
    std::vector<bool> black(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh));
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            black[at(x, y)] = seenLuminance(frame[static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(width) +
                                                 static_cast<std::size_t>(x0 + x)],
                                           v) < kBlackBelow;
    // A symbol's shape lies inside its halo: black that reaches the edge of the box is the
    // background around the object, not a symbol.
    std::vector<std::pair<int, int>> todo;
    // Seeds the flood fill with the whole border; corners are pushed twice, which is harmless
    // because a cleared pixel is skipped.
    for (int x = 0; x < bw; ++x) todo.insert(todo.end(), {{x, 0}, {x, bh - 1}});
    for (int y = 0; y < bh; ++y) todo.insert(todo.end(), {{0, y}, {bw - 1, y}});
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        // The bounds tests must come before at(), since neighbours are pushed unchecked. Clearing
        // each visited pixel is what makes the fill end.
        if (x < 0 || y < 0 || x >= bw || y >= bh || !black[at(x, y)]) continue;
        black[at(x, y)] = false;
        todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    int minX = bw, minY = bh, maxX = -1, maxY = -1;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            if (!black[at(x, y)]) continue;
            ++s.pixels;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    // Leaves early because the bounds still hold their starting values, which describe no real
    // box.
    if (s.pixels == 0) return s;
    // The larger side spans the grid; each cell takes the pixel under its centre.
    const double side = std::max(maxX - minX + 1, maxY - minY + 1);
    // For black in columns 10..19 and rows 12..15, side is 10 and the centre (15, 14). Cells i = 0
    // and 15 sample columns 10 and 19, while j = 0 samples row 9, above the shape, and stays
    // empty: proportions survive the scaling.
    const double cx = (minX + maxX + 1) / 2.0, cy = (minY + maxY + 1) / 2.0;
    for (int j = 0; j < Shape::kGrid; ++j)
        for (int i = 0; i < Shape::kGrid; ++i) {
            const int px = static_cast<int>(std::floor(cx + ((i + 0.5) / Shape::kGrid - 0.5) * side));
            const int py = static_cast<int>(std::floor(cy + ((j + 0.5) / Shape::kGrid - 0.5) * side));
            if (px >= 0 && py >= 0 && px < bw && py < bh) s.cells[static_cast<std::size_t>(j * Shape::kGrid + i)] = black[at(px, py)];
        }
    return s;
}

double shapeDifference(const Shape& a, const Shape& b) {
    int both = 0, either = 0;
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        both += a.cells[i] && b.cells[i];
        either += a.cells[i] || b.cells[i];
    }
    // With 60 cells set in both and 80 in either, the result is 0.25. Two empty shapes would
    // divide by zero and count as the same.
    return either == 0 ? 0 : 1.0 - static_cast<double>(both) / either;
}

}  // namespace app
