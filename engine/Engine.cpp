/*
 * Runs the display tree on a clock of fixed steps and hands input, timers, tweens and events to
 * their callbacks. A step fires what is due in time order, moves the running tweens, steps the
 * physics, calls the frame listeners and then applies pending scene changes. Cancelling only sets
 * a flag, and compact erases flagged entries once dispatchDepth_ is back at 0, so callbacks may
 * cancel or add entries while a list is being walked. A Scope tags what it registers with its id
 * so that cancelScope can end it all together. render records a frame and replays it to the canvas
 * only if something differs from the last one.
 */
#include "engine/Engine.h"

#include <algorithm>

#include "engine/Canvas.h"
#include "engine/FrameRecord.h"
#include "engine/Physics.h"
#include "engine/Scenes.h"

namespace engine {

// ---------------------------------------------------------------- Scope

Scope::Scope(Engine& e) : engine_(&e), id_(e.newScope()) {}
// The engine must outlive its scopes, since this calls into it.
Scope::~Scope() { engine_->cancelScope(id_); }
// The id is kept, so the scope can go on registering afterwards.
void Scope::cancelAll() { engine_->cancelScope(id_); }
TimerId Scope::after(std::int64_t ms, std::function<void()> fn) { return engine_->after(ms, std::move(fn), id_); }
TimerId Scope::every(std::int64_t ms, std::function<void()> fn, int iterations) {
    return engine_->every(ms, std::move(fn), iterations, id_);
}
TweenId Scope::tween(const Obj& target, TweenProps props) { return engine_->tween(target, std::move(props), id_); }
ListenerId Scope::onKey(std::function<bool(const KeyEvent&)> fn) { return engine_->onKey(std::move(fn), id_); }
ListenerId Scope::onTopKey(std::function<bool(const KeyEvent&)> fn) { return engine_->onTopKey(std::move(fn), id_); }
ListenerId Scope::onSystem(std::function<void(SystemEvent)> fn) { return engine_->onSystem(std::move(fn), id_); }
ListenerId Scope::onEvent(const std::string& name, std::function<void(const Payload&)> fn) {
    return engine_->onEvent(name, std::move(fn), id_);
}
ListenerId Scope::onFrame(std::function<void()> fn) { return engine_->onFrame(std::move(fn), id_); }
ListenerId Scope::onBeforeStep(std::function<void()> fn) { return engine_->onBeforeStep(std::move(fn), id_); }
ListenerId Scope::onInput(std::function<bool()> fn) { return engine_->onInput(std::move(fn), id_); }

// ---------------------------------------------------------------- Engine

Engine::Engine(double contentW, double contentH) : contentW_(contentW), contentH_(contentH) {
    // Later layers are drawn over earlier ones and are asked first for taps: top, then overlays,
    // then scenes.
    root_ = newGroup();
    root_->name = "root";
    sceneLayer_ = newGroup(root_);
    sceneLayer_->name = "scenes";
    overlayLayer_ = newGroup(root_);
    overlayLayer_->name = "overlays";
    topLayer_ = newGroup(root_);
    topLayer_->name = "top";
    physics_ = std::make_unique<Physics>();
    scenes_ = std::make_unique<SceneManager>(*this);
    keyFocus_ = std::make_unique<KeyFocus>(*this);
}

Engine::~Engine() {
    // Scenes cancel their scopes as they go; drop them before the registries they use.
    scenes_.reset();
    // Destroys the callbacks, with whatever they captured, while the engine's other members apart
    // from scenes_ still exist.
    timers_.clear();
    tweens_.clear();
    listeners_.clear();
}

void Engine::step() {
    if (auto before = listenersOf(ListenerKind::BeforeStep); !before.empty()) {
        ++dispatchDepth_;
        for (Listener* l : before)
            if (!l->removed) {
                auto fn = l->frame;
                fn();
            }
        --dispatchDepth_;
        // Settled as outside input would be, before the step begins.
        settle();
    }
    scenes_->setInStep(true);
    stepping_ = true;
    ++tick_;
    // Taken from the tick count instead of adding a rounded length each time, so the rounding
    // never builds up. At 60 steps per second, say, the ticks end at 16, 33 and 50 ms, with dt 16,
    // 17 and 17.
    std::int64_t target = tick_ * 1000 / kStepsPerSecond;
    std::int64_t dt = target - now_;
    runDue(target);
    // runDue leaves the clock at the last event it fired, which may be earlier than the target.
    now_ = target;
    // Goes in creation order, so when two running tweens set the same property the newer one wins.
    // Tweens that ended in runDue already have their final values.
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        Tween& t = tweens_[i];
        if (!t.done && t.begun && !t.paused) applyTween(t, now_);
    }
    ++dispatchDepth_;   // contact callbacks are a dispatch too: nested input must not settle mid-step
    physics_->step(dt);
    for (Listener* l : listenersOf(ListenerKind::Frame))
        if (!l->removed) {
            auto fn = l->frame;
            fn();
        }
    --dispatchDepth_;
    scenes_->applyPending();
    scenes_->setInStep(false);
    stepping_ = false;
    compact();
}

// Only whole steps are run, so the clock can end past the target: at 60 steps per second,
// advance(20) from 0 runs two steps and stops at 33.
void Engine::advance(std::int64_t ms) {
    std::int64_t target = now_ + ms;
    while (now_ < target) step();
}

// Fires every timer and tween event due up to `until` in time order, ties in creation
// order. The clock reads each event's own time while it runs.
void Engine::runDue(std::int64_t until) {
    // Both lists are searched afresh for each event, because the last callback may have added,
    // cancelled or paused entries. An interval timer comes round again within one call: every 5 ms
    // with until at 16 fires at 5, 10 and 15. So does an after(0) set by a callback.
    for (;;) {
        int kind = -1;   // 0 timer, 1 tween start, 2 tween end
        std::size_t best = 0;
        std::int64_t bestDue = 0;
        std::uint64_t bestSeq = 0;
        auto consider = [&](int k, std::size_t i, std::int64_t due, std::uint64_t seq) {
            if (due > until) return;
            // Timers and tweens draw seq from one counter, so creation order also decides ties
            // between the two lists.
            if (kind < 0 || due < bestDue || (due == bestDue && seq < bestSeq)) {
                kind = k;
                best = i;
                bestDue = due;
                bestSeq = seq;
            }
        };
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            const Timer& t = timers_[i];
            if (!t.cancelled && !t.paused) consider(0, i, t.due, t.seq);
        }
        for (std::size_t i = 0; i < tweens_.size(); ++i) {
            const Tween& t = tweens_[i];
            if (t.done || t.paused) continue;
            if (!t.begun)
                consider(1, i, t.start, t.seq);
            else
                consider(2, i, t.start + t.props.time, t.seq);
        }
        if (kind < 0) return;
        now_ = std::max(now_, bestDue);
        ++dispatchDepth_;
        if (kind == 0) {
            Timer& t = timers_[best];
            std::function<void()> fn = t.fn;   // the vector may grow while it runs
            // The timer is brought up to date before fn runs, as t may dangle afterwards. Inside
            // its own callback a one-shot timer already counts as inactive, while an interval
            // timer has its next due time and can be paused or cancelled.
            if (t.interval <= 0) {
                t.cancelled = true;
            } else {
                t.due += t.interval;
                // A count of 0 from the start means no limit. With 3 it goes to 2, 1 and 0, and
                // the third call is the last.
                if (t.remainingIterations > 0 && --t.remainingIterations == 0) t.cancelled = true;
            }
            if (fn) fn();
        } else if (kind == 1) {
            beginTween(tweens_[best]);
        } else {
            Tween& t = tweens_[best];
            // The target gets its exact final values, and the tween is marked done, before
            // onComplete runs. A tween started there on the same object therefore begins from
            // those values. As with timers, t must not be used once fn has been called.
            applyTween(t, t.start + t.props.time);
            t.done = true;
            std::function<void()> fn = t.props.onComplete;
            if (fn) fn();
        }
        --dispatchDepth_;
    }
}

// Counts from now_, which during a callback is that event's own time and not the end of the step.
// A chain of after(10) calls therefore fires at 10, 20 and 30 whatever the step length. A negative
// delay counts as 0.
TimerId Engine::after(std::int64_t ms, std::function<void()> fn, ScopeId scope) {
    Timer t{++lastId_, ++seq_, now_ + std::max<std::int64_t>(0, ms), 0, 0, 0, false, false, scope, std::move(fn)};
    timers_.push_back(std::move(t));
    return lastId_;
}

TimerId Engine::every(std::int64_t ms, std::function<void()> fn, int iterations, ScopeId scope) {
    // runDue reads an interval of 0 as a one-shot timer, so a repeating one needs at least 1 ms.
    ms = std::max<std::int64_t>(1, ms);
    Timer t{++lastId_, ++seq_, now_ + ms, ms, iterations, 0, false, false, scope, std::move(fn)};
    timers_.push_back(std::move(t));
    return lastId_;
}

// A cancelled timer still waiting for compact counts as gone. The pointer holds only until timers_
// grows or is compacted.
Engine::Timer* Engine::findTimer(TimerId id) {
    for (auto& t : timers_)
        if (t.id == id) return t.cancelled ? nullptr : &t;
    return nullptr;
}

const Engine::Timer* Engine::findTimer(TimerId id) const { return const_cast<Engine*>(this)->findTimer(id); }

void Engine::pauseTimer(TimerId id) {
    if (Timer* t = findTimer(id); t && !t->paused) {
        t->paused = true;
        t->left = std::max<std::int64_t>(0, t->due - now_);
    }
}

// Only the time that was left counts again: due at 500 and paused at 300 leaves 200, so a resume
// at 1000 makes it due at 1200.
void Engine::resumeTimer(TimerId id) {
    if (Timer* t = findTimer(id); t && t->paused) {
        t->paused = false;
        t->due = now_ + t->left;
    }
}

void Engine::cancelTimer(TimerId id) {
    if (Timer* t = findTimer(id)) t->cancelled = true;
}

bool Engine::timerActive(TimerId id) const { return findTimer(id) != nullptr; }

// 0 also stands for a timer that is finished or unknown; timerActive tells these from one that is
// due now.
std::int64_t Engine::timeLeft(TimerId id) const {
    const Timer* t = findTimer(id);
    if (!t) return 0;
    return t->paused ? t->left : std::max<std::int64_t>(0, t->due - now_);
}

// The target is held weakly, so a tween does not keep its object alive. If the object goes, the
// tween still runs out its time and calls onComplete.
TweenId Engine::tween(const Obj& target, TweenProps props, ScopeId scope) {
    Tween t;
    t.id = ++lastId_;
    t.seq = ++seq_;
    t.target = target;
    props.time = std::max<std::int64_t>(0, props.time);
    t.props = std::move(props);
    t.start = now_ + std::max<std::int64_t>(0, t.props.delay);
    t.scope = scope;
    tweens_.push_back(std::move(t));
    // Without a delay the starting values are taken now, so changes the caller makes to the object
    // afterwards do not shift them. With a delay, runDue takes them when the delay ends. Even a
    // tween of time 0 reaches its end only in runDue.
    if (tweens_.back().props.delay <= 0) beginTween(tweens_.back());
    return lastId_;
}

void Engine::beginTween(Tween& t) {
    t.begun = true;
    Obj o = t.target.lock();
    if (!o) return;
    t.x0 = o->x;
    t.y0 = o->y;
    t.a0 = o->alpha;
    t.sx0 = o->xScale;
    t.sy0 = o->yScale;
    t.r0 = o->rotation;
    t.c0 = o->fill;
}

void Engine::applyTween(Tween& t, std::int64_t at) {
    Obj o = t.target.lock();
    if (!o) return;
    // A time of 0 would divide by zero and counts as finished. From x 100 to 200 in 400 ms, 100 ms
    // after the start f is 0.25 and x is 125.
    double f = t.props.time <= 0 ? 1.0 : static_cast<double>(at - t.start) / static_cast<double>(t.props.time);
    f = std::clamp(f, 0.0, 1.0);
    // Gives b itself at the end, since a + (b - a) can miss it by a rounding error.
    auto lerp = [f](double a, double b) { return f >= 1.0 ? b : a + (b - a) * f; };
    const TweenProps& p = t.props;
    if (p.x) o->x = lerp(t.x0, *p.x);
    if (p.y) o->y = lerp(t.y0, *p.y);
    if (p.alpha) o->alpha = lerp(t.a0, *p.alpha);
    if (p.xScale) o->xScale = lerp(t.sx0, *p.xScale);
    if (p.yScale) o->yScale = lerp(t.sy0, *p.yScale);
    if (p.rotation) o->rotation = lerp(t.r0, *p.rotation);
    if (p.fill) o->fill = Color{lerp(t.c0.r, p.fill->r), lerp(t.c0.g, p.fill->g), lerp(t.c0.b, p.fill->b)};
}

Engine::Tween* Engine::findTween(TweenId id) {
    for (auto& t : tweens_)
        if (t.id == id) return t.done ? nullptr : &t;
    return nullptr;
}

// The object stays as the last step left it, and onComplete is not called.
void Engine::cancelTween(TweenId id) {
    if (Tween* t = findTween(id)) t->done = true;
}

void Engine::cancelTweensOf(const Obj& target) {
    for (auto& t : tweens_)
        if (!t.done && t.target.lock() == target) t.done = true;
}

void Engine::pauseTween(TweenId id) {
    if (Tween* t = findTween(id); t && !t->paused) {
        t->paused = true;
        t->pausedAt = now_;
    }
}

void Engine::resumeTween(TweenId id) {
    if (Tween* t = findTween(id); t && t->paused) {
        t->paused = false;
        // Moving the start by the length of the pause keeps the progress, and works during the
        // delay too: start 500, paused at 200 and resumed at 900, becomes 1200, with 300 still to
        // wait.
        t->start += now_ - t->pausedAt;
    }
}

bool Engine::tweenActive(TweenId id) const { return const_cast<Engine*>(this)->findTween(id) != nullptr; }

// Flags only, as the caller may be a callback from one of these lists. Flagged entries no longer
// fire, even in a dispatch already under way. Entries in kGlobalScope cannot be cancelled as a
// group.
void Engine::cancelScope(ScopeId scope) {
    if (scope == kGlobalScope) return;
    for (auto& t : timers_)
        if (t.scope == scope) t.cancelled = true;
    for (auto& t : tweens_)
        if (t.scope == scope) t.done = true;
    for (auto& l : listeners_)
        if (l->scope == scope) l->removed = true;
}

// Erasing during a dispatch would shift entries that runDue is using and free listeners whose
// plain pointers a caller of listenersOf still holds. Nested calls therefore do nothing, and a
// later one at depth 0 cleans up.
void Engine::compact() {
    if (dispatchDepth_ > 0) return;
    std::erase_if(timers_, [](const Timer& t) { return t.cancelled; });
    std::erase_if(tweens_, [](const Tween& t) { return t.done; });
    std::erase_if(listeners_, [](const std::unique_ptr<Listener>& l) { return l->removed; });
}

// ---------------------------------------------------------------- listeners

ListenerId Engine::addListener(Listener l) {
    l.id = ++lastId_;
    // Each listener has its own allocation, so pointers from listenersOf stay valid when a
    // callback adds another and the vector grows.
    listeners_.push_back(std::make_unique<Listener>(std::move(l)));
    return lastId_;
}

ListenerId Engine::addKeyListener(std::function<bool(const KeyEvent&)> fn, ScopeId scope, ListenerKind kind) {
    Listener l{};
    l.scope = scope;
    l.kind = kind;
    l.key = std::move(fn);
    return addListener(std::move(l));
}

ListenerId Engine::onKey(std::function<bool(const KeyEvent&)> fn, ScopeId scope) {
    return addKeyListener(std::move(fn), scope, ListenerKind::Key);
}

ListenerId Engine::onTopKey(std::function<bool(const KeyEvent&)> fn, ScopeId scope) {
    return addKeyListener(std::move(fn), scope, ListenerKind::TopKey);
}

ListenerId Engine::onSystem(std::function<void(SystemEvent)> fn, ScopeId scope) {
    Listener l{};
    l.scope = scope;
    l.kind = ListenerKind::System;
    l.sys = std::move(fn);
    return addListener(std::move(l));
}

ListenerId Engine::onEvent(const std::string& name, std::function<void(const Payload&)> fn, ScopeId scope) {
    Listener l{};
    l.scope = scope;
    l.kind = ListenerKind::Event;
    l.name = name;
    l.ev = std::move(fn);
    return addListener(std::move(l));
}

ListenerId Engine::onFrame(std::function<void()> fn, ScopeId scope) {
    Listener l{};
    l.scope = scope;
    l.kind = ListenerKind::Frame;
    l.frame = std::move(fn);
    return addListener(std::move(l));
}

ListenerId Engine::onBeforeStep(std::function<void()> fn, ScopeId scope) {
    Listener l{};
    l.scope = scope;
    l.kind = ListenerKind::BeforeStep;
    l.frame = std::move(fn);
    return addListener(std::move(l));
}

ListenerId Engine::onInput(std::function<bool()> fn, ScopeId scope) {
    Listener l{};
    l.scope = scope;
    l.kind = ListenerKind::Input;
    // Kept in the key slot behind a wrapper that drops the event, which lets inputTaken call it
    // with an empty KeyEvent.
    l.key = [f = std::move(fn)](const KeyEvent&) { return f(); };
    return addListener(std::move(l));
}

// Only the outermost dispatch settles; one nested in a step leaves it to the step's end.
void Engine::settle() {
    if (dispatchDepth_ == 0) scenes_->applyPending();
    compact();
}

// Asks the newest listener first and stops at the first that takes the input. It settles only in
// that case, because tap and key then return at once; otherwise they settle themselves.
bool Engine::inputTaken() {
    auto ls = listenersOf(ListenerKind::Input);
    bool taken = false;
    ++dispatchDepth_;
    for (auto it = ls.rbegin(); it != ls.rend() && !taken; ++it) {
        if ((*it)->removed) continue;
        auto fn = (*it)->key;
        taken = fn(KeyEvent{});
    }
    --dispatchDepth_;
    if (taken) settle();
    return taken;
}

void Engine::removeListener(ListenerId id) {
    for (auto& l : listeners_)
        if (l->id == id) l->removed = true;
}

// A snapshot: a listener added during a dispatch is first called in the next one. One removed
// meanwhile is still in the list, so callers check removed again before each call.
std::vector<Engine::Listener*> Engine::listenersOf(ListenerKind kind) {
    std::vector<Listener*> out;
    for (auto& l : listeners_)
        if (l->kind == kind && !l->removed) out.push_back(l.get());
    return out;
}

bool Engine::key(const KeyEvent& ev) {
    // A press is input; its release belongs to the same press and is not asked again.
    if (ev.phase != "up" && inputTaken()) return true;
    auto ls = listenersOf(ListenerKind::Key);
    auto top = listenersOf(ListenerKind::TopKey);   // dispatched newest first, so these go last in the list
    // With key listeners A and B and top listener T the list is A, B, T, and the backward walk
    // asks T, B, A.
    ls.insert(ls.end(), top.begin(), top.end());
    bool handled = false;
    ++dispatchDepth_;
    for (auto it = ls.rbegin(); it != ls.rend() && !handled; ++it) {
        if ((*it)->removed) continue;
        auto fn = (*it)->key;
        handled = fn(ev);
    }
    --dispatchDepth_;
    // Keys nobody took move the focus or press the focused control.
    if (!handled && ev.phase == "down") handled = keyFocus_->key(ev.name);
    settle();
    return handled;
}

// Goes to every listener, oldest first; unlike a key, it cannot be taken by one of them.
void Engine::system(SystemEvent ev) {
    auto ls = listenersOf(ListenerKind::System);
    ++dispatchDepth_;
    for (Listener* l : ls)
        if (!l->removed) {
            auto fn = l->sys;
            fn(ev);
        }
    --dispatchDepth_;
    settle();
}

// Listeners run before emit returns, also when it is called from another callback. In that case
// settle leaves scene changes and clean-up to the outer dispatch.
void Engine::emit(const std::string& name, const Payload& payload) {
    auto ls = listenersOf(ListenerKind::Event);
    ++dispatchDepth_;
    for (Listener* l : ls)
        if (!l->removed && l->name == name) {
            auto fn = l->ev;
            fn(payload);
        }
    --dispatchDepth_;
    settle();
}

// ---------------------------------------------------------------- taps

void Engine::collectHits(const Obj& o, double x, double y, std::vector<Obj>& out, bool& stop) {
    if (!o->alive()) return;
    bool shown = o->visible && o->alpha > 0;
    // hitTestable on a hidden object lets the walk go on into it; without it a hidden group also
    // shuts out its children.
    if (!shown && !o->hitTestable) {
        // A modal group still blocks while fully transparent (an overlay fading in from 0).
        if (o->kind == Kind::Group && o->modal && o->visible) stop = true;
        return;
    }
    if (o->kind == Kind::Group) {
        if (!o->interactive) {
            if (o->modal) stop = true;
            return;
        }
        std::vector<Obj> kids = o->children;   // listeners may restack while we walk
        for (auto it = kids.rbegin(); it != kids.rend() && !stop; ++it) collectHits(*it, x, y, out, stop);
        // The group comes after its children, so it gets the tap only if none of them handles it.
        // Its own listener still counts when it is modal, as stop is set afterwards.
        if (!stop && o->onTap && o->contains(x, y)) out.push_back(o);
        if (o->modal) stop = true;
        return;
    }
    // An object without a listener lets the tap through to whatever it covers.
    if (o->onTap && o->contains(x, y)) out.push_back(o);
}

bool Engine::tap(double x, double y) {
    if (inputTaken()) return true;
    TapEvent ev{x, y, 1};
    bool handled = false;
    // While pressing() is true the tap counts as a key's: the ring stays, and touched is not told.
    bool byKey = keyFocus_->pressing();
    Obj layerAtTap;
    if (!byKey) {
        keyFocus_->hideRing();   // a click or touch puts the pointer back in charge
        // Read before any listener runs, since a listener may change which layer is in front.
        layerAtTap = keyFocus_->frontLayer();
    }
    ++dispatchDepth_;
    if (Obj f = focus_.lock(); f && f->alive()) {
        // The focus owner takes every touch; one without a listener simply swallows it.
        if (f->onTap) {
            auto fn = f->onTap;
            fn(ev);
        }
        handled = true;
    } else {
        // The owner is gone or dead, so taps go back to the tree.
        focus_.reset();
        std::vector<Obj> hits;
        bool stop = false;
        collectHits(root_, x, y, hits, stop);
        for (auto& h : hits) {
            // A listener that ran earlier in this loop and declined the tap may have removed this
            // object.
            if (!h->alive() || !h->onTap) continue;
            // A copy is called because the listener may remove its own object, and markRemoved
            // would then clear onTap while it is running.
            auto fn = h->onTap;
            if (fn(ev)) {
                handled = true;
                if (!byKey) keyFocus_->touched(h, layerAtTap);
                break;
            }
        }
    }
    --dispatchDepth_;
    settle();
    return handled;
}

// ---------------------------------------------------------------- display

Obj Engine::newText(const Obj& parent, const std::string& text, double x, double y, const std::string& font,
                    double size) {
    return engine::newText(parent, metrics_, text, x, y, font, size);
}

void Engine::setText(const Obj& t, const std::string& text) {
    // The same text is not measured again, so after a change of font or fontSize alone the free
    // function engine::setText has to be called.
    if (t && t->text != text) engine::setText(t, metrics_, text);
}

bool Engine::render(Canvas& canvas, bool full) {
    if (!frame_) {
        frame_ = std::make_unique<FrameRecord>();
        lastFrame_ = std::make_unique<FrameRecord>();
    }
    // The frame is first written down, then compared with the last one this canvas drew:
    // whatever moved it (a property set, a tween, a timer, a new scene, another screen's new
    // kind of object) shows as a different list of calls.
    FrameRecord& f = *frame_;
    f.beginFrame(background);
    drawObject(f, *root_, Affine{}, 1.0, true);
    keyFocus_->drawRing(f);
    f.endFrame();
    // A frame is skipped only if the caller did not ask for a full one, this canvas drew the last
    // one, its pixels still hold and the calls are equal. The canvas is then sent nothing, so it
    // must still have its last picture.
    const bool same = !full && lastCanvas_ == &canvas && !canvas.needsRedraw() && f == *lastFrame_;
    if (same) return false;
    f.replay(canvas);
    // The frame just drawn becomes the one to compare with, and the older record is the next to be
    // written.
    std::swap(frame_, lastFrame_);
    lastCanvas_ = &canvas;
    ++framesDrawn_;
    return true;
}

void Engine::renderTree(Canvas& canvas, const Obj& tree, const Color& bg) {
    canvas.beginFrame(bg);
    // Starts from the identity, so the position and alpha of the tree's parents do not count.
    // Culling is off, and parts beyond the content area are sent to the canvas too.
    if (tree) drawObject(canvas, *tree, Affine{}, 1.0, false);
    canvas.endFrame();
    // That canvas may be the stage's: its next frame is drawn whole.
    if (&canvas == lastCanvas_) lastCanvas_ = nullptr;
}

// True when the local rectangle under t lies wholly outside the content area (with a unit to
// spare for pixel rounding), so that drawing it would change no pixel.
static bool outside(const Affine& t, double x0, double y0, double w, double h, double W, double H) {
    // All four corners are needed, as a rotation can make any of them the outermost. The box
    // around them is never smaller than the shape, so a wrong guess only costs a needless draw.
    // With W at 100, a left edge at 100.5 is still drawn and one at 101.5 is not.
    double xs[4], ys[4];
    t.apply(x0, y0, xs[0], ys[0]);
    t.apply(x0 + w, y0, xs[1], ys[1]);
    t.apply(x0, y0 + h, xs[2], ys[2]);
    t.apply(x0 + w, y0 + h, xs[3], ys[3]);
    const double minX = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
    const double maxX = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
    const double minY = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
    const double maxY = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
    constexpr double kSpare = 1;
    return maxX < -kSpare || minX > W + kSpare || maxY < -kSpare || minY > H + kSpare;
}

void Engine::drawObject(Canvas& canvas, const DisplayObject& o, const Affine& parentT, double parentA, bool cull) {
    // A hidden or fully transparent group ends here with its whole subtree.
    if (!o.visible || o.alpha <= 0) return;
    Affine t = parentT * o.localTransform();
    // The cap keeps an alpha of 1.5 from undoing a parent's fade: under a parent at 0.5 the result
    // is 0.5, not 0.75.
    double a = parentA * std::min(1.0, o.alpha);
    double x0 = -o.anchorX * o.width, y0 = -o.anchorY * o.height;
    // Groups are never culled, because their width and height say nothing about where their
    // children lie.
    if (cull && o.kind != Kind::Group) {
        const bool circle = o.kind == Kind::Circle;
        // A circle is drawn around its local origin whatever its anchor, so its box comes from the
        // radius.
        if (circle ? outside(t, -o.radius, -o.radius, 2 * o.radius, 2 * o.radius, contentW_, contentH_)
                   : outside(t, x0, y0, o.width, o.height, contentW_, contentH_))
            return;
    }
    switch (o.kind) {
        case Kind::Group:
            for (std::size_t i = 0; i < o.children.size(); ++i) drawObject(canvas, *o.children[i], t, a, cull);
            break;
        case Kind::Rect:
            canvas.fillRect(t, x0, y0, o.width, o.height, o.fill, a);
            break;
        case Kind::Circle:
            canvas.fillCircle(t, o.radius, o.fill, a);
            break;
        case Kind::Image:
            canvas.drawImage(t, o.image, nullptr, x0, y0, o.width, o.height, o.fill, a);
            break;
        case Kind::Sheet: {
            int f = o.currentFrame(now_);
            // An index outside the frames gives a null source, so the lookup never reads past the
            // vector.
            const SheetFrame* src =
                (f >= 0 && static_cast<std::size_t>(f) < o.frames.size()) ? &o.frames[static_cast<std::size_t>(f)] : nullptr;
            canvas.drawImage(t, o.image, src, x0, y0, o.width, o.height, o.fill, a);
            break;
        }
        case Kind::Text:
            if (!o.text.empty()) canvas.drawText(t, o.font, o.fontSize, o.text, x0, y0, o.width, o.height, o.fill, a);
            break;
    }
}

}  // namespace engine
