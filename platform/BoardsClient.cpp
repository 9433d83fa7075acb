/*
 * Keeps a player's account and a queue of finished runs on disk, and trades them, boards, replays
 * and achievement shares with a server over HTTP. A run is written to the outbox folder first;
 * pumpOutbox then sends one file at a time and removes it once the answer settles it, while
 * passing failures plan a growing wait. Sign-in, a new run, a landed write and the retry timer
 * lead back to pumpOutbox, which sending_, retry_, consent_ and token_ hold back. Boards that
 * arrive are cached, to be shown as stale when the server is out of reach.
 */
#include "platform/BoardsClient.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/BoundedRead.h"
#include "platform/Json.h"
#include "platform/Url.h"

using nlohmann::json;

namespace platform {

namespace {

constexpr std::size_t kTop = 10;          // rows of a board's top
constexpr int kAround = 1;                // names just above and below the player
constexpr std::int64_t kReplayCap = 1 << 20;
constexpr int kAnswerDepth = 8;

const char* kOutboxPrefix = "run-";
const char* kOutboxExtension = ".qlreplay";

// Ten digits with leading zeros make name order the same as number order: 7 becomes
// "run-0000000007.qlreplay", ahead of 12. The longest number has 20 digits, so 4 + 20 + 9
// characters and the terminator fit in 48.
std::string outboxName(std::uint64_t seq) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%010llu%s", kOutboxPrefix, static_cast<unsigned long long>(seq), kOutboxExtension);
    return buf;
}

// Accepts what outboxName makes for numbers of up to ten digits: 4 + 10 + 9 = 23 characters.
// "run-0000000042.qlreplay" sets seq to 42; seq means something only after true.
bool isOutboxName(const std::string& n, std::uint64_t& seq) {
    const std::string pre = kOutboxPrefix, ext = kOutboxExtension;
    if (n.size() != pre.size() + 10 + ext.size() || n.rfind(pre, 0) != 0 || n.compare(n.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    seq = 0;
    for (std::size_t i = pre.size(); i < pre.size() + 10; ++i) {
        if (n[i] < '0' || n[i] > '9') return false;
        seq = seq * 10 + static_cast<std::uint64_t>(n[i] - '0');
    }
    return true;
}

// Characters, not bytes: a name of 16 kana is as long as one of 16 letters.
std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // (C3 A9) adds 1.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The cast matters where char is signed: the bytes of a kana would be negative, so below 0x20, and
// the name would be turned away.
bool plainText(const std::string& s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A run id as the server gives them: letters, digits, '-' and '_' only, so it stays one path
// segment whatever a board says.
bool safeId(const std::string& s) {
    // all_of is true of an empty string, so emptiness needs its own test.
    return !s.empty() && s.size() <= 80 && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Gives nullopt for JSON that is an array or a plain value too, so callers may look up members at
// once.
std::optional<json> answerJson(const HttpAnswer& a) {
    auto j = parseJson(a.body, kAnswerDepth);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

// Leaves out as it was when the key is missing or of another type, so callers set the default
// first. A number written 3.0 does not count as an integer.
template <typename T>
bool member(const json& o, const char* key, T& out) {
    auto it = o.find(key);
    if (it == o.end()) return false;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return false;
        out = it->get<std::string>();
    } else {
        if (!it->is_number_integer()) return false;
        out = it->get<std::int64_t>();
    }
    return true;
}

// The entries of a board's answer; false when it is not one, or holds more than `cap`.
bool readEntries(const json& j, std::size_t cap, const std::string& me, std::vector<BoardEntry>& out,
                 std::string& why) {
    auto it = j.find("entries");
    if (it == j.end() || !it->is_array()) return why = "no entries", false;
    if (it->size() > cap) return why = "a board of " + std::to_string(it->size()) + " rows, more than asked", false;
    for (const json& e : *it) {
        BoardEntry b;
        if (!e.is_object() || !member(e, "rank", b.rank) || !member(e, "name", b.name) || !member(e, "score", b.score) ||
            !member(e, "run", b.run) || b.rank < 1 || b.score < 0)
            return why = "a row that is not one", false;
        member(e, "player", b.player);
        member(e, "when", b.when);
        // An empty id matches no row; without that test a signed-out player would own the rows
        // that name no player.
        b.me = !me.empty() && b.player == me;
        out.push_back(std::move(b));
    }
    return true;
}

json entriesJson(const std::vector<BoardEntry>& list) {
    json a = json::array();
    for (const BoardEntry& e : list)
        a.push_back({{"rank", e.rank}, {"player", e.player}, {"name", e.name}, {"score", e.score}, {"when", e.when},
                     {"run", e.run}});
    return a;
}

}  // namespace

// Status 0 is taken as no answer, hence Offline, except a body over the size cap, which is Failed.
// Otherwise 429 and 503 are Busy, 500 is Offline and 404 is Refused. loadBoard turns to its cache
// for Offline and Busy alone, so moving a status changes what the player sees.
NetResult resultOf(const HttpAnswer& a) {
    const long s = a.result.status;
    if (a.result.ok) return {NetState::Ok, {}};
    std::string why = a.result.error;
    if (auto j = answerJson(a)) {
        std::string reason;
        if (member(*j, "error", reason)) why += " (" + reason + ")";
    }
    if (s == 0) return {a.result.error == "too large" ? NetState::Failed : NetState::Offline, why};
    if (s == 429 || s == 503) return {NetState::Busy, why};
    if (s >= 500) return {NetState::Offline, why};
    return {NetState::Refused, why};
}

BoardsClient::BoardsClient(engine::Engine& e, Http& http, Files& files, std::string base)
    : engine_(e), scope_(e), http_(http), files_(files), writes_(e, files, [this](const std::string& l) { say(l); }),
      base_(std::move(base)) {
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
    // A run that waited in memory for its file is in the outbox now: it may go.
    writes_.onLanded = [this](Folder f, const std::string&) {
        // The account file lands through here too, but brings no run to send.
        if (f == Folder::Outbox) pumpOutbox();
    };
    // Comes before the first pump and the first sendRun, which need the stored account and the
    // next free number.
    load();
    // What was waiting when the game last ended goes as soon as the loop runs.
    scope_.after(0, [this] { pumpOutbox(); });
}

BoardsClient::~BoardsClient() = default;

void BoardsClient::say(const std::string& line) const {
    if (log) log(line);
    else std::fprintf(stderr, "quillop: %s\n", line.c_str());
}

void BoardsClient::load() {
    if (auto j = readJson(files_, Folder::Documents, kAccountFile); j && j->is_object()) {
        std::string c;
        member(*j, "consent", c);
        // Any other text, such as the "" that saveAccount writes, reads as Unasked.
        consent_ = c == "yes" ? Consent::Yes : c == "never" ? Consent::Never : Consent::Unasked;
        member(*j, "id", id_);
        member(*j, "token", token_);
        member(*j, "name", name_);
        // Yes without a token could send nothing, so the question is open again.
        if (consent_ == Consent::Yes && token_.empty()) consent_ = Consent::Unasked;
    }
    for (const std::string& n : files_.list(Folder::Outbox)) {
        std::uint64_t seq = 0;
        // Goes past the highest number on disk, so a new run cannot overwrite a waiting one: files
        // 3 and 7 give 8, an empty folder leaves 1.
        if (isOutboxName(n, seq)) nextSeq_ = std::max(nextSeq_, seq + 1);
    }
}

bool BoardsClient::saveAccount() {
    const char* c = consent_ == Consent::Yes ? "yes" : consent_ == Consent::Never ? "never" : "";
    // The token is the account: it stays in this file of its own, readable by the player
    // alone, never in the record, the log or a screen.
    return writes_.write(Folder::Documents, kAccountFile,
                         jsonText(json{{"consent", c}, {"id", id_}, {"token", token_}, {"name", name_}}),
                         RetriedWrites::Kind::Private);
}

// The token, the name and the waiting files stay; pumpOutbox and sendUnlocks stop because they
// need Consent::Yes, and sendRun stores nothing more.
void BoardsClient::decline() {
    consent_ = Consent::Never;
    saveAccount();
}

void BoardsClient::request(const std::string& method, const std::string& path, std::string body, bool auth,
                           std::function<void(const HttpAnswer&)> done, std::int64_t maxBytes) {
    HttpRequest r;
    r.method = method;
    r.url = base_ + path;
    r.body = std::move(body);
    r.headers.emplace_back("Accept", "application/json");
    if (method != "GET" && method != "DELETE")
        r.headers.emplace_back("Content-Type", path == "/v1/runs" ? "application/octet-stream" : "application/json");
    // auth asks for the token but does not demand it: loadBoard passes true when signed out as
    // well, and the request then goes without the header.
    if (auth && !token_.empty()) r.headers.emplace_back("Authorization", "Bearer " + token_);
    HttpOptions o;
    o.connectTimeoutMs = kAnswerWithinMs;
    o.totalTimeoutMs = kAnswerWithinMs;
    o.maxBytes = maxBytes;
    std::weak_ptr<int> alive = alive_;
    // The callbacks hold a bare pointer to this client. Once it is destroyed alive_ is gone,
    // lock() gives null and the answer is dropped without calling done.
    http_.send(r, [alive, done = std::move(done)](const HttpAnswer& a) {
        if (alive.lock() && done) done(a);
    }, o);
}

// Makes an account, or renames the one whose token is held. The name is checked before anything is
// sent, and the account fields change on success, or when a rename finds the account gone.
void BoardsClient::signIn(const std::string& name, std::function<void(const NetResult&)> done) {
    if (name.empty() || codePoints(name) > 16 || !plainText(name)) {
        if (done) done({NetState::Refused, "name"});
        return;
    }
    const bool rename = !token_.empty();
    json body = {{"name", name}};
    request(rename ? "PATCH" : "POST", rename ? "/v1/players/me" : "/v1/players", body.dump(), rename,
            [this, name, rename, done](const HttpAnswer& a) {
                if (rename && a.result.status == 401) {
                    // The account is gone on the server (removed by its operator): make a new one.
                    token_.clear();
                    id_.clear();
                    // With the token cleared this call takes the POST path, where rename is false,
                    // so it cannot come back here a second time.
                    signIn(name, done);
                    return;
                }
                NetResult r = resultOf(a);
                auto j = answerJson(a);
                if (r.ok()) {
                    // A rename's answer need not repeat the id and token, so the present ones are
                    // the defaults; a new account must bring both, and the token must not be
                    // empty.
                    std::string id = id_, token = token_, given = name;
                    if (!j || (!rename && (!member(*j, "token", token) || !member(*j, "id", id) || token.empty())))
                        r = {NetState::Failed, "an account answer without its token"};
                    else {
                        // The server's spelling of the name wins over the one typed, when it sends
                        // one.
                        member(*j, "name", given);
                        id_ = id;
                        token_ = token;
                        name_ = given;
                        consent_ = Consent::Yes;
                        saveAccount();
                        // The account fields are set by now, so a handler that calls sendUnlocks
                        // passes its consent and token checks. The pump after it sends runs that
                        // were kept while signed out.
                        if (onSignedIn) onSignedIn();
                        pumpOutbox();
                    }
                }
                if (done) done(r);
            });
}

void BoardsClient::deleteAccount(std::function<void(const NetResult&)> done) {
    // Runs only when the server has confirmed or there is no token; after any other failure the
    // account and outbox stay, so the player can try again.
    auto forget = [this] {
        id_.clear();
        token_.clear();
        name_.clear();
        consent_ = Consent::Unasked;
        // Writes still waiting in memory go as well as the files: one landing later would bring
        // back a run or the account.
        writes_.drop(Folder::Outbox);
        writes_.drop(Folder::Documents, kAccountFile);
        for (const std::string& n : files_.list(Folder::Outbox)) files_.remove(Folder::Outbox, n);
        files_.remove(Folder::Documents, kAccountFile);
        if (retry_) engine_.cancelTimer(retry_);
        // pumpOutbox takes a nonzero retry_ as a wait in progress, so a cancelled timer must be
        // cleared here too.
        retry_ = 0;
        plannedWait_ = 0;
    };
    if (token_.empty()) {
        forget();
        if (done) done({});
        return;
    }
    request("DELETE", "/v1/players/me", "", true, [forget, done](const HttpAnswer& a) {
        NetResult r = resultOf(a);
        // Gone already is gone.
        if (r.ok() || a.result.status == 404 || a.result.status == 401) {
            forget();
            r = {};
        }
        if (done) done(r);
    });
}

void BoardsClient::sendRun(const std::string& replayText) {
    // Unasked still stores the run; it waits in the outbox until a sign-in.
    if (consent_ == Consent::Never) return;
    const std::string name = outboxName(nextSeq_++);
    // A refused write keeps the run in memory; it goes once its file lands.
    if (writes_.write(Folder::Outbox, name, replayText)) pumpOutbox();
}

std::size_t BoardsClient::outboxSize() const {
    // Runs on disk and runs whose write was refused are counted apart and added; seq is only there
    // because isOutboxName needs it.
    std::size_t n = 0;
    std::uint64_t seq;
    for (const std::string& f : files_.list(Folder::Outbox)) n += isOutboxName(f, seq);
    return n + writes_.waitingIn(Folder::Outbox);
}

void BoardsClient::retryLater(std::int64_t ms) {
    plannedWait_ = ms;
    retry_ = scope_.after(ms, [this] {
        // Cleared before the pump, which would otherwise see a wait in progress and return.
        retry_ = 0;
        plannedWait_ = 0;
        pumpOutbox();
    });
}

void BoardsClient::pumpOutbox() {
    // One run at a time, and none during a planned wait, so sendRun or a landed write cannot cut a
    // backoff short.
    if (sending_ || retry_ || consent_ != Consent::Yes || token_.empty()) return;
    std::string next;
    std::uint64_t seq;
    for (const std::string& n : files_.list(Folder::Outbox))
        if (isOutboxName(n, seq)) {
            next = n;
            break;
        }
    if (next.empty()) return;
    auto text = files_.read(Folder::Outbox, next, static_cast<std::size_t>(kReplayCap));
    if (!text) {
        say("dropped " + next + " from the outbox: it cannot be read");
        files_.remove(Folder::Outbox, next);
        // Goes on to the next run from a timer, so a row of unreadable files does not nest calls.
        // Leaving the file in place would block the runs behind it.
        scope_.after(0, [this] { pumpOutbox(); });
        return;
    }
    sending_ = true;
    request("POST", "/v1/runs", *text, true, [this, next](const HttpAnswer& a) {
        // Cleared first, since the pumps below return at once while it is set.
        sending_ = false;
        const long s = a.result.status;
        NetResult res = resultOf(a);
        if (res.ok()) {
            backoff_ = 0;
            // The file goes only after the server has said yes; if the game ends sooner, the run
            // is still there at the next start.
            files_.remove(Folder::Outbox, next);
            pumpOutbox();
            return;
        }
        if (s == 400 || s == 413 || s == 422) {
            // The server played it and said no (or cannot take it at all): sending it again
            // would only be refused again.
            say("the online boards refused a run (" + res.why + "); dropped it");
            files_.remove(Folder::Outbox, next);
            pumpOutbox();
            return;
        }
        if (s == 401) {
            // The account is no more: the runs wait until the player signs in again.
            token_.clear();
            consent_ = Consent::Unasked;
            saveAccount();
            say("the online boards no longer know this player; runs wait for a new sign-in");
            return;
        }
        // Whatever is left, from no answer to a 500, is tried again: 2000 ms, 4000, 8000 and so on
        // to 256000, then 300000 each time. A run that gets through resets it.
        backoff_ = backoff_ ? std::min(backoff_ * 2, kLongestWaitMs) : kFirstWaitMs;
        std::int64_t wait = backoff_;
        // The server may ask for a longer wait, up to an hour, but not a shorter one: 30 seconds
        // on a first failure gives 30000, not 2000. backoff_ is untouched, so the next step is
        // still 4000.
        if (a.retryAfterSeconds > 0) wait = std::max(wait, std::min<std::int64_t>(a.retryAfterSeconds, 3600) * 1000);
        retryLater(wait);
    }, 64 * 1024);
}

void BoardsClient::sendUnlocks(const std::vector<std::string>& ids) {
    // Unlike runs, unlocks are not queued: without an account they are passed over, and the answer
    // is ignored.
    if (ids.empty() || consent_ != Consent::Yes || token_.empty()) return;
    request("POST", "/v1/achievements", json{{"ids", ids}}.dump(), true, [](const HttpAnswer&) {});
}

// Asks for the top rows, then, if the player is ranked below them, for the neighbours; finish
// caches the whole and calls done. Early failures call done directly, without touching the cache.
void BoardsClient::loadBoard(const std::string& mode, const std::string& period,
                             std::function<void(const BoardView&)> done) {
    const std::string cacheName = "board-" + mode + "-" + period + ".json";
    const std::string path = "/v1/boards/" + urlEncode(mode) + "/" + urlEncode(period);
    // With the token the answer also says where the player stands.
    request("GET", path + "?top=" + std::to_string(kTop), "", true, [=, this](const HttpAnswer& a) {
        BoardView v;
        v.result = resultOf(a);
        auto fromCache = [&] {
            auto c = readJson(files_, Folder::Caches, cacheName);
            std::string why;
            if (!c || !c->is_object() || !readEntries(*c, kTop, id_, v.top, why)) return;
            member(*c, "seenAt", v.seenAt);
            member(*c, "players", v.players);
            if (auto m = c->find("around"); m != c->end() && m->is_object()) readEntries(*m, 2 * kAround + 1, id_, v.around, why);
            for (const BoardEntry& e : v.around)
                if (e.me) v.myRank = e.rank;
            // The stored rank wins over the one found among the neighbours.
            if (std::int64_t me = 0; member(*c, "me", me) && me >= 1) v.myRank = me;
            v.stale = true;
        };
        if (!v.result.ok()) {
            // A refusal or a malformed answer is a real reply, so old rows are not shown in its
            // place.
            if (v.result.state == NetState::Offline || v.result.state == NetState::Busy) fromCache();
            if (done) done(v);
            return;
        }
        auto j = answerJson(a);
        std::string why;
        if (!j || !readEntries(*j, kTop, id_, v.top, why)) {
            // readEntries appends as it goes, so a bad third row would leave two behind.
            v.top.clear();
            v.result = {NetState::Failed, j ? why : "an answer that is not JSON"};
            if (done) done(v);
            return;
        }
        member(*j, "players", v.players);
        if (auto m = j->find("me"); m != j->end() && m->is_object()) {
            std::int64_t rank = 0;
            if (member(*m, "rank", rank) && rank >= 1) v.myRank = rank;
        }
        // Captures by value because it may run from the second request's answer, after this one
        // has returned.
        auto finish = [=, this](BoardView v) {
            // Uses the server's own "entries" shape, nested again under "around", so that
            // readEntries reads cache and answer alike.
            json keep = {{"seenAt", clock ? clock() : std::string()}, {"players", v.players}, {"entries", entriesJson(v.top)},
                         {"around", {{"entries", entriesJson(v.around)}}}};
            if (v.myRank) keep["me"] = *v.myRank;
            writeJson(files_, Folder::Caches, cacheName, keep);
            if (done) done(v);
        };
        // The neighbours only matter when the player is not in the top already.
        const bool inTop = std::any_of(v.top.begin(), v.top.end(), [](const BoardEntry& e) { return e.me; });
        if (token_.empty() || !v.myRank || inTop) {
            finish(std::move(v));
            return;
        }
        // Asks for one name on each side, so at most 2 * 1 + 1 = 3 rows are accepted. If this
        // fails the board is still shown, without neighbours.
        request("GET", path + "?around=me&n=" + std::to_string(kAround), "", true, [=, this](const HttpAnswer& b) mutable {
            auto k = resultOf(b).ok() ? answerJson(b) : std::nullopt;
            std::string why2;
            if (k && readEntries(*k, 2 * kAround + 1, id_, v.around, why2)) {
                // This answer is the later of the two, so its rank replaces the first.
                for (const BoardEntry& e : v.around)
                    if (e.me) v.myRank = e.rank;
            } else {
                v.around.clear();
            }
            finish(std::move(v));
        });
    });
}

void BoardsClient::loadReplay(const std::string& run, std::function<void(const NetResult&, const std::string&)> done) {
    // The id goes into the path without encoding, so it is checked before the request is built.
    if (!safeId(run)) {
        if (done) done({NetState::Failed, "a run id that is not one"}, {});
        return;
    }
    request("GET", "/v1/replays/" + run, "", false, [done](const HttpAnswer& a) {
        // The body of a failed answer is an error text, not a replay, so it is held back.
        if (done) done(resultOf(a), a.result.ok ? a.body : std::string());
    }, kReplayCap);
}

// A failed or malformed answer leaves shares_ alone, and done gets the last known values.
void BoardsClient::loadShares(std::function<void(const std::map<std::string, double>&)> done) {
    request("GET", "/v1/achievements", "", false, [this, done](const HttpAnswer& a) {
        auto j = resultOf(a).ok() ? answerJson(a) : std::nullopt;
        const json* list = nullptr;
        if (j)
            if (auto it = j->find("achievements"); it != j->end() && it->is_array()) list = &*it;
        if (list) {
            std::map<std::string, double> got;
            for (const json& e : *list) {
                std::string id;
                auto s = e.is_object() ? e.find("share") : e.end();
                // A bad row is passed over by itself, where a board would be refused whole.
                if (!e.is_object() || !member(e, "id", id) || s == e.end() || !s->is_number()) continue;
                const double share = s->get<double>();
                // Shares are fractions: 0.25 is kept, 25 is skipped.
                if (share >= 0 && share <= 1) got[id] = share;
            }
            // Replaced whole, so an id the server no longer lists disappears.
            shares_ = std::move(got);
        }
        if (done) done(shares_);
    });
}

}  // namespace platform
