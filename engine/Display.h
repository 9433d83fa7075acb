#pragma once
// The display tree: groups, rectangles, circles, images, image sheets and texts.
// Objects are shared; removing one detaches it and marks it dead, so a late callback that
// still holds it touches a detached object instead of freed memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Color {
    double r = 1, g = 1, b = 1;
    bool operator==(const Color&) const = default;
};

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Affine operator*(const Affine& o) const;
    void apply(double x, double y, double& ox, double& oy) const;
    bool invert(Affine& out) const;
    bool axisAligned() const { return b == 0 && c == 0 && a > 0 && d > 0; }
};

enum class Kind { Group, Rect, Circle, Image, Sheet, Text };

struct TapEvent {
    double x = 0, y = 0;   // content units
    int numTaps = 1;
};

class DisplayObject;
using Obj = std::shared_ptr<DisplayObject>;
// Answers true when the tap is handled; otherwise it passes to the objects below.
using TapListener = std::function<bool(const TapEvent&)>;

struct SheetFrame { double x, y, w, h; };  // source rectangle in the sheet's image, pixels of the plain file
struct SheetSequence {
    std::string name;
    std::vector<int> frames;   // indices into the sheet's frames
    std::int64_t time = 1000;  // ms for one pass over the frames
    int loopCount = 0;         // 0 loops for ever
};

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    explicit DisplayObject(Kind k) : kind(k) {}
    virtual ~DisplayObject();

    const Kind kind;
    std::string name;   // for tests and debugging
    double x = 0, y = 0;
    double width = 0, height = 0;
    double anchorX = 0.5, anchorY = 0.5;
    double xScale = 1, yScale = 1;
    double rotation = 0;   // degrees, clockwise
    Color fill{1, 1, 1};
    double alpha = 1;
    bool visible = true;
    bool hitTestable = false;   // takes taps even when invisible or fully transparent
    TapListener onTap;
    bool focusFirst = false;    // the control a key press starts from when its screen opens
    bool usable = true;         // false: shown but of no use now (dimmed, not yet on): keys pass it by

    // Group
    std::vector<Obj> children;
    bool modal = false;        // taps never pass below this group (even at alpha 0; not when invisible)
    bool interactive = true;   // false: nothing inside takes taps (a modal group still blocks)
    // Circle
    double radius = 0;
    // Image and sheet
    std::string image;
    std::vector<SheetFrame> frames;
    std::vector<SheetSequence> sequences;
    int sequenceIndex = 0;
    int frameInSequence = 0;
    bool playing = false;
    std::int64_t playStart = 0;
    // Text
    std::string text;
    std::string font;
    double fontSize = 0;
    double baseline = 0;   // from the top of the measured box down to the baseline

    DisplayObject* parent() const { return parent_; }
    bool alive() const { return !removed_; }

    void insert(const Obj& child);               // on top of the group's children
    void insertAt(std::size_t index, const Obj& child);
    void removeSelf();                           // detach and mark dead, with every descendant
    void detach();                               // detach, stays alive (scenes are moved between layers)
    void toFront();
    void toBack();
    std::size_t numChildren() const { return children.size(); }

    Affine localTransform() const;
    Affine worldTransform() const;
    bool effectivelyVisible() const;   // own and every ancestor's visibility, alpha > 0
    double worldAlpha() const;
    // True when the content point lies on this object (groups: on any live child).
    bool contains(double cx, double cy) const;

    // Sheets
    void setSequence(const std::string& seq);
    void play(std::int64_t now);
    void pause();
    void setFrame(int frameIndexInSequence);
    int currentFrame(std::int64_t now) const;   // index into frames

private:
    DisplayObject* parent_ = nullptr;
    bool removed_ = false;
    void markRemoved();
};

// Factories. Sizes and positions are in content units; the anchor defaults to the centre.
Obj newGroup(const Obj& parent = nullptr);
Obj newRect(const Obj& parent, double x, double y, double w, double h);
Obj newCircle(const Obj& parent, double x, double y, double r);
Obj newImage(const Obj& parent, const std::string& path, double w, double h);
Obj newSheet(const Obj& parent, const std::string& path, std::vector<SheetFrame> frames,
             std::vector<SheetSequence> seqs, double w, double h);

// The first live object named `name` in the tree under `root`, depth first, or nullptr.
Obj findNamed(const Obj& root, const std::string& name);

// Text needs its size measured by whoever draws it.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual void measure(const std::string& font, double size, const std::string& text, double& w,
                         double& h) = 0;
    // From the top of the measured box down to the baseline: texts of different fonts, or
    // with accents above the capitals, line up on it.
    virtual double baseline(const std::string& font, double size, const std::string& text) {
        double w = 0, h = 0;
        measure(font, size, text, w, h);
        return h * 5 / 6;
    }
    // The part of an image that is not transparent, as fractions of its size (0..1 each way):
    // false when unknown, and the whole image counts.
    virtual bool drawnPart(const std::string& image, double& fx0, double& fy0, double& fx1, double& fy1) {
        (void)image, (void)fx0, (void)fy0, (void)fx1, (void)fy1;
        return false;
    }
};
Obj newText(const Obj& parent, TextMetrics* metrics, const std::string& text, double x, double y,
            const std::string& font, double size);
// Changes a text and remeasures it.
void setText(const Obj& t, TextMetrics* metrics, const std::string& text);
// Shrinks a text, as little as needed, until it is at most `width` wide, but never below
// `minSize`: a text that still does not fit at that size is the caller's to place.
void fitText(const Obj& t, TextMetrics* metrics, double width, double minSize = 4);

}  // namespace engine
