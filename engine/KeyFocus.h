#pragma once
// Keyboard control of whatever screen is in front. A control is an object with a tap
// listener that would take a tap (shown or hit-testable, inside interactive groups) and is
// not covered by a modal layer; screens need no code of their own to be driven by keys.
// Enter and Space press the focused control by a tap at its centre, so a key press has the
// same sound, lock, pressed image and timing as a touch. While the ring is hidden, the first
// arrow, Tab, Enter or Space (or a controller's button, which arrives as one of them) only
// shows it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Display.h"

namespace engine {

class Engine;
class Canvas;

struct Bounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double cx() const { return (x0 + x1) / 2; }
    double cy() const { return (y0 + y1) / 2; }
    double w() const { return x1 - x0; }
    double h() const { return y1 - y0; }
};

// The object's extent in content units (a group: the union of its shown children).
bool worldBounds(const DisplayObject& o, Bounds& out);

class KeyFocus {
public:
    explicit KeyFocus(Engine& e) : engine_(e) {}

    // The front screen's controls in reading order: top to bottom, left to right.
    std::vector<Obj> controls();
    // The focused control, chosen anew when the front screen changed or it went away.
    Obj focused();
    bool ringShown() const { return ringShown_; }
    bool pressing() const { return pressing_; }   // a key is pressing a control right now
    void hideRing() { ringShown_ = false; }
    // A touch or click on a control makes it the focused one (without showing the ring), so
    // closing a screen opened by a click returns the focus to what was clicked.
    void touched(const Obj& o, const Obj& layerAtTap);
    Obj frontLayer();   // the modal group in front, or the root
    // tab, shift+tab, up, down, left, right, enter, space; true when the key was used.
    bool key(const std::string& name);
    // Where the ring is drawn (its outer edge), when it is shown.
    bool ringRect(Bounds& out);
    void drawRing(Canvas& canvas);
    // The white line, and its black inner edge, which lies in the gap around the control.
    static constexpr double kRingThickness = 2, kRingGap = 2, kRingEdge = 1;

private:
    struct Front {
        Obj layer;   // the screen in front: a scene, an overlay, a layer above them
        std::vector<Obj> controls;
    };
    Front front();
    Obj pick(const Front& f);
    Obj screenOf(const Obj& o) const;
    void remember(const Obj& layer, const Obj& control);
    bool press(const Obj& control);

    Engine& engine_;
    std::weak_ptr<DisplayObject> layer_;
    std::weak_ptr<DisplayObject> focus_;
    // The focus each screen had when another came in front of it.
    std::vector<std::pair<std::weak_ptr<DisplayObject>, std::weak_ptr<DisplayObject>>> saved_;
    bool ringShown_ = false;
    bool pressing_ = false;
};

}  // namespace engine
