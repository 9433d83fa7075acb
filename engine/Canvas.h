#pragma once
// What the engine draws through. Coordinates are content units; the transform maps an
// object's local space to content space, and the canvas maps content space to pixels. A
// canvas lays out nothing: the engine measures texts with the TextMetrics it is given
// (a real canvas hands out its own).
#include <string>

#include "engine/Display.h"

namespace engine {

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void beginFrame(const Color& background) = 0;
    // Local rectangle (x0, y0, w, h) under transform t.
    virtual void fillRect(const Affine& t, double x0, double y0, double w, double h, const Color& c,
                          double alpha) = 0;
    virtual void fillCircle(const Affine& t, double r, const Color& c, double alpha) = 0;
    // src: a rectangle of the image's plain-size pixels, or nullptr for the whole image.
    virtual void drawImage(const Affine& t, const std::string& path, const SheetFrame* src, double x0,
                           double y0, double w, double h, const Color& tint, double alpha) = 0;
    virtual void drawText(const Affine& t, const std::string& font, double size,
                          const std::string& text, double x0, double y0, double w, double h,
                          const Color& c, double alpha) = 0;
    virtual void endFrame() = 0;
    // True when the same calls would not give the same pixels as last time (a new output
    // size, a picture file that may have changed): the next frame is drawn even if it asks
    // for nothing new.
    virtual bool needsRedraw() const { return false; }
};

}  // namespace engine
