/*
 * Switches between named scenes and shows at most one overlay above them. Public calls become
 * requests in a queue, which is worked off one by one when no step or event dispatch is running.
 * Each change calls the Will handlers, starts tweens and records them in a transition; finishing
 * that transition puts the views in their final state and calls the Did handlers. Scenes stay in
 * scenes_ until removed, while an overlay is built for each showing and destroyed once hidden.
 */
#include "engine/Scenes.h"

namespace engine {

namespace {
const char* const kEffects[] = {"crossFade", "fade", "fromLeft", "fromRight"};
}

bool SceneManager::knownEffect(const std::string& effect) {
    for (const char* e : kEffects)
        if (effect == e) return true;
    return false;
}

void SceneManager::define(const std::string& name, SceneFactory factory) { factories_[name] = std::move(factory); }

Scene* SceneManager::get(const std::string& name) const {
    // Loaded scenes are searched first, so a scene hides an overlay of the same name.
    auto it = scenes_.find(name);
    if (it != scenes_.end()) return it->second.get();
    if (overlay_ && overlay_->name == name) return overlay_.get();
    return nullptr;
}

void SceneManager::gotoScene(const std::string& name, const std::string& effect, std::int64_t time) {
    request({Request::Goto, name, effect, time, false});
}
void SceneManager::showOverlay(const std::string& name, bool modal, const std::string& effect, std::int64_t time) {
    request({Request::ShowOverlay, name, effect, time, modal});
}
void SceneManager::hideOverlay(const std::string& effect, std::int64_t time) {
    request({Request::HideOverlay, "", effect, time, false});
}
void SceneManager::removeScene(const std::string& name) { request({Request::Remove, name, "", 0, false}); }

// Does not go through the queue: the scene is created at once but not shown. A loaded or unknown
// name changes nothing.
void SceneManager::loadScene(const std::string& name) { ensure(name); }

void SceneManager::request(Request r) {
    pending_.push_back(std::move(r));
    // Requests made during a step or dispatch only wait here, so the tree does not change under
    // code that is walking it.
    if (!inStep_ && !engine_.dispatching()) applyPending();
}

void SceneManager::applyPending() {
    // A handler called from the loop below may make another request. It is only queued then, and
    // the running loop picks it up after the current one has finished.
    if (applying_) return;
    applying_ = true;
    while (!pending_.empty()) {
        // Taken off the queue before it is handled, because the handlers may append to the same
        // queue.
        Request r = std::move(pending_.front());
        pending_.pop_front();
        switch (r.kind) {
            case Request::Goto: doGoto(r); break;
            case Request::ShowOverlay: doShowOverlay(r); break;
            case Request::HideOverlay: doHideOverlay(r); break;
            case Request::Remove: doRemove(r.name); break;
        }
    }
    applying_ = false;
}

Scene* SceneManager::ensure(const std::string& name) {
    if (auto it = scenes_.find(name); it != scenes_.end()) return it->second.get();
    auto f = factories_.find(name);
    if (f == factories_.end()) return nullptr;
    auto scene = f->second(engine_);
    scene->name = name;
    scene->view->name = name;
    Scene* raw = scene.get();
    // Stored before create() runs, so the scene can already be found by name from inside it. The
    // raw pointer stays valid because only the ownership moves.
    scenes_[name] = std::move(scene);
    raw->create();
    return raw;
}

void SceneManager::finishTransitions() {
    finishSceneTransition();
    finishOverlayTransition();
}

void SceneManager::finishSceneTransition() {
    if (!transition_) return;
    // Moving the transition out first makes a nested call return at once, so the Did handlers run
    // only once.
    auto t = std::move(transition_);
    for (TweenId id : t->tweens) engine_.cancelTween(id);
    if (t->from) {
        // The outgoing view leaves the tree but the scene stays loaded, so its alpha and x are
        // reset for the next time it is shown.
        t->from->view->detach();
        t->from->view->alpha = 1;
        t->from->view->x = 0;
    }
    t->to->view->alpha = 1;
    t->to->view->x = 0;
    if (t->from) t->from->hide(Phase::Did, nullptr);
    t->to->show(Phase::Did);
}

void SceneManager::doGoto(const Request& r) {
    // A running change is completed first, so its Did handlers come before any Will handler of the
    // new one. This happens even if the new request then turns out to lead nowhere.
    finishSceneTransition();
    Scene* target = ensure(r.name);
    if (!target || target == current_) return;
    // A scene change takes any overlay with it.
    if (overlay_) {
        finishOverlayTransition();
        // Asked again because an overlay that was already hiding has been destroyed by the call
        // above. One that is still up goes through both hide phases with no animation.
        if (overlay_) {
            Scene* parent = overlayParent_;
            overlay_->hide(Phase::Will, parent);
            overlay_->hide(Phase::Did, parent);
            overlay_->view->removeSelf();
            overlay_->destroy();
            overlay_.reset();
        }
    }
    Scene* from = current_;
    target->view->alpha = 1;
    target->view->x = 0;
    engine_.sceneLayer()->insert(target->view);
    // The outgoing scene settles first (a finished run is recorded there), then the new one shows.
    if (from) from->hide(Phase::Will, nullptr);
    target->show(Phase::Will);
    // Set only after both Will calls, so during them current_ is still the outgoing scene.
    current_ = target;

    auto t = std::make_unique<Transition>();
    t->from = from;
    t->to = target;
    std::int64_t time = r.time;
    const double W = engine_.contentW();
    if (time > 0 && r.effect == "crossFade") {
        target->view->alpha = 0;
        t->tweens.push_back(engine_.tween(target->view, {.alpha = 1.0, .time = time}));
        if (from) t->tweens.push_back(engine_.tween(from->view, {.alpha = 0.0, .time = time}));
    } else if (time > 0 && r.effect == "fade") {
        target->view->alpha = 0;
        // The old scene fades out in the first half and the new one in the second. For a time of
        // 501 that is 250, then a delay of 250 and 251 more, which adds up exactly.
        if (from) t->tweens.push_back(engine_.tween(from->view, {.alpha = 0.0, .time = time / 2}));
        t->tweens.push_back(engine_.tween(target->view, {.alpha = 1.0, .time = time - time / 2, .delay = time / 2}));
    } else if (time > 0 && (r.effect == "fromLeft" || r.effect == "fromRight")) {
        // Only the new view moves, from one content width to the side; the old one stays in place
        // until the transition finishes.
        target->view->x = r.effect == "fromLeft" ? -W : W;
        t->tweens.push_back(engine_.tween(target->view, {.x = 0.0, .time = time}));
    } else {
        // An unknown effect or a time that is not positive makes the change immediate.
        time = 0;
    }
    transition_ = std::move(t);
    if (time == 0) {
        finishSceneTransition();
        return;
    }
    Transition* mine = transition_.get();
    // This tween animates nothing and serves as the clock for the whole transition. Comparing with
    // mine keeps a late callback from finishing a transition that has since replaced this one.
    transition_->tweens.push_back(engine_.tween(target->view, {.time = time, .onComplete = [this, mine] {
        if (transition_.get() == mine) finishSceneTransition();
    }}));
}

void SceneManager::finishOverlayTransition() {
    if (!overlayTransition_) return;
    auto t = std::move(overlayTransition_);
    for (TweenId id : t->tweens) engine_.cancelTween(id);
    if (overlayHiding_) {
        overlayHiding_ = false;
        // Ownership leaves overlay_ before the handlers run, so they already find no overlay,
        // while the local pointer keeps it alive until destroy() has returned.
        std::unique_ptr<Scene> o = std::move(overlay_);
        Scene* parent = overlayParent_;
        overlayParent_ = nullptr;
        // The hide handlers report back to the parent; the overlay is gone afterwards.
        o->hide(Phase::Did, parent);
        o->view->removeSelf();
        o->destroy();
    } else {
        overlay_->view->alpha = 1;
        overlay_->view->x = 0;
        overlay_->show(Phase::Did);
    }
}

// Runs an overlay's transition; it finishes at once when it takes no time.
void SceneManager::startOverlayTransition(std::unique_ptr<Transition> t, const Obj& v, std::int64_t time) {
    // Stored before the time is tested, because finishing works on the member and would do nothing
    // without it.
    overlayTransition_ = std::move(t);
    if (time <= 0) {
        finishOverlayTransition();
        return;
    }
    Transition* mine = overlayTransition_.get();
    overlayTransition_->tweens.push_back(engine_.tween(v, {.time = time, .onComplete = [this, mine] {
        if (overlayTransition_.get() == mine) finishOverlayTransition();
    }}));
}

void SceneManager::doShowOverlay(const Request& r) {
    // An overlay on its way out is completed to make room. One that is staying wins, and the new
    // request is dropped.
    if (overlay_ && overlayHiding_) finishOverlayTransition();
    if (overlay_) return;   // at most one overlay at a time
    auto f = factories_.find(r.name);
    if (f == factories_.end()) return;
    // Built straight from the factory instead of through ensure(), so it does not enter scenes_
    // and starts fresh each time.
    overlay_ = f->second(engine_);
    overlay_->name = r.name;
    overlay_->view->name = r.name;
    overlay_->isOverlay = true;
    overlay_->view->modal = r.modal;
    overlayParent_ = current_;
    overlay_->create();
    engine_.overlayLayer()->insert(overlay_->view);
    overlay_->show(Phase::Will);

    auto t = std::make_unique<Transition>();
    t->to = overlay_.get();
    // An unknown effect gets no time, so the last branch below is reached only by the two sliding
    // effects.
    std::int64_t time = knownEffect(r.effect) ? r.time : 0;
    const double W = engine_.contentW();
    Obj v = overlay_->view;
    if (time > 0 && (r.effect == "crossFade" || r.effect == "fade")) {
        v->alpha = 0;
        t->tweens.push_back(engine_.tween(v, {.alpha = 1.0, .time = time}));
    } else if (time > 0) {
        v->x = r.effect == "fromLeft" ? -W : W;
        t->tweens.push_back(engine_.tween(v, {.x = 0.0, .time = time}));
    }
    startOverlayTransition(std::move(t), v, time);
}

void SceneManager::doHideOverlay(const Request& r) {
    if (!overlay_ || overlayHiding_) return;
    // If the overlay is still appearing, it gets its show Did call before the hide Will call,
    // which keeps the phases in order.
    finishOverlayTransition();
    if (!overlay_) return;
    overlayHiding_ = true;
    Obj v = overlay_->view;
    v->interactive = false;   // an overlay that has started to hide answers no control
    overlay_->hide(Phase::Will, overlayParent_);
    if (!overlay_ || !overlayHiding_) return;

    auto t = std::make_unique<Transition>();
    t->to = overlay_.get();
    std::int64_t time = knownEffect(r.effect) ? r.time : 0;
    const double W = engine_.contentW();
    if (time > 0 && (r.effect == "crossFade" || r.effect == "fade")) {
        t->tweens.push_back(engine_.tween(v, {.alpha = 0.0, .time = time}));
    } else if (time > 0) {
        // Leaves towards the side it is named after: fromLeft ends at minus the content width,
        // fromRight at plus.
        t->tweens.push_back(engine_.tween(v, {.x = r.effect == "fromLeft" ? -W : W, .time = time}));
    }
    startOverlayTransition(std::move(t), v, time);
}

void SceneManager::doRemove(const std::string& name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) return;
    // The transition holds plain pointers to its scenes, so it has to be finished before one of
    // them is destroyed.
    if (transition_ && (transition_->from == it->second.get() || transition_->to == it->second.get()))
        finishSceneTransition();
    if (it->second.get() == current_) return;   // the scene in front stays
    std::unique_ptr<Scene> s = std::move(it->second);
    // The name is free before destroy() runs, so get() no longer finds the scene, and a later
    // request for it builds a new one.
    scenes_.erase(it);
    s->view->removeSelf();
    s->destroy();
}

}  // namespace engine
