#include "engine/KeyFocus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "engine/Canvas.h"
#include "engine/Engine.h"

namespace engine {

namespace {
bool localToWorld(const DisplayObject& o, double lx0, double ly0, double lx1, double ly1, Bounds& out);
}  // namespace

// Writes out only when it returns true. Hidden children are left out of a group's union, but the
// object's own visible flag is not tested, so the caller decides about that.
bool worldBounds(const DisplayObject& o, Bounds& out) {
    if (!o.alive()) return false;
    if (o.kind == Kind::Group) {
        bool any = false;
        for (const auto& c : o.children) {
            if (!c->visible) continue;
            Bounds b;
            if (!worldBounds(*c, b)) continue;
            if (!any) {
                out = b;
                any = true;
            } else {
                out.x0 = std::min(out.x0, b.x0);
                out.y0 = std::min(out.y0, b.y0);
                out.x1 = std::max(out.x1, b.x1);
                out.y1 = std::max(out.y1, b.y1);
            }
        }
        return any;
    }
    double lx0, ly0, lx1, ly1;
    if (o.kind == Kind::Circle) {
        // A circle is centred on its own origin, so the anchor plays no part.
        lx0 = ly0 = -o.radius;
        lx1 = ly1 = o.radius;
    } else {
        // The anchor is the fraction of the size lying left of and above the origin: width 100
        // with anchorX 0.5 runs from -50 to 50.
        lx0 = -o.anchorX * o.width;
        ly0 = -o.anchorY * o.height;
        lx1 = lx0 + o.width;
        ly1 = ly0 + o.height;
    }
    return localToWorld(o, lx0, ly0, lx1, ly1, out);
}

namespace {

// The world extent of a rectangle in the object's own units.
bool localToWorld(const DisplayObject& o, double lx0, double ly0, double lx1, double ly1, Bounds& out) {
    // An empty rectangle has no extent. An object without width or height therefore never becomes
    // a control and cannot be pressed.
    if (lx1 <= lx0 || ly1 <= ly0) return false;
    Affine t = o.worldTransform();
    // All four corners are transformed, because under a rotation or flip any of them can be the
    // outermost one.
    double xs[4], ys[4];
    t.apply(lx0, ly0, xs[0], ys[0]);
    t.apply(lx1, ly0, xs[1], ys[1]);
    t.apply(lx0, ly1, xs[2], ys[2]);
    t.apply(lx1, ly1, xs[3], ys[3]);
    out.x0 = *std::min_element(xs, xs + 4);
    out.x1 = *std::max_element(xs, xs + 4);
    out.y0 = *std::min_element(ys, ys + 4);
    out.y1 = *std::max_element(ys, ys + 4);
    return true;
}

// Walks the tree from the top as a tap would, collecting every object that listens; the
// first modal group met covers everything below it and is the screen in front.
void collect(const Obj& o, std::vector<Obj>& out, Obj& layer, bool& stop) {
    if (!o->alive()) return;
    bool shown = o->visible && o->alpha > 0;
    // An object that is not shown still takes part if it is hit-testable. A fully transparent
    // modal group with visible set still covers what lies below it, even though its children are
    // skipped.
    if (!shown && !o->hitTestable) {
        if (o->kind == Kind::Group && o->modal && o->visible) {
            stop = true;
            layer = o;
        }
        return;
    }
    if (o->kind == Kind::Group) {
        // A group that is not interactive hides its whole subtree from the keys, yet if modal it
        // still blocks the screens behind it.
        if (!o->interactive) {
            if (o->modal) {
                stop = true;
                layer = o;
            }
            return;
        }
        // Children go last to first, and before their own group, so the list runs from front to
        // back. front() relies on this when it takes the first entry as the topmost control.
        for (auto it = o->children.rbegin(); it != o->children.rend() && !stop; ++it) collect(*it, out, layer, stop);
        if (!stop && o->onTap) out.push_back(o);
        if (o->modal && !stop) {
            stop = true;
            layer = o;
        }
        return;
    }
    if (o->onTap) out.push_back(o);
}

bool nameSaysClose(const std::string& n) {
    // Matches in any letter case and anywhere in the name, so "btnClose" counts. The unsigned char
    // parameter keeps tolower defined for bytes above 127.
    std::string l = n;
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return l.find("close") != std::string::npos;
}

}  // namespace

Obj KeyFocus::screenOf(const Obj& o) const {
    // Climbs until the parent is one of the three layers or the root, and returns the child just
    // below it. An object without a parent is returned as it is.
    const DisplayObject* layers[3] = {engine_.sceneLayer().get(), engine_.overlayLayer().get(), engine_.topLayer().get()};
    Obj cur = o;
    while (cur && cur->parent()) {
        DisplayObject* p = cur->parent();
        if (p == layers[0] || p == layers[1] || p == layers[2] || p == engine_.root().get()) return cur;
        cur = p->shared_from_this();
    }
    return cur;
}

// Builds the result in stages: collect in tap order, drop what is no real control, choose the
// layer from the topmost survivor, and only then sort for reading.
KeyFocus::Front KeyFocus::front() {
    Front f;
    std::vector<Obj> all;
    bool stop = false;
    collect(engine_.root(), all, f.layer, stop);
    if (!f.layer) f.layer = engine_.root();
    const double W = engine_.contentW(), H = engine_.contentH();
    struct Item {
        Obj o;
        Bounds b;
    };
    std::vector<Item> items;
    for (const Obj& o : all) {
        Bounds b;
        if (!worldBounds(*o, b)) continue;
        // Off screen (the focus sink) or a whole-screen catcher (an overlay's outside, the tap pad).
        if (b.x1 <= 0 || b.y1 <= 0 || b.x0 >= W || b.y0 >= H) continue;
        // Both sides must reach nine tenths. In a 480 by 320 area, a bar of 480 by 40 stays a
        // control because 40 is below 288.
        if (b.w() >= 0.9 * W && b.h() >= 0.9 * H) continue;
        items.push_back({o, b});
    }
    // A panel that keeps its taps from the backdrop is not a control: it holds the controls.
    auto holdsAnother = [&](const Item& p) {
        // A holder has another item's centre strictly inside it and more than twice its area. A
        // 200 by 100 panel (20000) around an 80 by 40 button (3200) is dropped, while two equal
        // overlapping buttons both stay.
        for (const Item& c : items)
            if (c.o != p.o && c.b.cx() > p.b.x0 && c.b.cx() < p.b.x1 && c.b.cy() > p.b.y0 && c.b.cy() < p.b.y1 &&
                p.b.w() * p.b.h() > 2 * c.b.w() * c.b.h())
                return true;
        return false;
    };
    // Filtered into a second list because holdsAnother reads items: removing in place would change
    // the answer for later entries.
    std::vector<Item> held;
    for (const Item& it : items)
        if (!holdsAnother(it)) held.push_back(it);
    items.swap(held);
    // The screen in front is the one holding the topmost control (a scene, an overlay, a
    // picker above them); with no control, the modal group that covers the rest.
    if (!items.empty()) f.layer = screenOf(items.front().o);
    // Reading order: rows by the centres' heights, each row left to right.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.b.cy() < b.b.cy(); });
    std::size_t i = 0;
    while (i < items.size()) {
        std::size_t j = i + 1;
        // A row is measured from its first item, not from the previous one, so slightly stepped
        // items cannot chain into one long row. With a first centre at 100 and height 40 the
        // tolerance is 20: a centre at 115 joins, one at 125 starts a new row.
        double tol = std::max(4.0, items[i].b.h() / 2);
        while (j < items.size() && items[j].b.cy() - items[i].b.cy() <= tol) ++j;
        std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(i), items.begin() + static_cast<std::ptrdiff_t>(j),
                         [](const Item& a, const Item& b) { return a.b.cx() < b.b.cx(); });
        i = j;
    }
    for (auto& it : items) f.controls.push_back(it.o);
    return f;
}

// The tab stops: what can be used now. A control dimmed while it has the focus keeps it
// (the ring stays where the player was) but is never moved to.
std::vector<Obj> KeyFocus::controls() {
    std::vector<Obj> out = front().controls;
    std::erase_if(out, [](const Obj& o) { return !o->usable; });
    return out;
}

Obj KeyFocus::pick(const Front& f) {
    for (auto it = saved_.begin(); it != saved_.end(); ++it) {
        if (it->first.lock() != f.layer) continue;
        Obj o = it->second.lock();
        saved_.erase(it);
        if (o && o->usable && std::find(f.controls.begin(), f.controls.end(), o) != f.controls.end()) return o;
        break;
    }
    for (const Obj& o : f.controls)
        if (o->focusFirst && o->usable) return o;
    for (const Obj& o : f.controls)
        if (nameSaysClose(o->name) && o->usable) return o;
    for (const Obj& o : f.controls)
        if (o->usable) return o;
    return nullptr;
}

void KeyFocus::remember(const Obj& layer, const Obj& control) {
    // Clearing the layer's old entry first keeps at most one per layer, and dead layers go at the
    // same time. With a null control the layer is simply forgotten.
    std::erase_if(saved_, [&](const auto& s) { return s.first.expired() || s.first.lock() == layer; });
    if (layer && control) saved_.emplace_back(layer, control);
}

Obj KeyFocus::focused() {
    Front f = front();
    Obj was = layer_.lock();
    if (f.layer != was) {
        // The old focus has to be saved before pick() replaces it, or returning to that screen
        // would start from the default control.
        if (was) remember(was, focus_.lock());
        layer_ = f.layer;
        focus_ = pick(f);
    } else {
        Obj cur = focus_.lock();
        // Destroyed or detached controls do not come back, so a new one is picked at once. With no
        // controls, pick() leaves the focus empty.
        if (!cur || !cur->alive() || !cur->parent()) {
            focus_ = pick(f);
        } else if (std::find(f.controls.begin(), f.controls.end(), cur) == f.controls.end()) {
            // Hidden for a moment (a button showing its pressed image): it keeps the focus,
            // though nothing is focused until it shows again.
            return nullptr;
        }
    }
    return focus_.lock();
}

Obj KeyFocus::frontLayer() { return front().layer; }

void KeyFocus::touched(const Obj& o, const Obj& layerAtTap) {
    Bounds b;
    if (!o->alive() || !worldBounds(*o, b)) return;
    const double W = engine_.contentW(), H = engine_.contentH();
    if (b.w() >= 0.9 * W && b.h() >= 0.9 * H) return;   // the tap pad or a screen's outside
    Obj was = layer_.lock();
    // Uses the layer handed in by the caller, not a new front(), and saves the previous layer's
    // focus just as focused() does.
    if (layerAtTap != was) {
        if (was) remember(was, focus_.lock());
        layer_ = layerAtTap;
    }
    focus_ = o;
}

bool KeyFocus::press(const Obj& control) {
    Bounds b;
    if (!worldBounds(*control, b)) return false;
    // The flag is up only while the tap call runs, so pressing() tells code reached from it that a
    // key is the cause.
    pressing_ = true;
    engine_.tap(b.cx(), b.cy());
    pressing_ = false;
    return true;
}

bool KeyFocus::key(const std::string& name) {
    bool move = name == "tab" || name == "shift+tab" || name == "up" || name == "down" || name == "left" ||
                name == "right";
    if (name == "enter" || name == "space") {
        Obj f = focused();
        if (!f) return false;
        // A focus the player cannot see is pressed by nobody: the first press shows it.
        if (!ringShown_) {
            ringShown_ = true;
            return true;
        }
        return press(f);
    }
    if (!move) return false;
    Obj cur = focused();
    if (!cur) {
        Front f = front();
        focus_ = cur = pick(f);
        if (!cur) return false;
    }
    if (!ringShown_) {
        ringShown_ = true;   // the first press only shows where the focus is
        return true;
    }
    // The tab stops, and the focus itself where it is on a control dimmed under it.
    std::vector<Obj> cs = front().controls;
    std::erase_if(cs, [&](const Obj& o) { return !o->usable && o != cur; });
    auto at = std::find(cs.begin(), cs.end(), cur);
    if (at == cs.end()) return true;
    std::size_t i = static_cast<std::size_t>(at - cs.begin());
    if (cs.size() == 1) return true;
    if (name == "tab" || name == "shift+tab") {
        const bool fwd = name == "tab";
        std::size_t j = i;
        do j = fwd ? (j + 1) % cs.size() : (j + cs.size() - 1) % cs.size();
        while (j != i && !cs[j]->usable);
        focus_ = cs[j];
        return true;
    }
    // The nearest control in that direction. Up and down go to the nearest row on that side
    // and, in it, to the control nearest across; left and right stay in the row, and only
    // where the row ends reach for a control within about 63 degrees of that way.
    Bounds from;
    worldBounds(*cur, from);
    const bool vertical = name == "up" || name == "down";
    struct Candidate {
        Obj o;
        double along, across, h;
    };
    std::vector<Candidate> side;
    for (const Obj& o : cs) {
        if (o == cur) continue;
        Bounds b;
        if (!worldBounds(*o, b)) continue;
        const double dx = b.cx() - from.cx(), dy = b.cy() - from.cy();
        double along, across;
        if (name == "up") along = -dy, across = dx;
        else if (name == "down") along = dy, across = dx;
        else if (name == "left") along = -dx, across = dy;
        else along = dx, across = dy;
        if (along > 1) side.push_back({o, along, std::fabs(across), b.h()});
    }
    auto rowTol = [](double h) { return std::max(4.0, h / 2); };
    Obj chosen;
    double best = std::numeric_limits<double>::max();
    if (vertical) {
        // Not in this control's own row.
        std::erase_if(side, [&](const Candidate& c) { return c.along <= rowTol(std::min(from.h(), c.h)); });
        double nearest = best;
        for (const Candidate& c : side) nearest = std::min(nearest, c.along);
        for (const Candidate& c : side)
            if (c.along - nearest <= rowTol(c.h) && c.across < best) best = c.across, chosen = c.o;
    } else {
        for (const Candidate& c : side)
            if (c.across <= rowTol(std::max(from.h(), c.h)) && c.along < best) best = c.along, chosen = c.o;
        if (!chosen)
            for (const Candidate& c : side)
                if (c.across < 2 * c.along && c.along + 2 * c.across < best) best = c.along + 2 * c.across, chosen = c.o;
    }
    if (chosen) focus_ = chosen;
    return true;
}

bool KeyFocus::ringRect(Bounds& out) {
    if (!ringShown_) return false;
    Obj f = focused();
    Bounds b;
    if (!f || !worldBounds(*f, b)) return false;
    // Around what is drawn: an icon with transparent margins gets a ring around the icon.
    double fx0, fy0, fx1, fy1;
    TextMetrics* m = engine_.textMetrics();
    if (f->kind == Kind::Image && m &&
        m->drawnPart(f->image, fx0, fy0, fx1, fy1)) {
        // The drawn part comes as fractions of the image size. With width 100, anchorX 0.5 and
        // fractions 0.1 to 0.9, the local span is -40 to 40.
        const double lx = -f->anchorX * f->width, ly = -f->anchorY * f->height;
        Bounds drawn;
        if (localToWorld(*f, lx + fx0 * f->width, ly + fy0 * f->height, lx + fx1 * f->width, ly + fy1 * f->height,
                         drawn))
            b = drawn;
    }
    // Gap and thickness add up to 4: a control from 10 to 50 gets an outer edge from 6 to 54, with
    // the left strip on 6 to 8.
    const double reach = kRingGap + kRingThickness;
    // Inside the content area, so a control at the edge keeps its whole ring in sight.
    out.x0 = std::max(0.0, b.x0 - reach);
    out.y0 = std::max(0.0, b.y0 - reach);
    out.x1 = std::min(engine_.contentW(), b.x1 + reach);
    out.y1 = std::min(engine_.contentH(), b.y1 + reach);
    return out.x1 > out.x0 && out.y1 > out.y0;
}

void KeyFocus::drawRing(Canvas& canvas) {
    Bounds r;
    if (!ringRect(r)) return;
    // White with a black edge on its inner side, both opaque: whatever lies under it, light
    // panel or dark board, one of the two stands out from it by more than 4.5:1. The sides
    // overlap at the corners and the edge lies over the white's inner part, so that no pixel
    // rounding leaves a gap between the pieces.
    auto frame = [&](double x0, double y0, double x1, double y1, double t, const Color& c) {
        Affine id;
        if (x1 - x0 <= 2 * t || y1 - y0 <= 2 * t) return;
        canvas.fillRect(id, x0, y0, x1 - x0, t, c, 1);
        canvas.fillRect(id, x0, y1 - t, x1 - x0, t, c, 1);
        canvas.fillRect(id, x0, y0, t, y1 - y0, c, 1);
        canvas.fillRect(id, x1 - t, y0, t, y1 - y0, c, 1);
    };
    const double t = kRingThickness, edge = kRingEdge;
    frame(r.x0, r.y0, r.x1, r.y1, t + edge, {1, 1, 1});
    frame(r.x0 + t, r.y0 + t, r.x1 - t, r.y1 - t, edge, {0, 0, 0});
}

}  // namespace engine
