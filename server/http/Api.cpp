/*
 * Answers the HTTP calls: handle() routes a request to the store, the in-memory boards or the
 * verifier and gives the Response to a callback. A request passes, in this order, the health
 * paths, the site's files, the draining check, the address limit, the query and the token, before
 * the /v1 routes. Changes go to the store first and then to the boards, so a store failure leaves
 * the boards as they were. A sent run is answered later: submitRun() queues it for checking and
 * joins identical sendings that overlap, and finishRun() stores the result on the verifier's
 * thread.
 */
#include "server/http/Api.h"
#include "server/http/Site.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "server/http/Names.h"
#include "server/http/Tokens.h"

namespace server {

extern const char* const kBuildConfig;

using json = nlohmann::json;

// Built once, on the first call, and shared after that. Without a readable configuration the list
// is empty, and handle() then refuses any achievement id as unknown.
const std::vector<std::string>& achievementCatalogue() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        json cfg = json::parse(kBuildConfig, nullptr, false);
        if (!cfg.is_object() || !cfg.contains("gameNetwork")) return out;
        // The game's tables in its own order; speed entry 1 is a placeholder never sent.
        const char* tables[] = {"playsGcCodes",  "pointsGcCodes",    "pointsGcCodesRev", "pointsGcCodesHC",
                                "speedGcCodes",  "speedGcCodesRev", "speedGcCodesHC",   "useContGcCodes"};
        for (const char* platform : {"ios", "android"}) {
            const json& gn = cfg["gameNetwork"];
            // On a const json, operator[] needs the key to exist, so the platform is checked
            // before it is used; a missing table below counts as an empty list.
            if (!gn.contains(platform)) continue;
            for (const char* t : tables) {
                const json& list = gn[platform].value(t, json::array());
                const bool speed = std::string(t).rfind("speed", 0) == 0;
                for (std::size_t i = speed ? 1 : 0; i < list.size(); ++i)
                    if (list[i].is_string()) out.push_back(list[i].get<std::string>());
            }
        }
        return out;
    }();
    return ids;
}

namespace {

const char* kModes[] = {"normal", "reverse", "hardcore"};

// Answers 1 to 3, the numbering used by runs and boards, or 0 for an unknown word, so callers can
// test it as a condition; "reverse" gives 2.
int modeOf(const std::string& s) {
    for (int m = 0; m < 3; ++m)
        if (s == kModes[m]) return m + 1;
    return 0;
}

Response error(int status, const char* code, const std::string& message) {
    Response r;
    r.status = status;
    r.body = json{{"error", code}, {"message", message}}.dump();
    return r;
}

// The store is out of reach for a moment (a database restarting): nothing was changed, and the
// same request sent again shortly will do.
Response unavailable() {
    Response r = error(503, "unavailable", "the store cannot be reached right now; send it again shortly");
    r.retryAfter = 1;
    return r;
}

Response ok(const json& body, int status = 200) {
    Response r;
    r.status = status;
    r.body = body.dump();
    return r;
}

std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    // Starts behind the leading slash: "/v1/runs/ab" gives v1, runs, ab. A trailing slash adds an
    // empty last segment, so "/v1/runs/" has three and does not match the route with two.
    std::size_t i = 1;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// key=value pairs; false when one is malformed or comes twice.
bool parseQuery(const std::string& q, std::unordered_map<std::string, std::string>& out) {
    std::size_t i = 0;
    while (i < q.size()) {
        std::size_t j = q.find('&', i);
        if (j == std::string::npos) j = q.size();
        const std::string part = q.substr(i, j - i);
        const std::size_t eq = part.find('=');
        if (part.empty() || eq == std::string::npos) return false;
        // emplace refuses a key that is already there, which is how a repeated parameter is found.
        // Keys and values are kept as sent, with no percent-decoding.
        if (!out.emplace(part.substr(0, eq), part.substr(eq + 1)).second) return false;
        i = j + 1;
    }
    return true;
}

// A whole number in [lo, hi] written in plain digits.
bool number(const std::string& s, int lo, int hi, int& out) {
    // Nine digits at most, so the value fits a 32-bit long. On failure out is left alone, and the
    // caller's default survives.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    const long v = std::stol(s);
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

json entryJson(const BoardEntry& e, bool withRank = true) {
    json j = {{"player", e.player}, {"name", e.name}, {"score", e.score}, {"when", isoTime(e.at)},
              {"run", e.run},       {"replay", "/v1/replays/" + e.run}};
    if (withRank) j["rank"] = e.rank;
    return j;
}

json runJson(const Run& r, const std::string& name) {
    return {{"run", r.id},       {"player", r.player},     {"name", name},       {"mode", kModes[r.mode - 1]},
            {"score", r.score},  {"wave", r.wave},         {"gates", r.gates},   {"when", isoTime(r.at)},
            {"replay", "/v1/replays/" + r.id}};
}

}  // namespace

Api::Api(Store& store, Boards& boards, Verifier& verifier, Metrics& metrics, const Limits& limits, Clock clock)
    : store_(store),
      boards_(boards),
      verifier_(verifier),
      metrics_(metrics),
      limits_(limits),
      clock_(std::move(clock)),
      byAddress_(limits.addressRate, limits.addressBurst),
      byToken_(limits.tokenRate, limits.tokenBurst) {}

// The body of a sent run is the replay itself, so it gets its own cap. The target still carries
// its query here, as in "/v1/runs?mode=reverse", hence the test on the beginning.
std::size_t Api::bodyCap(const std::string& method, const std::string& target) const {
    return method == "POST" && target.rfind("/v1/runs", 0) == 0 ? limits_.replayBytes : limits_.jsonBytes;
}

void Api::handle(const Request& req, Done done) {
    const std::size_t qmark = req.target.find('?');
    // Without a question mark qmark is npos, and substr then takes the whole target.
    const std::string path = req.target.substr(0, qmark);
    const std::string query = qmark == std::string::npos ? "" : req.target.substr(qmark + 1);
    const auto seg = segments(path);
    const std::string& m = req.method;
    std::string route = m + " " + path;
    // Captures by reference, so it uses the value route has when the answer is given, and it must
    // not be kept beyond this call. An answer that has to come later needs copies of done and
    // route.
    auto answer = [&](Response r) {
        if (r.route.empty()) r.route = route;
        done(std::move(r));
    };

    // Operation first: no limits, no token.
    if (path == "/healthz" || path == "/readyz" || path == "/metrics") {
        Response r;
        r.contentType = "text/plain; charset=utf-8";
        if (m != "GET") return answer(error(405, "method", "only GET is answered here"));
        // /healthz stays ok while the server drains, but /readyz turns to 503 as soon as draining
        // begins or the store is not ready.
        if (path == "/healthz") r.body = "ok\n";
        else if (path == "/metrics") r.body = metrics_.text(), r.contentType = "text/plain; version=0.0.4";
        else if (draining_ || !store_.ready()) r.status = 503, r.body = "not ready\n";
        else r.body = "ready\n";
        return answer(std::move(r));
    }
    // Paths outside /v1 try the site's files first; this comes before the draining check and the
    // address limit, so neither applies to them.
    if (seg.empty() || seg[0] != "v1")
        if (auto file = siteFile(limits_.siteDir, req)) return answer(std::move(*file));
    if (seg.size() < 2 || seg[0] != "v1") return answer(error(404, "not-found", "there is nothing at " + path));
    // The route's pattern, for the log and metrics: no ids in it.
    route = m + " /v1/" + seg[1];
    if (draining_) {
        Response r = error(503, "draining", "the server is stopping; try again in a moment");
        r.retryAfter = 1;
        return answer(std::move(r));
    }
    // One reading serves both limits, a new player's creation time and the board period, so they
    // agree within a call. A run takes its own time later, in finishRun().
    const std::int64_t now = clock_();
    // Zero lets the request through; another value is the wait handed back in retryAfter. This
    // stands before the token lookup, so a limited address costs no call to the store.
    if (int wait = byAddress_.take(req.remote, now)) {
        ++metrics_.rateLimited;
        Response r = error(429, "rate-limited", "too many requests from this address");
        r.retryAfter = wait;
        return answer(std::move(r));
    }
    std::unordered_map<std::string, std::string> params;
    if (!parseQuery(query, params)) return answer(error(400, "bad-query", "the query is malformed"));

    // The caller, when a token came: nothing when none did; a refusal when it is wrong.
    std::optional<Player> me;
    std::optional<Response> authError;
    if (!req.authorization.empty()) {
        const std::string prefix = "Bearer ";
        // A header of another scheme leaves the token empty and ends as bad-token below.
        const std::string token = req.authorization.rfind(prefix, 0) == 0 ? req.authorization.substr(prefix.size()) : "";
        std::string stored;
        const std::string hash = sha256(token);
        try {
            // Only 64 hex digits, the form of the tokens drawn below with randomHex(32), reach the
            // store. This try is separate because the lookup comes before the one around the
            // routes.
            if (isHex(token, 64)) me = store_.playerByTokenHash(hash, stored);
        } catch (const StoreUnavailable&) {
            return answer(unavailable());
        } catch (const StoreError&) {
            return answer(error(500, "internal", "the store failed; nothing was changed"));
        }
        if (me && !sameSecret(stored, hash)) me.reset();
        // The refusal is kept, not sent: calls that need no player, such as reading a run, still
        // go through. needMe() and the boards give it out.
        if (!me) authError = error(401, "bad-token", "the token is not one of a player's");
    }
    // Must return nothing before me is used as a player. It also takes from the token's allowance,
    // so call it once per request. A wrong token and a missing one get different codes.
    auto needMe = [&]() -> std::optional<Response> {
        if (authError) return authError;
        if (!me) return error(401, "no-token", "this call needs Authorization: Bearer <token>");
        if (int wait = byToken_.take(me->id, now)) {
            ++metrics_.rateLimited;
            Response r = error(429, "rate-limited", "too many requests with this token");
            r.retryAfter = wait;
            return r;
        }
        return std::nullopt;
    };
    auto mine = [&](Response r) {
        if (me) r.player = me->id;
        return r;
    };
    auto parseBody = [&](json& body) {
        // With exceptions switched off, malformed text comes back as a discarded value, which the
        // next line turns into false.
        body = json::parse(req.body, nullptr, false);
        return !body.is_discarded() && body.is_object();
    };

    // The body's "name", as it is stored; or the refusal.
    auto nameOfBody = [&](std::string& name) -> std::optional<Response> {
        json body;
        if (!parseBody(body)) return error(400, "bad-json", "the body is not a JSON object");
        if (!body.contains("name") || !body["name"].is_string()) return error(400, "bad-name", "the body has no \"name\" text");
        std::string why;
        auto n = normalName(body["name"].get_ref<const std::string&>(), why);
        if (!n) return error(400, "bad-name", why);
        name = std::move(*n);
        return std::nullopt;
    };

    try {
        if (seg[1] == "players") {
            if (seg.size() == 2) {
                if (m != "POST") return answer(error(405, "method", "use POST to make a player"));
                std::string name;
                if (auto e = nameOfBody(name)) return answer(*e);
                // addPlayer() answering false means the id is taken. A new id and token are drawn,
                // four times at most, before giving up with 500.
                for (int attempt = 0; attempt < 4; ++attempt) {
                    Player p{randomHex(16), name, now};
                    const std::string token = randomHex(32);
                    if (!store_.addPlayer(p, sha256(token))) continue;
                    boards_.setName(p.id, p.name);
                    // The store was given just the hash, so this answer is where the player
                    // receives the token.
                    Response r = ok({{"id", p.id}, {"token", token}, {"name", p.name}}, 201);
                    r.player = p.id;
                    return answer(std::move(r));
                }
                return answer(error(500, "internal", "could not draw a free id"));
            }
            if (seg.size() != 3 || seg[2] != "me") return answer(error(404, "not-found", "there is nothing at " + path));
            route = m + " /v1/players/me";
            if (auto e = needMe()) return answer(*e);
            if (m == "GET")
                return answer(mine(ok({{"id", me->id},
                                       {"name", me->name},
                                       {"created", isoTime(me->created)},
                                       {"achievements", store_.achievements(me->id)}})));
            if (m == "PATCH") {
                std::string name;
                if (auto e = nameOfBody(name)) return answer(*e);
                // The player may have been removed since the token was looked up.
                if (!store_.renamePlayer(me->id, name)) return answer(error(404, "not-found", "the player is gone"));
                boards_.setName(me->id, name);
                return answer(mine(ok({{"id", me->id}, {"name", name}})));
            }
            if (m == "DELETE") {
                // The store goes first: if it throws, the boards still show the player, in step
                // with what is stored.
                store_.removePlayer(me->id);
                boards_.removePlayer(me->id);
                Response r;
                r.status = 204;
                r.contentType.clear();
                return answer(mine(std::move(r)));
            }
            return answer(error(405, "method", "use GET, PATCH or DELETE on /v1/players/me"));
        }

        if (seg[1] == "runs") {
            if (seg.size() == 2) {
                if (m != "POST") return answer(error(405, "method", "use POST to send a run"));
                if (auto e = needMe()) return answer(*e);
                int mode = 0;
                // Without the parameter mode stays 0 and is passed on like that; the run is later
                // stored under the verdict's mode. Another key or an unknown mode is refused.
                for (const auto& [k, v] : params) {
                    if (k != "mode" || !(mode = modeOf(v)))
                        return answer(error(400, "bad-query", "the only parameter is mode=normal|reverse|hardcore"));
                }
                // Answered later, from a verifier's thread: nothing of this call's frame may go with it.
                return submitRun(req, *me, mode, [done, route](Response r) {
                    r.route = route;
                    done(std::move(r));
                });
            }
            // Run ids are 32 hex digits, cut from the hash of the body, so other words are
            // answered without asking the store.
            if (seg.size() != 3 || !isHex(seg[2], 32)) return answer(error(404, "not-found", "there is no such run"));
            if (m != "GET") return answer(error(405, "method", "use GET on a run"));
            auto r = store_.run(seg[2]);
            if (!r) return answer(error(404, "not-found", "there is no such run"));
            // The player may be gone by now; the run is then shown with an empty name.
            auto p = store_.player(r->player);
            return answer(ok(runJson(*r, p ? p->name : "")));
        }

        if (seg[1] == "replays") {
            if (seg.size() != 3 || !isHex(seg[2], 32)) return answer(error(404, "not-found", "there is no such replay"));
            if (m != "GET") return answer(error(405, "method", "use GET on a replay"));
            auto bytes = store_.replay(seg[2]);
            if (!bytes) return answer(error(404, "not-found", "there is no such replay"));
            Response r;
            r.body = std::move(*bytes);
            r.contentType = "application/x-quillop-replay";
            return answer(std::move(r));
        }

        if (seg[1] == "boards") {
            if (seg.size() != 4) return answer(error(404, "not-found", "a board is /v1/boards/{mode}/{period}"));
            if (m != "GET") return answer(error(405, "method", "use GET on a board"));
            const int mode = modeOf(seg[2]);
            if (!mode) return answer(error(404, "unknown-mode", "the modes are normal, reverse and hardcore"));
            Period period;
            if (seg[3] == "today") period = Period::Today;
            else if (seg[3] == "week") period = Period::Week;
            else if (seg[3] == "all") period = Period::All;
            else return answer(error(404, "unknown-period", "the periods are today, week and all"));
            // Boards can be read without a token, but a wrong one is refused instead of being
            // taken for none.
            if (authError) return answer(*authError);
            int top = 10, k = 5;
            bool around = false;
            for (const auto& [key, v] : params) {
                // A parameter that fits continues the loop; one that is unknown or out of range,
                // such as top=0, falls through to the 400 below.
                if (key == "top" && number(v, 1, 100, top)) continue;
                if (key == "around" && v == "me") {
                    around = true;
                    continue;
                }
                if (key == "n" && number(v, 0, 50, k)) continue;
                return answer(error(400, "bad-query", "top is 1 to 100, around is me, n is 0 to 50"));
            }
            // top and k have defaults, so their values cannot show whether they were sent; the
            // parameters themselves are asked.
            if (around && params.count("top")) return answer(error(400, "bad-query", "ask for top or around, not both"));
            if (!around && params.count("n")) return answer(error(400, "bad-query", "n goes with around=me"));
            // around=me needs a player, and me->id below relies on this check. A plain top list
            // does not use up the token's allowance.
            if (around)
                if (auto e = needMe()) return answer(*e);
            BoardView v = around ? boards_.around(mode, period, me->id, k, now)
                                 : boards_.top(mode, period, top, me ? me->id : "", now);
            json entries = json::array();
            for (const auto& e : v.entries) entries.push_back(entryJson(e));
            json body = {{"mode", kModes[mode - 1]},
                         {"period", seg[3]},
                         {"start", v.start < 0 ? json(nullptr) : json(isoTime(v.start))},
                         {"players", v.players},
                         {"entries", std::move(entries)}};
            // Without a token there is no "me" at all; null means the caller is known but has no
            // entry on this board.
            if (me) body["me"] = v.me ? entryJson(*v.me) : json(nullptr);
            // Mode and period are left out, so requests for the different boards are counted as
            // one route.
            route = "GET /v1/boards";
            return answer(mine(ok(body)));
        }

        if (seg[1] == "achievements" && seg.size() == 2) {
            const auto& catalogue = achievementCatalogue();
            if (m == "GET") {
                const std::int64_t players = store_.playerCount();
                std::unordered_map<std::string, std::int64_t> held;
                for (auto& [id, n] : store_.achievementHolders()) held[id] = n;
                json list = json::array();
                // Goes by the catalogue, so achievements nobody holds are listed with 0. The share
                // is holders over players, 3 of 12 giving 0.25, and 0 when there are no players.
                for (const auto& id : catalogue) {
                    const std::int64_t n = held.count(id) ? held[id] : 0;
                    list.push_back({{"id", id}, {"holders", n}, {"share", players ? double(n) / double(players) : 0.0}});
                }
                return answer(ok({{"players", players}, {"achievements", std::move(list)}}));
            }
            if (m != "POST") return answer(error(405, "method", "use GET or POST on /v1/achievements"));
            if (auto e = needMe()) return answer(*e);
            json body;
            // The tests run left to right: the body must be an object with "ids" before its type
            // and length can be looked at.
            if (!parseBody(body) || !body.contains("ids") || !body["ids"].is_array() || body["ids"].size() > 100)
                return answer(error(400, "bad-json", "the body is not {\"ids\":[at most 100 ids]}"));
            std::vector<std::string> ids;
            // The whole list is checked before anything is stored, so one unknown id refuses them
            // all.
            for (const json& id : body["ids"]) {
                if (!id.is_string() || std::find(catalogue.begin(), catalogue.end(), id.get<std::string>()) == catalogue.end())
                    return answer(error(400, "unknown-achievement",
                                        "\"" + (id.is_string() ? id.get<std::string>().substr(0, 40) : id.dump().substr(0, 40)) +
                                            "\" is not an achievement of the game"));
                ids.push_back(id.get<std::string>());
            }
            return answer(mine(ok({{"unlocked", store_.addAchievements(me->id, ids)}})));
        }
        return answer(error(404, "not-found", "there is nothing at " + path));
    } catch (const StoreUnavailable&) {
        return answer(unavailable());
    } catch (const StoreError& e) {
        return answer(error(500, "internal", "the store failed; nothing was changed"));
    }
}

void Api::submitRun(const Request& req, const Player& p, int mode, Done done) {
    // The id comes from the bytes alone, so the same replay sent again has the same id, whoever
    // sends it and with whatever mode.
    const std::string runId = hex(sha256(req.body)).substr(0, 32);
    // Sent before: the first answer, as it was.
    if (auto first = store_.answerOf(runId)) {
        metrics_.accepted(false);
        Response r;
        r.body = std::move(*first);
        r.player = p.id;
        return done(std::move(r));
    }
    {
        // Looking and reserving happen under one lock, so of several equal sendings that overlap,
        // one goes to the verifier and the rest leave their callbacks here.
        std::lock_guard<std::mutex> l(inFlightLock_);
        auto it = inFlight_.find(runId);
        if (it != inFlight_.end()) {
            it->second.push_back(std::move(done));
            return;
        }
        // The empty list marks the run as being checked. From here on finish() must run on each
        // way out, or later sendings of these bytes would wait for good.
        inFlight_[runId];
    }
    // Takes the waiting callbacks and clears the mark under the lock, then calls them without it,
    // so a slow callback does not hold up other runs.
    auto finish = [this, runId](Response first, Done own) {
        std::vector<Done> waiting;
        {
            std::lock_guard<std::mutex> l(inFlightLock_);
            waiting = std::move(inFlight_[runId]);
            inFlight_.erase(runId);
        }
        // The others that sent it meanwhile hear what a second sending hears.
        for (auto& d : waiting) {
            Response again = first;
            // Just one sending created the run; the others get 200 with the same body and count as
            // repeats.
            if (again.status == 201) again.status = 200, metrics_.accepted(false);
            d(std::move(again));
        }
        own(std::move(first));
    };
    // The job may run after req is gone, so it owns copies of the player and the bytes. done is
    // copied, not moved, because the full-queue case below still needs it.
    const bool queued = verifier_.submit(req.body, mode, [this, p, runId, bytes = req.body, done, finish](Verdict v) mutable {
        Response r;
        try {
            // The try in handle() does not reach this thread, so store errors become answers here,
            // and finish() still runs after them.
            r = finishRun(p, runId, bytes, v);
        } catch (const StoreUnavailable&) {
            r = unavailable();
        } catch (const StoreError&) {
            r = error(500, "internal", "the store failed; the run was not kept");
        }
        finish(std::move(r), std::move(done));
    });
    // Nothing was queued, so the reservation is given back here; those who joined meanwhile hear
    // the same 503.
    if (!queued) {
        ++metrics_.queueFull;
        Response r = error(503, "busy", "too many runs are waiting to be checked; send it again shortly");
        r.retryAfter = 2;
        finish(std::move(r), std::move(done));
    }
}

Response Api::finishRun(const Player& p, const std::string& runId, const std::string& bytes, const Verdict& v) {
    // A refused run is not stored, so sending it again has it checked again.
    if (!v.ok) {
        metrics_.refused(v.reason);
        Response r = error(422, v.reason.c_str(), v.message);
        r.player = p.id;
        return r;
    }
    metrics_.verified();
    Run run;
    run.id = runId;
    run.player = p.id;
    run.mode = v.mode;
    run.score = v.score;
    run.wave = v.wave;
    run.gates = v.gates;
    // The time is the server's when the check is done, not one taken from the replay or from the
    // sending.
    run.at = clock_();
    // peek() comes before addRun() because the answer, with its "best" part, is stored along with
    // the run. The boards are changed once the store has taken it.
    const Boards::Became b = boards_.peek(run, run.at);
    json body = runJson(run, p.name);
    body["best"] = {{"today", b.today}, {"week", b.week}, {"all", b.all}};
    const Store::Added added = store_.addRun(run, bytes, body.dump());
    Response r;
    r.player = p.id;
    // The store decides the text: when the run was already there, this can be an earlier answer in
    // place of the body built above.
    r.body = added.answer;
    // Just a newly stored run goes on the boards and gets 201; a repeat leaves the boards alone
    // and keeps the default status.
    if (added.fresh) {
        boards_.add(added.run, run.at);
        r.status = 201;
    }
    metrics_.accepted(added.fresh);
    return r;
}

}  // namespace server
