#pragma once
// Scenes and overlays with create, show/hide in "will" and "did" phases, and destroy.
// Requests made from callbacks are queued and applied at the end of the step (or at once
// when made outside a step), never in the middle of a dispatch.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Engine.h"

namespace engine {

enum class Phase { Will, Did };

class Scene {
public:
    explicit Scene(Engine& e) : engine(e), scope(e) {}
    virtual ~Scene() = default;
    virtual void create() {}
    virtual void show(Phase) {}
    // parent: for an overlay, the scene below it; nullptr for scenes.
    virtual void hide(Phase, Scene* parent) { (void)parent; }
    virtual void destroy() {}

    Engine& engine;
    Scope scope;                      // the scene's timers, tweens and listeners
    Obj view = newGroup();            // the scene's own layer
    std::string name;
    bool isOverlay = false;
};

using SceneFactory = std::function<std::unique_ptr<Scene>(Engine&)>;

class SceneManager {
public:
    explicit SceneManager(Engine& e) : engine_(e) {}

    void define(const std::string& name, SceneFactory factory);

    void gotoScene(const std::string& name, const std::string& effect = "", std::int64_t time = 0);
    void showOverlay(const std::string& name, bool modal = false, const std::string& effect = "",
                     std::int64_t time = 0);
    void hideOverlay(const std::string& effect = "", std::int64_t time = 0);
    void removeScene(const std::string& name);
    void loadScene(const std::string& name);   // create without showing; applied at once

    Scene* get(const std::string& name) const;
    bool defined(const std::string& name) const { return factories_.count(name) > 0; }
    Scene* current() const { return current_; }
    Scene* overlay() const { return overlay_.get(); }
    std::string currentName() const { return current_ ? current_->name : std::string(); }
    std::string overlayName() const { return overlay_ ? overlay_->name : std::string(); }
    bool transitioning() const { return transition_ != nullptr || overlayTransition_ != nullptr; }

    // Called by the engine at the end of each step, and by requests made outside a step.
    void applyPending();
    void setInStep(bool v) { inStep_ = v; }

    // Every effect name the manager knows; any other name changes at once.
    static bool knownEffect(const std::string& effect);

private:
    struct Request {
        enum Kind { Goto, ShowOverlay, HideOverlay, Remove } kind;
        std::string name, effect;
        std::int64_t time = 0;
        bool modal = false;
    };
    struct Transition {
        Scene* from = nullptr;
        Scene* to = nullptr;
        std::vector<TweenId> tweens;
        bool done = false;
    };
    void request(Request r);
    void doGoto(const Request& r);
    void doShowOverlay(const Request& r);
    void doHideOverlay(const Request& r);
    void doRemove(const std::string& name);
    Scene* ensure(const std::string& name);
    void finishTransitions();
    void finishSceneTransition();
    void finishOverlayTransition();
    void startOverlayTransition(std::unique_ptr<Transition> t, const Obj& v, std::int64_t time);

    Engine& engine_;
    std::map<std::string, SceneFactory> factories_;
    std::map<std::string, std::unique_ptr<Scene>> scenes_;
    Scene* current_ = nullptr;
    std::unique_ptr<Scene> overlay_;
    std::unique_ptr<Scene> hidingOverlay_;
    Scene* overlayParent_ = nullptr;
    std::unique_ptr<Transition> transition_;
    std::unique_ptr<Transition> overlayTransition_;
    bool overlayHiding_ = false;
    std::deque<Request> pending_;
    bool inStep_ = false;
    bool applying_ = false;
};

}  // namespace engine
