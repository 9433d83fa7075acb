/*
 * Keeps the tree of display objects, places them with affine transforms, and answers hit tests,
 * sheet frames and text sizes. A parent owns its children through shared pointers while a child
 * points back with a raw pointer, so insertAt, detach and the destructor keep both sides in step.
 * World transform, visibility and alpha are worked out on request by walking those back pointers,
 * and nothing is cached. The factories fill in an object first and attach it last; texts get their
 * size from setText.
 */
#include "engine/Display.h"

#include <algorithm>
#include <cmath>

namespace engine {

// The result applies o first and this transform second, so a parent goes on the left. With a
// parent that scales by 2 and a child moved by 10, tx is 2 * 10 = 20.
Affine Affine::operator*(const Affine& o) const {
    Affine r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

void Affine::apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + c * y + tx;
    oy = b * x + d * y + ty;
}

// A scale of 0 on either axis flattens the object, so no point can be mapped back; out is then
// left as it was. Pass another object as out, since the fields here are read after out is partly
// written.
bool Affine::invert(Affine& out) const {
    double det = a * d - b * c;
    if (std::fabs(det) < 1e-12) return false;
    double id = 1.0 / det;
    out.a = d * id;
    out.b = -b * id;
    out.c = -c * id;
    out.d = a * id;
    // The new offset is the old one sent through the inverted matrix and negated: scale 2 and
    // offset 10 give 0.5 and -5, so 10 maps back to 0.
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

// Children that outlive their group (held by a late callback) must not keep a pointer to it.
DisplayObject::~DisplayObject() {
    for (auto& c : children)
        if (c && c->parent_ == this) c->parent_ = nullptr;
}

void DisplayObject::insert(const Obj& child) { insertAt(children.size(), child); }

void DisplayObject::insertAt(std::size_t index, const Obj& child) {
    if (!child || child.get() == this) return;
    if (child->parent_) child->detach();
    // Clamped only after the detach, because leaving this same group shortens the list: the first
    // of three children moved to index 3 lands at 2, the new end.
    index = std::min(index, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->parent_ = this;
}

void DisplayObject::detach() {
    if (!parent_) return;
    auto& sib = parent_->children;
    for (auto it = sib.begin(); it != sib.end(); ++it) {
        if (it->get() == this) {
            // Keep ourselves alive until the erase has finished.
            Obj keep = *it;
            sib.erase(it);
            parent_ = nullptr;
            return;
        }
    }
    parent_ = nullptr;
}

// Children stay linked, so a held group keeps its content. Nothing sets removed_ back, so a dead
// object stays dead even if it is inserted again.
void DisplayObject::markRemoved() {
    removed_ = true;
    onTap = nullptr;
    for (auto& c : children) c->markRemoved();
}

void DisplayObject::removeSelf() {
    // detach may drop the last other pointer to this object, and markRemoved still has to run on
    // it. The object must be owned by a shared_ptr, as those from the factories are.
    Obj keep = shared_from_this();
    detach();
    markRemoved();
}

// The end of the list is the front, since children are drawn in order. The parent is saved because
// detach clears parent_.
void DisplayObject::toFront() {
    if (!parent_) return;
    DisplayObject* p = parent_;
    Obj keep = shared_from_this();
    detach();
    p->insert(keep);
}

void DisplayObject::toBack() {
    if (!parent_) return;
    DisplayObject* p = parent_;
    Obj keep = shared_from_this();
    detach();
    p->insertAt(0, keep);
}

// Scales first, then rotates, then moves to (x, y). A rotation of 90 takes local (1, 0) to (0, 1).
Affine DisplayObject::localTransform() const {
    Affine t;
    double rad = rotation * 3.14159265358979323846 / 180.0;
    double cs = std::cos(rad), sn = std::sin(rad);
    if (rotation == 0) {
        cs = 1;
        sn = 0;
    }
    t.a = cs * xScale;
    t.b = sn * xScale;
    t.c = -sn * yScale;
    t.d = cs * yScale;
    t.tx = x;
    t.ty = y;
    return t;
}

Affine DisplayObject::worldTransform() const {
    Affine t = localTransform();
    for (const DisplayObject* p = parent_; p; p = p->parent_) t = p->localTransform() * t;
    return t;
}

bool DisplayObject::effectivelyVisible() const {
    for (const DisplayObject* p = this; p; p = p->parent_)
        if (!p->visible || p->alpha <= 0) return false;
    return alive();
}

double DisplayObject::worldAlpha() const {
    double a = 1;
    for (const DisplayObject* p = this; p; p = p->parent_) a *= p->alpha;
    return a;
}

// A group has no area of its own: its live children answer, invisible ones too. Other kinds bring
// the point into local space, where a width of 100 with anchorX 0.5 covers -50 to 50, edges
// included.
bool DisplayObject::contains(double cx, double cy) const {
    if (kind == Kind::Group) {
        for (const auto& c : children)
            if (c->alive() && c->contains(cx, cy)) return true;
        return false;
    }
    Affine inv;
    if (!worldTransform().invert(inv)) return false;
    double lx, ly;
    inv.apply(cx, cy, lx, ly);
    if (kind == Kind::Circle) return lx * lx + ly * ly <= radius * radius;
    double x0 = -anchorX * width, y0 = -anchorY * height;
    return lx >= x0 && lx <= x0 + width && ly >= y0 && ly <= y0 + height;
}

// A match also stops playback, so play has to come after this call. An unknown name changes
// nothing.
void DisplayObject::setSequence(const std::string& seq) {
    for (std::size_t i = 0; i < sequences.size(); ++i)
        if (sequences[i].name == seq) {
            sequenceIndex = static_cast<int>(i);
            frameInSequence = 0;
            playing = false;
            return;
        }
}

void DisplayObject::play(std::int64_t now) {
    playing = true;
    playStart = now;
}

// Playback never writes frameInSequence, so a pause shows the frame playback started from.
void DisplayObject::pause() { playing = false; }

void DisplayObject::setFrame(int f) {
    frameInSequence = f;
    playing = false;
}

int DisplayObject::currentFrame(std::int64_t now) const {
    // -1 makes Engine::drawObject pass no source rectangle, which means the whole image.
    if (sequences.empty()) return frames.empty() ? -1 : 0;
    const auto& s = sequences[static_cast<std::size_t>(sequenceIndex)];
    if (s.frames.empty()) return 0;
    int n = static_cast<int>(s.frames.size());
    int idx = frameInSequence;
    if (playing && s.time > 0) {
        // Four frames in 1000 ms last 250 each, so 600 ms after playStart the step is 2. The
        // minimum of 1 avoids a division by zero when there are more frames than milliseconds.
        std::int64_t per = std::max<std::int64_t>(1, s.time / n);
        std::int64_t step = (now - playStart) / per + frameInSequence;
        if (s.loopCount > 0 && step >= static_cast<std::int64_t>(n) * s.loopCount)
            idx = n - 1;
        else
            idx = static_cast<int>(step % n);
    }
    idx = std::clamp(idx, 0, n - 1);
    return s.frames[static_cast<std::size_t>(idx)];
}

// A dead object hides everything below it from the search.
Obj findNamed(const Obj& root, const std::string& name) {
    if (!root || !root->alive()) return nullptr;
    if (root->name == name) return root;
    for (auto& c : root->children)
        if (auto f = findNamed(c, name)) return f;
    return nullptr;
}

static Obj attach(const Obj& parent, Obj o) {
    if (parent) parent->insert(o);
    return o;
}

Obj newGroup(const Obj& parent) { return attach(parent, std::make_shared<DisplayObject>(Kind::Group)); }

Obj newRect(const Obj& parent, double x, double y, double w, double h) {
    auto o = std::make_shared<DisplayObject>(Kind::Rect);
    o->x = x;
    o->y = y;
    o->width = w;
    o->height = h;
    return attach(parent, o);
}

Obj newCircle(const Obj& parent, double x, double y, double r) {
    auto o = std::make_shared<DisplayObject>(Kind::Circle);
    o->x = x;
    o->y = y;
    o->radius = r;
    o->width = o->height = 2 * r;
    return attach(parent, o);
}

Obj newImage(const Obj& parent, const std::string& path, double w, double h) {
    auto o = std::make_shared<DisplayObject>(Kind::Image);
    o->image = path;
    o->width = w;
    o->height = h;
    return attach(parent, o);
}

Obj newSheet(const Obj& parent, const std::string& path, std::vector<SheetFrame> frames,
             std::vector<SheetSequence> seqs, double w, double h) {
    auto o = std::make_shared<DisplayObject>(Kind::Sheet);
    o->image = path;
    o->frames = std::move(frames);
    o->sequences = std::move(seqs);
    o->width = w;
    o->height = h;
    return attach(parent, o);
}

Obj newText(const Obj& parent, TextMetrics* metrics, const std::string& text, double x, double y,
            const std::string& font, double size) {
    auto o = std::make_shared<DisplayObject>(Kind::Text);
    o->font = font;
    o->fontSize = size;
    o->x = x;
    o->y = y;
    // Font and size must be set by now, as setText measures with them.
    setText(o, metrics, text);
    return attach(parent, o);
}

void fitText(const Obj& t, TextMetrics* metrics, double width, double minSize) {
    if (!t || width <= 0 || t->width <= width || t->fontSize <= minSize) return;
    // Widths grow about linearly with the size; the steps absorb the rounding.
    double size = std::min(t->fontSize, t->fontSize * width / t->width + 0.5);
    // Each pass lowers the size before measuring: size 20 and width 200 fitted to 100 start from
    // 10.5, so 10.25 is tried first, then 10.
    do {
        size = std::max(minSize, size - 0.25);
        t->fontSize = size;
        setText(t, metrics, t->text);
    } while (size > minSize && t->width > width);
}

void setText(const Obj& t, TextMetrics* metrics, const std::string& text) {
    if (!t) return;
    t->text = text;
    double w = 0, h = 0;
    if (metrics) {
        metrics->measure(t->font, t->fontSize, text, w, h);
        t->baseline = metrics->baseline(t->font, t->fontSize, text);
    } else {
        // Without a renderer (pure logic tests) a rough estimate keeps layout code working.
        w = 0.6 * t->fontSize * static_cast<double>(text.size());
        h = 1.2 * t->fontSize;
        t->baseline = t->fontSize;
    }
    t->width = w;
    t->height = h;
}

}  // namespace engine
