/*
 * Turns a recorded run into JSON text and back, and measures a played-back run against its record.
 * replayText writes the document; readReplayFile fetches text from disk and hands it to
 * parseReplay, which takes the members in turn through Reader and stops at the first bad one.
 * Failure comes back as an empty optional with one line in `why`, so a half-filled Replay is not
 * handed out. Writer and parser must change together, because the length of a pause entry and the
 * sign of a judged time carry meaning.
 */
#include "game/replay.h"

#include <nlohmann/json.hpp>

#include "platform/BoundedRead.h"
#include "platform/Json.h"

namespace game {

using json = nlohmann::json;

namespace {
// Far beyond any run a person plays (taps come at most ten a second), small enough that a
// hostile file cannot make the game hold or walk through millions of entries.
constexpr std::size_t kMaxTaps = 200000, kMaxJudged = 100000, kMaxPauses = 10000, kMaxContinues = 1000;
// One day, 86400000 ms: the upper bound for taps, judged times, pauses, continues and the quit.
constexpr std::int64_t kMaxTime = 24LL * 3600 * 1000;
// What replayText writes nests three containers deep: the document, its list of pauses, one pause.
constexpr int kMaxDepth = 4;

json device(const Replay& r) {
    return {{"model", r.model},
            {"pixels", {r.pixelW, r.pixelH}},
            {"board", {r.boardW, r.boardH}},
            {"android", r.android},
            {"tall", r.tall}};
}

// Reads members of one object, remembering the first thing wrong.
struct Reader {
    // Both are references, so the parsed document and the caller's string must outlive the Reader.
    const json& obj;
    std::string& why;
    bool ok = true;

    bool fail(const std::string& w) {
        // A later failure leaves the first message in place.
        if (ok) why = w;
        ok = false;
        return false;
    }
    // The pointer leads into the document itself, null when the member is missing. A missing
    // optional member is no failure.
    const json* member(const char* k, bool required = true) {
        auto it = obj.find(k);
        if (it == obj.end()) {
            if (required) fail(std::string("it has no \"") + k + "\"");
            return nullptr;
        }
        return &*it;
    }
    // `out` is written only when the value passes, so a missing optional member returns true and
    // leaves the caller's default standing.
    bool integer(const char* k, std::int64_t lo, std::int64_t hi, std::int64_t& out, bool required = true) {
        const json* v = member(k, required);
        if (!v) return !required;
        if (!v->is_number_integer()) return fail(std::string("its \"") + k + "\" is not a whole number");
        // An unsigned value above `hi` becomes hi + 1 before any conversion to signed, where a
        // huge one would turn negative; the range test below then refuses it. This needs `hi` to
        // be non-negative and below the int64 maximum.
        std::int64_t n = v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(hi)
                             ? hi + 1
                             : v->get<std::int64_t>();
        if (n < lo || n > hi)
            return fail(std::string("its \"") + k + "\" is out of range (" + std::to_string(lo) + " to " +
                        std::to_string(hi) + ")");
        out = n;
        return true;
    }
    // A list of times in ms; ascending when asked (negative entries by their size).
    bool times(const char* k, std::size_t cap, bool signedTimes, std::vector<std::int64_t>& out) {
        // A missing list counts as an empty one.
        const json* v = member(k, false);
        if (!v) return true;
        if (!v->is_array()) return fail(std::string("its \"") + k + "\" is not a list");
        if (v->size() > cap) return fail(std::string("its \"") + k + "\" holds too many entries");
        // Reserved only after the cap check, so the file cannot ask for more than `cap` entries of
        // memory.
        out.reserve(v->size());
        // Starting at -1 lets a first entry of 0 through, where 0 is allowed at all.
        std::int64_t last = -1;
        for (const json& e : *v) {
            if (!e.is_number_integer()) return fail(std::string("its \"") + k + "\" holds something not a whole number");
            // Without this clamp 18446744073709551615 would convert to -1 and pass in a signed
            // list as a failure at 1 ms; as 86400001 it is refused.
            std::int64_t t = e.is_number_unsigned() && e.get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxTime)
                                 ? kMaxTime + 1
                                 : e.get<std::int64_t>();
            // The range first: the most negative number has no positive to turn into.
            if (t < (signedTimes ? -kMaxTime : 0) || t > kMaxTime || (signedTimes && t == 0))
                return fail(std::string("its \"") + k + "\" holds a time out of range");
            const std::int64_t at = t < 0 ? -t : t;
            // Strictly ascending by size: 500, -1200, 1300 passes, while 500, -500 is refused as a
            // repeated time.
            if (at <= last) return fail(std::string("its \"") + k + "\" is out of order");
            last = at;
            out.push_back(t);
        }
        return true;
    }
};
}  // namespace

std::string replayText(const Replay& r) {
    // Made as arrays from the start, so a run without pauses or continues writes [] and not null.
    json pauses = json::array(), continues = json::array();
    // The entry's length tells the two cases apart: a pause at 1500 resumed at 4000 between steps
    // is [1500,4000,1], one never resumed is just [1500].
    for (const auto& p : r.pauses)
        pauses.push_back(p.resumed.at < 0 ? json{p.at} : json{p.at, p.resumed.at, p.resumed.betweenSteps ? 1 : 0});
    for (const auto& c : r.continues) continues.push_back({c.at, c.betweenSteps ? 1 : 0});
    json doc = {{"quillopReplay", kReplayFormat},
                {"rules", r.rules},
                {"game", r.gameVersion},
                {"mode", r.mode},
                {"device", device(r)},
                {"seed", r.seed},
                {"pool", r.pool},
                {"best", r.best},
                {"phase", r.phase},
                {"taps", r.taps},
                {"pauses", pauses},
                {"continues", continues},
                {"judged", r.judged},
                {"outcome", {{"score", r.score}, {"wave", r.wave}, {"gates", r.gates}}}};
    // Left out when the run was not quit; parseReplay then keeps the default of -1.
    if (r.quit >= 0) doc["quit"] = r.quit;
    return doc.dump() + "\n";
}

// Format and rules are checked before the rest, so a replay made for another game says so instead
// of complaining about some member. `why` is written only on failure.
std::optional<Replay> parseReplay(std::string_view text, std::string& why) {
    auto doc = platform::parseJson(text, kMaxDepth);
    // The comma sets `why` first and then returns the empty optional; the same form serves
    // throughout this function.
    if (!doc) return why = "it is not a replay (not JSON, or nested too deep)", std::nullopt;
    if (!doc->is_object() || !doc->contains("quillopReplay")) return why = "it is not a Quillop replay", std::nullopt;
    Reader rd{*doc, why};
    Replay r;
    std::int64_t n = 0;
    // Cannot be null here, since the line above has made sure the member exists.
    const json* fmt = rd.member("quillopReplay");
    if (!fmt->is_number_integer() || fmt->get<std::int64_t>() < 1) return why = "its format number is not valid", std::nullopt;
    if (fmt->get<std::int64_t>() > kReplayFormat)
        return why = "it was saved in replay format " + std::to_string(fmt->get<std::int64_t>()) +
                     ", newer than this game reads (" + std::to_string(kReplayFormat) + ")",
               std::nullopt;
    // Read before the rules because their message names it. It is only shown, so a missing or
    // overlong version becomes "?" and does not refuse the replay.
    if (const json* g = rd.member("game", false); g && g->is_string() && g->get_ref<const std::string&>().size() <= 40)
        r.gameVersion = g->get<std::string>();
    else
        r.gameVersion = "?";
    // `n` is scratch space for the int fields; the ranges given here keep the narrowing casts
    // lossless.
    if (!rd.integer("rules", 1, 1000000, n)) return std::nullopt;
    r.rules = static_cast<int>(n);
    if (r.rules != kRunRules)
        return why = "it needs Quillop " + r.gameVersion + " (run rules " + std::to_string(r.rules) +
                     "); this is Quillop " + kGameVersion + " (run rules " + std::to_string(kRunRules) + ")",
               std::nullopt;
    if (!rd.integer("mode", 1, 3, n)) return std::nullopt;
    r.mode = static_cast<int>(n);

    const json* dev = rd.member("device");
    if (!dev) return std::nullopt;
    if (!dev->is_object()) return why = "its \"device\" is not an object", std::nullopt;
    {
        // A Reader of its own for the nested object, sharing `why` but not `ok`.
        Reader dr{*dev, why};
        // Both numbers must pass before either is stored. The type and size tests come first, as
        // indexing past the end of a const array is undefined.
        auto pair = [&](const char* k, int lo, int hi, int& a, int& b) {
            const json* v = dr.member(k);
            if (!v) return false;
            if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number_integer() || !(*v)[1].is_number_integer())
                return dr.fail(std::string("its \"") + k + "\" is not two whole numbers");
            std::int64_t x = (*v)[0].get<std::int64_t>(), y = (*v)[1].get<std::int64_t>();
            if (x < lo || x > hi || y < lo || y > hi) return dr.fail(std::string("its \"") + k + "\" is out of range");
            a = static_cast<int>(x);
            b = static_cast<int>(y);
            return true;
        };
        const json* model = dr.member("model");
        if (!model) return std::nullopt;
        // The length is counted in bytes, and measured through a reference before the text is
        // copied.
        if (!model->is_string() || model->get_ref<const std::string&>().size() > 100)
            return why = "its device model is not a short text", std::nullopt;
        r.model = model->get<std::string>();
        if (!pair("pixels", 16, 8192, r.pixelW, r.pixelH) || !pair("board", 1, 100000, r.boardW, r.boardH))
            return std::nullopt;
        const json *a = dr.member("android"), *t = dr.member("tall");
        if (!a || !t) return std::nullopt;
        if (!a->is_boolean() || !t->is_boolean()) return why = "its device flags are not true or false", std::nullopt;
        r.android = a->get<bool>();
        r.tall = t->get<bool>();
    }
    // The full range of 32 bits, so any seed fits its field.
    if (!rd.integer("seed", 0, 0xffffffffLL, n)) return std::nullopt;
    r.seed = static_cast<std::uint32_t>(n);
    const json* pool = rd.member("pool");
    if (!pool) return std::nullopt;
    // An empty pool passes; otherwise it holds two, four or six different colours.
    if (!pool->is_array() || pool->size() > 6 || pool->size() % 2 != 0)
        return why = "its \"pool\" is not an even list of at most six colours", std::nullopt;
    for (const json& c : *pool) {
        if (!c.is_number_integer() || c.get<std::int64_t>() < 0 || c.get<std::int64_t>() > 5)
            return why = "its \"pool\" names a colour that is not 0 to 5", std::nullopt;
        int v = c.get<int>();
        for (int seen : r.pool)
            if (seen == v) return why = "its \"pool\" names a colour twice", std::nullopt;
        r.pool.push_back(v);
    }
    if (!rd.integer("best", 0, 100000000, r.best) || !rd.integer("phase", 0, 49, n)) return std::nullopt;
    r.phase = static_cast<int>(n);

    if (!rd.times("taps", kMaxTaps, false, r.taps) || !rd.times("judged", kMaxJudged, true, r.judged))
        return std::nullopt;
    // Takes the numbers 0 and 1 as replayText writes them; a JSON true or false is refused.
    auto flag = [](const json& v) { return v.is_number_integer() && (v.get<std::int64_t>() == 0 || v.get<std::int64_t>() == 1); };
    if (const json* cs = rd.member("continues", false)) {
        if (!cs->is_array() || cs->size() > kMaxContinues) return why = "its \"continues\" is not a short list", std::nullopt;
        std::int64_t last = -1;
        for (const json& c : *cs) {
            if (!c.is_array() || c.size() != 2 || !c[0].is_number_integer() || !flag(c[1]))
                return why = "its \"continues\" holds something not a time and a 0 or 1", std::nullopt;
            std::int64_t at = c[0].get<std::int64_t>();
            if (at < 0 || at > kMaxTime) return why = "its \"continues\" holds a time out of range", std::nullopt;
            // Two continues in the same millisecond are refused too.
            if (at <= last) return why = "its \"continues\" is out of order", std::nullopt;
            last = at;
            r.continues.push_back({at, c[1].get<int>() == 1});
        }
    }
    if (const json* ps = rd.member("pauses", false)) {
        if (!ps->is_array() || ps->size() > kMaxPauses) return why = "its \"pauses\" is not a short list", std::nullopt;
        std::int64_t last = -1;
        for (std::size_t i = 0; i < ps->size(); ++i) {
            const json& p = (*ps)[i];
            const bool open = p.is_array() && p.size() == 1;
            // The order of these tests matters: p[1] and p[2] are touched only once the entry is
            // known to hold three values.
            if (!p.is_array() || (p.size() != 1 && p.size() != 3) || !p[0].is_number_integer() ||
                (!open && (!p[1].is_number_integer() || !flag(p[2]))))
                return why = "its \"pauses\" holds something not a time, or two times and a 0 or 1", std::nullopt;
            // The -1 for an open pause is the same mark Replay uses for one never resumed, so it
            // survives writing and reading.
            std::int64_t a = p[0].get<std::int64_t>(), b = open ? -1 : p[1].get<std::int64_t>();
            if (a < 0 || a > kMaxTime || (!open && (b <= a || b > kMaxTime)))
                return why = "its \"pauses\" holds a time out of range", std::nullopt;
            if (a <= last) return why = "its \"pauses\" is out of order", std::nullopt;
            // Only the last pause may go on for ever.
            if (open && i + 1 != ps->size()) return why = "its \"pauses\" holds a pause that never ends", std::nullopt;
            // The next pause must begin after this one's end: [100,200,0] may be followed by one
            // at 201, but not at 200.
            last = open ? a : b;
            r.pauses.push_back({a, {b, !open && p[2].get<int>() == 1}});
        }
    }
    // Optional: without it `quit` stays -1.
    if (!rd.integer("quit", 0, kMaxTime, r.quit, false)) return std::nullopt;

    const json* out = rd.member("outcome");
    if (!out) return std::nullopt;
    if (!out->is_object()) return why = "its \"outcome\" is not an object", std::nullopt;
    Reader orr{*out, why};
    if (!orr.integer("score", 0, 100000000, r.score) || !orr.integer("wave", 1, 6, n)) return std::nullopt;
    r.wave = static_cast<int>(n);
    if (!orr.integer("gates", 0, 100000000, n)) return std::nullopt;
    r.gates = static_cast<int>(n);
    if (!rd.ok) return std::nullopt;
    return r;
}

std::optional<Replay> readReplayFile(const std::string& path, std::string& why) {
    std::string what;
    auto text = platform::readBounded(path, platform::FileKind::Replay, &what);
    if (!text) return why = "cannot read replay " + path + ": " + what, std::nullopt;
    // Kept apart from `why`, which gets the path put in front of it.
    std::string reason;
    auto r = parseReplay(*text, reason);
    if (!r) why = "cannot play replay " + path + ": " + reason;
    return r;
}

std::string outcomeLine(const ReplayOutcome& o) {
    std::string line = "replay mode=" + std::to_string(o.mode) + " score=" + std::to_string(o.score) +
                       " wave=" + std::to_string(o.wave) + " gates=" + std::to_string(o.gates) + " ";
    return line + (o.differsAt == 0 ? std::string("verified") : "differs at gate " + std::to_string(o.differsAt));
}

// Counts gate pairs from 1, since 0 means no difference. With 500, 1200, -1900 recorded and 500,
// 1200, 1900 played it returns 3: the time agrees, but one failed and the other did not.
int firstDifference(const Replay& rec, const std::vector<std::int64_t>& played, std::int64_t score, int wave,
                    int gates) {
    const std::size_t n = std::min(rec.judged.size(), played.size());
    for (std::size_t i = 0; i < n; ++i)
        if (rec.judged[i] != played[i]) return static_cast<int>(i) + 1;
    // The shared part agrees, so a longer list or another outcome is reported one past it: three
    // equal pairs with different scores give 4.
    if (rec.judged.size() != played.size() || rec.score != score || rec.wave != wave || rec.gates != gates)
        return static_cast<int>(n) + 1;
    return 0;
}

std::string bestReplayName(int mode) {
    // Any mode other than 2 and 3 takes the normal name.
    const char* m = mode == 2 ? "reverse" : mode == 3 ? "hardcore" : "normal";
    return std::string("best-") + m + kReplayExtension;
}

}  // namespace game
