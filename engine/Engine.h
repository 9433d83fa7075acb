#pragma once
// The engine core: virtual time in fixed 60 Hz steps, timers, tweens, ownership scopes,
// input dispatch (taps, keys, application events), named events and rendering.
// It never reads a clock: whoever runs it feeds steps (the app loop or a test).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/Display.h"
#include "engine/KeyFocus.h"

namespace engine {

class Canvas;
class FrameRecord;
class Physics;
class SceneManager;

using ScopeId = std::uint64_t;
constexpr ScopeId kGlobalScope = 0;

using TimerId = std::uint64_t;
using TweenId = std::uint64_t;
using ListenerId = std::uint64_t;

struct KeyEvent {
    std::string name;    // "back", "b", "volumeUp", "space", ...; "text": typed text
    std::string phase;   // "down" or "up"
    std::string text;    // name "text": what was typed (UTF-8, composed by the system)
};

// InputLost: the controller in the player's hands went away (unplugged, out of battery).
enum class SystemEvent { Suspend, Resume, Exit, InputLost };

using Value = std::variant<bool, double, std::string>;
using Payload = std::map<std::string, Value>;

// What a tween animates; unset fields are left alone. Values are the targets.
struct TweenProps {
    std::optional<double> x, y, alpha, xScale, yScale, rotation;
    std::optional<Color> fill;
    std::int64_t time = 500;
    std::int64_t delay = 0;
    std::function<void()> onComplete;
};

class Engine;

// Owns timers, tweens and listeners: destroying the scope cancels every one of them,
// so no callback ever runs against whatever the scope belonged to.
class Scope {
public:
    explicit Scope(Engine& e);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    ScopeId id() const { return id_; }
    Engine& engine() const { return *engine_; }

    TimerId after(std::int64_t ms, std::function<void()> fn);
    TimerId every(std::int64_t ms, std::function<void()> fn, int iterations = 0);
    TweenId tween(const Obj& target, TweenProps props);
    ListenerId onKey(std::function<bool(const KeyEvent&)> fn);
    ListenerId onTopKey(std::function<bool(const KeyEvent&)> fn);
    ListenerId onSystem(std::function<void(SystemEvent)> fn);
    ListenerId onEvent(const std::string& name, std::function<void(const Payload&)> fn);
    ListenerId onFrame(std::function<void()> fn);
    ListenerId onBeforeStep(std::function<void()> fn);
    ListenerId onInput(std::function<bool()> fn);
    void cancelAll();

private:
    Engine* engine_;
    ScopeId id_;
};

class Engine {
public:
    static constexpr int kStepsPerSecond = 60;

    Engine(double contentW, double contentH);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    double contentW() const { return contentW_; }
    double contentH() const { return contentH_; }

    // --- time ---
    std::int64_t now() const { return now_; }      // virtual milliseconds
    std::int64_t stepCount() const { return tick_; }
    void step();                                   // one 1/60 s step
    void advance(std::int64_t ms);                 // steps until `ms` more have passed

    // --- timers (scope kGlobalScope lives as long as the engine) ---
    TimerId after(std::int64_t ms, std::function<void()> fn, ScopeId scope = kGlobalScope);
    TimerId every(std::int64_t ms, std::function<void()> fn, int iterations = 0,
                  ScopeId scope = kGlobalScope);
    void pauseTimer(TimerId id);     // keeps the time left
    void resumeTimer(TimerId id);
    void cancelTimer(TimerId id);    // harmless twice
    bool timerActive(TimerId id) const;
    std::int64_t timeLeft(TimerId id) const;

    // --- tweens ---
    TweenId tween(const Obj& target, TweenProps props, ScopeId scope = kGlobalScope);
    void cancelTween(TweenId id);
    void cancelTweensOf(const Obj& target);
    void pauseTween(TweenId id);
    void resumeTween(TweenId id);
    bool tweenActive(TweenId id) const;

    // --- listeners ---
    ListenerId onKey(std::function<bool(const KeyEvent&)> fn, ScopeId scope = kGlobalScope);
    // Asked before every onKey listener, however new: for screens above every scene.
    ListenerId onTopKey(std::function<bool(const KeyEvent&)> fn, ScopeId scope = kGlobalScope);
    ListenerId onSystem(std::function<void(SystemEvent)> fn, ScopeId scope = kGlobalScope);
    ListenerId onEvent(const std::string& name, std::function<void(const Payload&)> fn,
                       ScopeId scope = kGlobalScope);
    ListenerId onFrame(std::function<void()> fn, ScopeId scope = kGlobalScope);
    // Runs at the start of every step, where input from outside arrives between steps, so
    // what it does lands exactly where a tap or a key would.
    ListenerId onBeforeStep(std::function<void()> fn, ScopeId scope = kGlobalScope);
    // Asked before every tap and key press from any device, newest first; answering true
    // swallows the input (nothing else sees it).
    ListenerId onInput(std::function<bool()> fn, ScopeId scope = kGlobalScope);
    void removeListener(ListenerId id);

    // --- input ---
    bool tap(double x, double y);                 // content units; true when someone handled it
    bool key(const KeyEvent& ev);                 // newest listener first, until handled
    void system(SystemEvent ev);
    void emit(const std::string& name, const Payload& payload = {});
    void setFocus(const Obj& o) { focus_ = o; }   // every touch goes to o; nullptr clears
    Obj focus() const { return focus_.lock(); }
    KeyFocus& keyFocus() { return *keyFocus_; }   // keyboard control of the front screen

    // --- display ---
    const Obj& root() const { return root_; }
    const Obj& sceneLayer() const { return sceneLayer_; }
    const Obj& overlayLayer() const { return overlayLayer_; }
    const Obj& topLayer() const { return topLayer_; }   // above every scene: alerts, pickers
    Color background{0, 0, 0};
    void setTextMetrics(TextMetrics* m) { metrics_ = m; }
    TextMetrics* textMetrics() const { return metrics_; }
    Obj newText(const Obj& parent, const std::string& text, double x, double y,
                const std::string& font, double size);
    void setText(const Obj& t, const std::string& text);
    // Draws the stage, unless it would be the very frame this canvas got last time (same
    // calls, same values): then nothing is drawn and it answers false, so the window need not
    // present. `full` draws whatever the last frame was (an exposed window, a screenshot).
    // Objects wholly outside the content area are not sent to the canvas.
    bool render(Canvas& canvas, bool full = false);
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // Draws a tree that is not on the stage (an off-screen picture) on a canvas of its own.
    void renderTree(Canvas& canvas, const Obj& tree, const Color& background);

    bool dispatching() const { return dispatchDepth_ > 0; }
    // Inside a step (its timers, tweens, contacts), as against between two steps, where
    // input from outside arrives.
    bool stepping() const { return stepping_; }
    Physics& physics() { return *physics_; }
    SceneManager& scenes() { return *scenes_; }

    // Scope bookkeeping
    ScopeId newScope() { return ++lastScope_; }
    void cancelScope(ScopeId scope);

private:
    struct Timer {
        TimerId id;
        std::uint64_t seq;
        std::int64_t due;
        std::int64_t interval;   // 0: one-shot
        int remainingIterations; // 0: for ever (repeating)
        std::int64_t left = 0;   // while paused
        bool paused = false;
        bool cancelled = false;
        ScopeId scope;
        std::function<void()> fn;
    };
    struct Tween {
        TweenId id;
        std::uint64_t seq;
        std::weak_ptr<DisplayObject> target;
        TweenProps props;
        std::int64_t start;          // after the delay
        bool begun = false;          // start values captured
        bool paused = false;
        std::int64_t pausedAt = 0;
        bool done = false;
        ScopeId scope;
        double x0 = 0, y0 = 0, a0 = 0, sx0 = 0, sy0 = 0, r0 = 0;
        Color c0;
    };
    enum class ListenerKind { Key, System, Event, Frame, TopKey, BeforeStep, Input };
    struct Listener {
        ListenerId id;
        ScopeId scope;
        ListenerKind kind;
        std::string name;
        std::function<bool(const KeyEvent&)> key;
        std::function<void(SystemEvent)> sys;
        std::function<void(const Payload&)> ev;
        std::function<void()> frame;
        bool removed = false;
    };

    void runDue(std::int64_t until);
    void beginTween(Tween& t);
    void applyTween(Tween& t, std::int64_t at);
    Timer* findTimer(TimerId id);
    const Timer* findTimer(TimerId id) const;
    Tween* findTween(TweenId id);
    void compact();
    ListenerId addListener(Listener l);
    ListenerId addKeyListener(std::function<bool(const KeyEvent&)> fn, ScopeId scope, ListenerKind kind);
    std::vector<Listener*> listenersOf(ListenerKind kind);
    void settle();
    bool inputTaken();
    void drawObject(Canvas& canvas, const DisplayObject& o, const Affine& parentT, double parentA, bool cull);
    void collectHits(const Obj& o, double x, double y, std::vector<Obj>& out, bool& stop);

    double contentW_, contentH_;
    std::int64_t tick_ = 0;
    std::int64_t now_ = 0;
    std::uint64_t seq_ = 0;
    std::uint64_t lastId_ = 0;
    ScopeId lastScope_ = 0;
    std::vector<Timer> timers_;
    std::vector<Tween> tweens_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    Obj root_, sceneLayer_, overlayLayer_, topLayer_;
    std::weak_ptr<DisplayObject> focus_;
    TextMetrics* metrics_ = nullptr;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<KeyFocus> keyFocus_;
    int dispatchDepth_ = 0;
    bool stepping_ = false;
    std::unique_ptr<FrameRecord> frame_, lastFrame_;
    const Canvas* lastCanvas_ = nullptr;
    std::uint64_t framesDrawn_ = 0;
};

}  // namespace engine
