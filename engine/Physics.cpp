/*
 * Keeps bodies in reusable slots, moves their display objects at constant velocity and reports
 * each pair of boxes when it starts to overlap. A BodyId joins a slot index with a generation, and
 * get() turns it into a body or null for the other methods. step() divides the time, moves the
 * objects and calls detect(), which compares the current overlaps with touching_ from the previous
 * pass. Listeners run only after that comparison, so they may add or remove bodies.
 */
#include "engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {

BodyId Physics::addBody(const Obj& obj, const std::string& type, int id) {
    std::uint32_t idx;
    if (!free_.empty()) {
        idx = free_.back();
        free_.pop_back();
    } else {
        idx = static_cast<std::uint32_t>(bodies_.size());
        bodies_.emplace_back();
    }
    Body& b = bodies_[idx];
    // A new generation for each use of the slot makes ids of its earlier bodies fail in get().
    // Zero is skipped on wrap-around because it marks an id that is never live.
    b.generation = b.generation + 1;
    if (b.generation == 0) b.generation = 1;
    b.live = true;
    // Unlike the slot index, this number is not reused, so it can both order bodies by age and
    // name them in touching_.
    b.seq = ++seq_;
    b.obj = obj;
    b.type = type;
    b.id = id;
    b.vx = b.vy = 0;
    return BodyId{idx, b.generation};
}

Physics::Body* Physics::get(BodyId id) {
    if (id.index >= bodies_.size()) return nullptr;
    // The pointer is good only until the next addBody(), which may grow the vector and move the
    // bodies.
    Body& b = bodies_[id.index];
    return (b.live && b.generation == id.generation) ? &b : nullptr;
}

const Physics::Body* Physics::get(BodyId id) const {
    return const_cast<Physics*>(this)->get(id);
}

void Physics::removeBody(BodyId id) {
    Body* b = get(id);
    if (!b) return;
    std::uint64_t s = b->seq;
    // Pairs of the removed body are dropped by sequence number while the iterator moves on through
    // the erase result.
    for (auto it = touching_.begin(); it != touching_.end();)
        it = (it->first == s || it->second == s) ? touching_.erase(it) : std::next(it);
    b->live = false;
    b->obj.reset();
    free_.push_back(id.index);
}

bool Physics::alive(BodyId b) const { return get(b) != nullptr; }

void Physics::setVelocity(BodyId id, double vx, double vy) {
    if (Body* b = get(id)) {
        b->vx = vx;
        b->vy = vy;
    }
}

void Physics::velocity(BodyId id, double& vx, double& vy) const {
    vx = vy = 0;
    if (const Body* b = get(id)) {
        vx = b->vx;
        vy = b->vy;
    }
}

const std::string& Physics::type(BodyId id) const {
    // The function returns a reference, so a dead id needs a string that outlives the call.
    static const std::string none;
    const Body* b = get(id);
    return b ? b->type : none;
}

int Physics::userId(BodyId id) const {
    const Body* b = get(id);
    return b ? b->id : 0;
}

Obj Physics::object(BodyId id) const {
    const Body* b = get(id);
    return b ? b->obj : nullptr;
}

void Physics::stop() {
    running_ = false;
    // Bodies that still overlap after a stop() and start() are reported again; pause() keeps the
    // set, so they are not.
    touching_.clear();
}

bool Physics::box(const Body& b, double& x0, double& y0, double& x1, double& y1) const {
    const DisplayObject& o = *b.obj;
    if (!o.alive()) return false;
    Affine t = o.worldTransform();
    double lx0 = -o.anchorX * o.width, ly0 = -o.anchorY * o.height;
    double xs[4], ys[4];
    t.apply(lx0, ly0, xs[0], ys[0]);
    t.apply(lx0 + o.width, ly0, xs[1], ys[1]);
    t.apply(lx0, ly0 + o.height, xs[2], ys[2]);
    t.apply(lx0 + o.width, ly0 + o.height, xs[3], ys[3]);
    x0 = *std::min_element(xs, xs + 4);
    x1 = *std::max_element(xs, xs + 4);
    y0 = *std::min_element(ys, ys + 4);
    y1 = *std::max_element(ys, ys + 4);
    return true;
}

void Physics::step(std::int64_t dtMs) {
    if (!running_ || dtMs <= 0) return;
    // Sub-steps: no body may move further than half of the thinnest box in one of them.
    double maxMove = 0, minSide = 1e9;
    for (const Body& b : bodies_) {
        if (!b.live || !b.obj->alive()) continue;
        // Takes the longer axis of the move. A speed of 600 over 50 ms is 30 units; with a
        // thinnest side of 20 the limit is 10 per sub-step, giving 3 sub-steps. The count is
        // capped at 256.
        maxMove = std::max(maxMove, std::max(std::fabs(b.vx), std::fabs(b.vy)) * dtMs / 1000.0);
        double w = std::fabs(b.obj->width * b.obj->xScale), h = std::fabs(b.obj->height * b.obj->yScale);
        // Zero sides are left out, since they would make the divisor below zero.
        if (w > 0) minSide = std::min(minSide, w);
        if (h > 0) minSide = std::min(minSide, h);
    }
    int sub = 1;
    if (maxMove > 0 && minSide < 1e9) sub = std::clamp(static_cast<int>(std::ceil(maxMove / (minSide * 0.5))), 1, 256);
    // Testing running_ each time lets a listener that calls stop() or pause() end the remaining
    // sub-steps.
    for (int i = 0; i < sub && running_; ++i) {
        // Integer split of the step so the sub-steps add up to exactly dtMs.
        double from = static_cast<double>(dtMs) * i / sub, to = static_cast<double>(dtMs) * (i + 1) / sub;
        double dt = (to - from) / 1000.0;
        for (Body& b : bodies_) {
            if (!b.live || !b.obj->alive()) continue;
            b.obj->x += b.vx * dt;
            b.obj->y += b.vy * dt;
        }
        detect();
    }
}

void Physics::detect() {
    struct Entry {
        std::uint32_t index;
        std::uint64_t seq;
        double x0, y0, x1, y1;
    };
    std::vector<Entry> live;
    for (std::uint32_t i = 0; i < bodies_.size(); ++i) {
        const Body& b = bodies_[i];
        if (!b.live) continue;
        Entry e{i, b.seq, 0, 0, 0, 0};
        if (box(b, e.x0, e.y0, e.x1, e.y1)) live.push_back(e);
    }
    // Creation order gives a report order that does not depend on memory or slot reuse.
    std::sort(live.begin(), live.end(), [](const Entry& a, const Entry& b) { return a.seq < b.seq; });
    std::set<std::pair<std::uint64_t, std::uint64_t>> now;
    std::vector<std::pair<BodyId, BodyId>> begins;
    for (std::size_t i = 0; i < live.size(); ++i)
        for (std::size_t j = i + 1; j < live.size(); ++j) {
            const Entry &a = live[i], &b = live[j];
            // The comparisons are strict, so boxes that only share an edge, such as 0 to 10 and 10
            // to 20, do not overlap.
            if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) {
                // The list is sorted by age and j is after i, so the older body comes first and
                // each pair has just one key.
                auto key = std::make_pair(a.seq, b.seq);
                now.insert(key);
                if (!touching_.count(key))
                    begins.emplace_back(BodyId{a.index, bodies_[a.index].generation},
                                        BodyId{b.index, bodies_[b.index].generation});
            }
        }
    // Replaced before any listener runs, so that removeBody() called from one clears its pairs
    // from the new set. Pairs that have parted drop out and can be reported again later.
    touching_ = std::move(now);
    for (auto& [ia, ib] : begins) {
        // A listener may have removed either body, or its object, while earlier reports were handled.
        Body* a = get(ia);
        Body* b = get(ib);
        if (!a || !b || !onBeginContact || !a->obj->alive() || !b->obj->alive()) continue;
        // The contact holds its own copies of objects and types, which stay valid if the listener
        // removes the bodies.
        Contact c{ia, ib, a->obj, b->obj, a->type, b->type, a->id, b->id};
        onBeginContact(c);
    }
}

}  // namespace engine
