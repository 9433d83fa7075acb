#pragma once
// Sensor contacts only: axis-aligned boxes that move at constant velocities, push nothing,
// and report once when two of them begin to overlap.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/Display.h"

namespace engine {

struct BodyId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;   // 0 is never a live body
    bool operator==(const BodyId&) const = default;
    explicit operator bool() const { return generation != 0; }
};

struct Contact {
    BodyId a, b;          // a was created before b
    Obj objA, objB;
    std::string typeA, typeB;
    int idA = 0, idB = 0;
};

class Physics {
public:
    // The body follows its object: moving the object moves the body, the velocity moves the
    // object (in its parent's space). The box is the object's size times its scale, in
    // content space, so objects under a rotated or flipped group are measured correctly.
    BodyId addBody(const Obj& obj, const std::string& type, int id);
    void removeBody(BodyId b);
    bool alive(BodyId b) const;
    void setVelocity(BodyId b, double vx, double vy);   // units per second
    void velocity(BodyId b, double& vx, double& vy) const;
    const std::string& type(BodyId b) const;
    int userId(BodyId b) const;
    Obj object(BodyId b) const;

    void start() { running_ = true; }
    void stop();                       // forgets the overlap state too
    void pause() { running_ = false; }
    bool running() const { return running_; }

    std::function<void(const Contact&)> onBeginContact;

    // Moves bodies over dtMs and reports new overlaps. A long step is split so that no
    // body moves more than half the thinnest box per sub-step.
    void step(std::int64_t dtMs);

private:
    struct Body {
        std::uint32_t generation = 0;
        bool live = false;
        std::uint64_t seq = 0;
        Obj obj;
        std::string type;
        int id = 0;
        double vx = 0, vy = 0;
    };
    Body* get(BodyId b);
    const Body* get(BodyId b) const;
    void detect();
    bool box(const Body& b, double& x0, double& y0, double& x1, double& y1) const;

    std::vector<Body> bodies_;
    std::vector<std::uint32_t> free_;
    std::uint64_t seq_ = 0;
    bool running_ = false;
    std::set<std::pair<std::uint64_t, std::uint64_t>> touching_;   // by body seq
};

}  // namespace engine
