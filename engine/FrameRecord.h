#pragma once
// A frame as the list of canvas calls that draw it. Two frames with equal lists give the same
// pixels on the same canvas, so the engine compares a new frame with the last one drawn and
// skips one that shows nothing new, whatever changed or did not change in between.
#include <string>
#include <vector>

#include "engine/Canvas.h"

namespace engine {

class FrameRecord : public Canvas {
public:
    void beginFrame(const Color& background) override;
    void fillRect(const Affine& t, double x0, double y0, double w, double h, const Color& c, double alpha) override;
    void fillCircle(const Affine& t, double r, const Color& c, double alpha) override;
    void drawImage(const Affine& t, const std::string& path, const SheetFrame* src, double x0, double y0, double w,
                   double h, const Color& tint, double alpha) override;
    void drawText(const Affine& t, const std::string& font, double size, const std::string& text, double x0,
                  double y0, double w, double h, const Color& c, double alpha) override;
    void endFrame() override {}

    // Makes the recorded calls on a real canvas.
    void replay(Canvas& canvas) const;
    bool operator==(const FrameRecord& o) const;
    std::size_t calls() const { return count_; }

private:
    struct Call {
        enum Kind : unsigned char { Rect, Circle, Image, Sheet, Text } kind;
        Affine t;
        double x0, y0, w, h;   // circles: the radius in w
        Color c;
        double alpha;
        SheetFrame src;
        double size;           // texts
        std::string s1, s2;    // image path; font and text
        bool operator==(const Call&) const;
    };
    Call& next(Call::Kind k, const Affine& t, const Color& c, double alpha);
    Color background_;
    std::vector<Call> calls_;   // kept between frames: its strings keep their storage
    std::size_t count_ = 0;
};

}  // namespace engine
