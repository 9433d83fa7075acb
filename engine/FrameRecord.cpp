/*
 * Records canvas calls instead of drawing them, so that a frame can be compared with another and
 * later replayed on a real canvas. beginFrame rewinds the list, the draw methods append through
 * next(), and replay() issues the calls in recorded order. Entries from count_ onward are
 * leftovers of a longer earlier frame and must not be read.
 */
#include "engine/FrameRecord.h"

namespace engine {

static bool sameAffine(const Affine& a, const Affine& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

// Compares every field whatever the kind, which works only because next() resets those a kind
// leaves unset. Doubles are matched exactly, so a NaN makes a call differ even from itself.
bool FrameRecord::Call::operator==(const Call& o) const {
    return kind == o.kind && sameAffine(t, o.t) && x0 == o.x0 && y0 == o.y0 && w == o.w && h == o.h && c == o.c &&
           alpha == o.alpha && src.x == o.src.x && src.y == o.src.y && src.w == o.src.w && src.h == o.src.h &&
           size == o.size && s1 == o.s1 && s2 == o.s2;
}

bool FrameRecord::operator==(const FrameRecord& o) const {
    // The vectors' sizes may differ between equal frames, so only count_ is compared.
    if (count_ != o.count_ || !(background_ == o.background_)) return false;
    for (std::size_t i = 0; i < count_; ++i)
        if (!(calls_[i] == o.calls_[i])) return false;
    return true;
}

void FrameRecord::beginFrame(const Color& background) {
    background_ = background;
    count_ = 0;
}

FrameRecord::Call& FrameRecord::next(Call::Kind k, const Affine& t, const Color& c, double alpha) {
    // Grows only past the longest frame so far: after 5 calls, a frame of 3 reuses slots 0 to 2.
    // Growth may move the calls, so the returned reference holds only until the following next().
    if (count_ == calls_.size()) calls_.emplace_back();
    Call& call = calls_[count_++];
    call.kind = k;
    call.t = t;
    call.c = c;
    call.alpha = alpha;
    // Without this reset, a reused slot's old values would make identical frames compare unequal.
    call.x0 = call.y0 = call.w = call.h = call.size = 0;
    call.src = {0, 0, 0, 0};
    call.s1.clear();
    call.s2.clear();
    return call;
}

void FrameRecord::fillRect(const Affine& t, double x0, double y0, double w, double h, const Color& c, double alpha) {
    Call& k = next(Call::Rect, t, c, alpha);
    k.x0 = x0;
    k.y0 = y0;
    k.w = w;
    k.h = h;
}

void FrameRecord::fillCircle(const Affine& t, double r, const Color& c, double alpha) {
    next(Call::Circle, t, c, alpha).w = r;
}

void FrameRecord::drawImage(const Affine& t, const std::string& path, const SheetFrame* src, double x0, double y0,
                            double w, double h, const Color& tint, double alpha) {
    Call& k = next(src ? Call::Sheet : Call::Image, t, tint, alpha);
    k.s1 = path;
    // Copied, so the caller's frame need not outlive the call.
    if (src) k.src = *src;
    k.x0 = x0;
    k.y0 = y0;
    k.w = w;
    k.h = h;
}

void FrameRecord::drawText(const Affine& t, const std::string& font, double size, const std::string& text, double x0,
                           double y0, double w, double h, const Color& c, double alpha) {
    Call& k = next(Call::Text, t, c, alpha);
    k.s1 = font;
    k.s2 = text;
    k.size = size;
    k.x0 = x0;
    k.y0 = y0;
    k.w = w;
    k.h = h;
}

void FrameRecord::replay(Canvas& canvas) const {
    canvas.beginFrame(background_);
    for (std::size_t i = 0; i < count_; ++i) {
        const Call& k = calls_[i];
        switch (k.kind) {
            case Call::Rect: canvas.fillRect(k.t, k.x0, k.y0, k.w, k.h, k.c, k.alpha); break;
            case Call::Circle: canvas.fillCircle(k.t, k.w, k.c, k.alpha); break;
            case Call::Image: canvas.drawImage(k.t, k.s1, nullptr, k.x0, k.y0, k.w, k.h, k.c, k.alpha); break;
            case Call::Sheet: canvas.drawImage(k.t, k.s1, &k.src, k.x0, k.y0, k.w, k.h, k.c, k.alpha); break;
            case Call::Text: canvas.drawText(k.t, k.s1, k.size, k.s2, k.x0, k.y0, k.w, k.h, k.c, k.alpha); break;
        }
    }
    canvas.endFrame();
}

}  // namespace engine
