/*
 * Ranks players by their best run on nine in-memory boards, three modes by three periods. A Board
 * keeps one entry per player, the same entries sorted into buckets by score, and a Fenwick tree of
 * counts per score; put and drop change the three together, and ranks rest on their agreement.
 * Boards guards boards and names with one shared lock: writers reach a board through board(),
 * which starts a fresh one when the period has turned, readers through find(), which treats an
 * outdated one as absent. load() fills everything from the store and notes where follow() takes up
 * later changes.
 */
#include "server/boards/Boards.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <ctime>
#include <mutex>

namespace server {

// Rounds down, also before 1970, where plain division would round towards zero: -1 ms gives -((1 +
// 86399999) / 86400000) = -1, the day before the epoch.
std::int64_t dayOf(std::int64_t ms) {
    const std::int64_t d = 86400000;
    return ms >= 0 ? ms / d : -((-ms + d - 1) / d);
}

std::int64_t weekStartOf(std::int64_t ms) {
    const std::int64_t day = dayOf(ms);
    // 1 January 1970 was a Thursday: Monday is day 0 of an ISO week.
    const std::int64_t sinceMonday = ((day + 3) % 7 + 7) % 7;
    // For day 0, a Thursday, sinceMonday is 3 and the week starts on day -3. Adding 7 and taking
    // the remainder again keeps sinceMonday from going negative for early days.
    return day - sinceMonday;
}

std::int64_t periodStart(Period p, std::int64_t nowMs) {
    switch (p) {
        case Period::Today: return dayOf(nowMs) * 86400000;
        case Period::Week: return weekStartOf(nowMs) * 86400000;
        case Period::All: break;
    }
    // All has the one start -1, so its board is not replaced as time goes on, and a run at 0 or
    // later falls inside it.
    return -1;
}

std::string isoTime(std::int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

namespace {
struct Key {
    std::int64_t at;
    std::string run, player;
    // The earlier time comes first, then the smaller run id, so two runs of the same millisecond
    // still have a fixed order. The player is carried along but not compared.
    bool operator<(const Key& o) const { return at != o.at ? at < o.at : run < o.run; }
};
// The runs of one score, earliest first, with the place of each in O(log n).
using Bucket = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                __gnu_pbds::tree_order_statistics_node_update>;

// Counts per score, summed in O(log of the highest score).
class Fenwick {
public:
    // The score is an index, so it must not be negative, and memory grows with the highest score
    // seen. Growing comes first: grow() rebuilds the tree from counts_ without this change, which
    // is then added to both.
    void add(std::int64_t score, std::int64_t d) {
        const auto s = static_cast<std::size_t>(score);
        if (s >= counts_.size()) grow(s + 1);
        counts_[s] += d;
        // The tree counts from 1, so a score sits at score + 1. i & (~i + 1) is the lowest set
        // bit: score 4 updates 5, 6, 8, 16 and so on.
        for (std::size_t i = s + 1; i < t_.size(); i += i & (~i + 1)) t_[i] += d;
    }
    // How many entries score at most `score`.
    std::int64_t upTo(std::int64_t score) const {
        std::int64_t sum = 0;
        // A score beyond the table is cut to the last index, whose sum takes in the whole table.
        // upTo(5) adds t_[6], for scores 4 and 5, and t_[4], for scores 0 to 3.
        for (std::size_t i = std::min(static_cast<std::size_t>(score) + 1, t_.size() - 1); i > 0; i -= i & (~i + 1))
            sum += t_[i];
        return sum;
    }

private:
    // The size doubles from 1024 until it fits, so score 5000 gives 8192. The new high nodes must
    // hold sums of old counts, so the tree is zeroed and built again, not just lengthened.
    void grow(std::size_t need) {
        std::size_t n = 1024;
        while (n < need) n *= 2;
        counts_.resize(n, 0);
        t_.assign(n + 1, 0);
        for (std::size_t s = 0; s < n; ++s)
            if (counts_[s])
                for (std::size_t i = s + 1; i < t_.size(); i += i & (~i + 1)) t_[i] += counts_[s];
    }
    std::vector<std::int64_t> counts_ = std::vector<std::int64_t>(1024, 0);
    std::vector<std::int64_t> t_ = std::vector<std::int64_t>(1025, 0);
};
}  // namespace

// One mode in one period. It has no lock of its own; Boards holds lock_ around its calls.
class Board {
public:
    explicit Board(std::int64_t start) : start(start) {}
    const std::int64_t start;

    struct Entry {
        std::int64_t score, at;
        std::string run;
    };

    // True when the run is now the player's entry.
    bool put(const std::string& player, std::int64_t score, std::int64_t at, const std::string& run) {
        // A run that does not beat the entry still answers true when it is that entry, so putting
        // the same run twice changes nothing.
        auto it = entries_.find(player);
        if (it != entries_.end()) {
            const Entry& e = it->second;
            // Equal scores go to the earlier run.
            if (score < e.score || (score == e.score && !(Key{at, run, player} < Key{e.at, e.run, player})))
                return e.run == run;
            // The bucket key is built from the old entry, so this has to run before the entry
            // itself is erased.
            erase(player, it->second);
            entries_.erase(it);
        }
        entries_.emplace(player, Entry{score, at, run});
        buckets_[score].insert(Key{at, run, player});
        counts_.add(score, 1);
        return true;
    }
    std::optional<Entry> entry(const std::string& player) const {
        auto it = entries_.find(player);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }
    void drop(const std::string& player) {
        auto it = entries_.find(player);
        if (it == entries_.end()) return;
        erase(player, it->second);
        entries_.erase(it);
    }
    std::int64_t size() const { return static_cast<std::int64_t>(entries_.size()); }

    // e must be the player's current entry, as its bucket is looked up with at(). With 100
    // players, 97 of them at or below the score, 3 are above; the second in its bucket has one key
    // before it and ranks 3 + 1 + 1 = 5.
    std::int64_t rankOf(const std::string& player, const Entry& e) const {
        const std::int64_t above = size() - counts_.upTo(e.score);
        const Bucket& b = buckets_.at(e.score);
        return above + static_cast<std::int64_t>(b.order_of_key(Key{e.at, e.run, player})) + 1;
    }

    std::vector<BoardEntry> top(int n) const {
        std::vector<BoardEntry> out;
        // Buckets run from the highest score down and their keys from the earliest run on, so the
        // place in the output is the rank.
        for (const auto& [score, b] : buckets_)
            for (const Key& k : b) {
                if (static_cast<int>(out.size()) >= n) return out;
                out.push_back(BoardEntry{static_cast<std::int64_t>(out.size()) + 1, k.player, {}, k.run, score, k.at});
            }
        return out;
    }

    // The k entries above the player's, theirs, and the k below.
    std::vector<BoardEntry> around(const std::string& player, const Entry& e, int k) const {
        const std::int64_t rank = rankOf(player, e);
        auto bit = buckets_.find(e.score);
        std::size_t pos = bit->second.order_of_key(Key{e.at, e.run, player});
        std::vector<BoardEntry> before;
        {
            auto b = bit;
            std::size_t p = pos;
            while (static_cast<int>(before.size()) < k) {
                // This bucket is used up towards the front: step to the next higher score and set
                // p one past its end, which --p below turns into its last key.
                if (p == 0) {
                    if (b == buckets_.begin()) break;
                    --b;
                    p = b->second.size();
                    continue;
                }
                const Key& key = *b->second.find_by_order(--p);
                before.push_back({rank - static_cast<std::int64_t>(before.size()) - 1, key.player, {}, key.run, b->first, key.at});
            }
        }
        // before was gathered nearest first; reversed, it runs from the best rank down to the
        // player.
        std::vector<BoardEntry> out(before.rbegin(), before.rend());
        out.push_back({rank, player, {}, e.run, e.score, e.at});
        auto b = bit;
        std::size_t p = pos + 1;
        for (int i = 0; i < k;) {
            if (p >= b->second.size()) {
                if (++b == buckets_.end()) break;
                p = 0;
                continue;
            }
            const Key& key = *b->second.find_by_order(p++);
            ++i;
            out.push_back({rank + i, key.player, {}, key.run, b->first, key.at});
        }
        return out;
    }

private:
    void erase(const std::string& player, const Entry& e) {
        auto b = buckets_.find(e.score);
        b->second.erase(Key{e.at, e.run, player});
        // Empty buckets are removed, so the walks in top() and around() meet only scores somebody
        // holds.
        if (b->second.empty()) buckets_.erase(b);
        counts_.add(e.score, -1);
    }
    std::unordered_map<std::string, Entry> entries_;
    std::map<std::int64_t, Bucket, std::greater<std::int64_t>> buckets_;
    Fenwick counts_;
};

Boards::Boards() = default;
Boards::~Boards() = default;

// The reference holds until the slot is replaced, by a new period or by load(), so it must not
// outlive the lock.
Board& Boards::board(int mode, Period p, std::int64_t nowMs) {
    auto& slot = boards_[mode - 1][static_cast<int>(p)];
    const std::int64_t start = periodStart(p, nowMs);
    // A new day or week begins empty.
    if (!slot || slot->start != start) slot = std::make_unique<Board>(start);
    return *slot;
}

Board* Boards::find(int mode, Period p, std::int64_t nowMs) {
    auto& slot = boards_[mode - 1][static_cast<int>(p)];
    return slot && slot->start == periodStart(p, nowMs) ? slot.get() : nullptr;
}

void Boards::load(Store& s, std::int64_t nowMs) {
    // Changes made while loading are followed afterwards, once more (applying one twice is harmless).
    const std::int64_t from = s.lastChange();
    std::unordered_map<std::string, std::string> names;
    s.forEachPlayer([&](const Player& p) { names.emplace(p.id, p.name); });
    std::unique_lock l(lock_);
    names_ = std::move(names);
    for (int m = 1; m <= 3; ++m) {
        for (Period p : {Period::Today, Period::Week, Period::All}) boards_[m - 1][static_cast<int>(p)].reset();
        Board& today = board(m, Period::Today, nowMs);
        Board& week = board(m, Period::Week, nowMs);
        Board& all = board(m, Period::All, nowMs);
        // A run goes to all time and, by its own time, to the week and the day; put() keeps the
        // best in whatever order they come.
        s.forEachRun(m, 0, [&](const Run& r) {
            all.put(r.player, r.score, r.at, r.id);
            if (r.at >= week.start) week.put(r.player, r.score, r.at, r.id);
            if (r.at >= today.start) today.put(r.player, r.score, r.at, r.id);
        });
    }
    // This is the place read before loading, not the latest: changes that came in meanwhile lie
    // after it and reach follow().
    followed_ = from;
}

Boards::Became Boards::add(const Run& r, std::int64_t nowMs) {
    std::unique_lock l(lock_);
    Became b;
    b.all = board(r.mode, Period::All, nowMs).put(r.player, r.score, r.at, r.id);
    Board& week = board(r.mode, Period::Week, nowMs);
    // The time test comes before put(): a run from yesterday, followed late, must not enter
    // today's board, though it may still count for the week.
    b.week = r.at >= week.start && week.put(r.player, r.score, r.at, r.id);
    Board& today = board(r.mode, Period::Today, nowMs);
    b.today = r.at >= today.start && today.put(r.player, r.score, r.at, r.id);
    return b;
}

Boards::Became Boards::peek(const Run& r, std::int64_t nowMs) {
    std::shared_lock l(lock_);
    // Under a shared lock an outdated board cannot be replaced, so it is read as empty: with no
    // entry to beat, the run would become the player's.
    auto beats = [&](Period p) {
        if (periodStart(p, nowMs) > r.at) return false;
        Board* b = find(r.mode, p, nowMs);
        auto e = b ? b->entry(r.player) : std::nullopt;
        return !e || r.score > e->score || (r.score == e->score && r.at < e->at) || e->run == r.id;
    };
    return {beats(Period::Today), beats(Period::Week), beats(Period::All)};
}

void Boards::setName(const std::string& player, const std::string& name) {
    std::unique_lock l(lock_);
    names_[player] = name;
}

void Boards::removePlayer(const std::string& player) {
    std::unique_lock l(lock_);
    names_.erase(player);
    for (auto& mode : boards_)
        for (auto& b : mode)
            if (b) b->drop(player);
}

// The run must be gone from the store before this call, as bestRun() is asked for what remains.
void Boards::removeRun(Store& s, const std::string& player, const std::string& run, std::int64_t nowMs) {
    for (int m = 1; m <= 3; ++m)
        for (Period p : {Period::Today, Period::Week, Period::All}) {
            {
                std::shared_lock l(lock_);
                Board* b = find(m, p, nowMs);
                auto e = b ? b->entry(player) : std::nullopt;
                if (!e || e->run != run) continue;
            }
            // The player's next best takes its place.
            const std::int64_t start = std::max<std::int64_t>(0, periodStart(p, nowMs));
            auto next = s.bestRun(player, m, start);
            std::unique_lock l(lock_);
            Board& b = board(m, p, nowMs);
            auto e = b.entry(player);
            // The lock was released in between, so the entry is checked again: another thread may
            // have put a better run there, which must stay.
            if (!e || e->run != run) continue;
            b.drop(player);
            if (next) b.put(player, next->score, next->at, next->id);
        }
}

void Boards::follow(Store& s, std::int64_t nowMs) {
    for (;;) {
        auto changes = s.changesAfter(followed_, 1000);
        if (changes.empty()) return;
        for (const Change& c : changes) {
            switch (c.kind) {
                case Change::Kind::RunAdded:
                    // The run may have been removed again since the change was written; then there
                    // is nothing to add.
                    if (auto r = s.run(c.run)) add(*r, nowMs);
                    break;
                case Change::Kind::RunRemoved: removeRun(s, c.player, c.run, nowMs); break;
                case Change::Kind::PlayerRenamed:
                    if (auto p = s.player(c.player)) setName(p->id, p->name);
                    break;
                case Change::Kind::PlayerRemoved: removePlayer(c.player); break;
            }
            // Moved on after each change, so that when the store throws, the next call starts
            // again at the change that failed.
            followed_ = c.seq;
        }
    }
}

// Reads names_, so the caller must hold lock_. A player without a known name keeps the one in the
// entry, empty as the boards give it.
BoardEntry Boards::named(BoardEntry e) const {
    auto it = names_.find(e.player);
    if (it != names_.end()) e.name = it->second;
    return e;
}

BoardView Boards::top(int mode, Period p, int n, const std::string& me, std::int64_t nowMs) {
    std::shared_lock l(lock_);
    BoardView v;
    v.start = periodStart(p, nowMs);
    Board* b = find(mode, p, nowMs);
    if (!b) return v;
    v.players = b->size();
    for (auto& e : b->top(n)) v.entries.push_back(named(std::move(e)));
    // me gets its true rank even when the player is outside the first n.
    if (!me.empty())
        if (auto e = b->entry(me)) v.me = named({b->rankOf(me, *e), me, {}, e->run, e->score, e->at});
    return v;
}

BoardView Boards::around(int mode, Period p, const std::string& me, int k, std::int64_t nowMs) {
    std::shared_lock l(lock_);
    BoardView v;
    v.start = periodStart(p, nowMs);
    Board* b = find(mode, p, nowMs);
    if (!b) return v;
    v.players = b->size();
    auto e = b->entry(me);
    // Without an entry there is no place to look around; the view still tells the start and the
    // number of players.
    if (!e) return v;
    for (auto& x : b->around(me, *e, k)) v.entries.push_back(named(std::move(x)));
    v.me = named({b->rankOf(me, *e), me, {}, e->run, e->score, e->at});
    return v;
}

}  // namespace server
