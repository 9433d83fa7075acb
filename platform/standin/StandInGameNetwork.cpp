/*
 * Keeps achievements and high scores in a JSON file and shows them in modal panels, in place of an
 * online service. The file is loaded on construction, and names found in it serve until define()
 * brings the game's own lists. A new unlock or score changes the maps in memory, saves the whole
 * file, and then answers its listener through reply(), which delays the answer. A first unlock
 * also queues a banner and is passed to the online boards if there are any. screen_ holds the
 * panel opened last, even after it has closed.
 */
#include "platform/standin/StandInGameNetwork.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Json.h"
#include "platform/standin/Panels.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace platform {

namespace {
constexpr engine::Color kWhite{1, 1, 1}, kGrey{0.6, 0.6, 0.63}, kDark{0.4, 0.4, 0.43}, kGreen{0.3, 0.85, 0.45};
// The file as JSON; discarded when it is missing, too big, not a plain file or not JSON.
json readDocument(const Files& files, const std::string& name, bool& present) {
    // Reported apart from the result, so load() can tell a missing file, which is a normal first
    // run, from one that cannot be used.
    present = files.exists(Folder::Root, name);
    auto j = present ? readJson(files, Folder::Root, name) : std::nullopt;
    return j ? *j : json(json::value_t::discarded);
}
}  // namespace

StandInGameNetwork::StandInGameNetwork(engine::Engine& e, Files& files, std::string name, const SystemInfo* clock,
                                       std::string font)
    : engine_(e), scope_(e), files_(files), file_(std::move(name)), font_(std::move(font)), clock_(clock),
      writes_(e, files) {
    // Runs in the body, once every member is ready, because a damaged file makes load() rename,
    // copy or write at once.
    load();
}

StandInGameNetwork::~StandInGameNetwork() {
    // The panel's destructor clears its onClose before closing, so the game is not called back
    // from here.
    screen_.reset();
    if (banner_) banner_->removeSelf();
}

void StandInGameNetwork::define(Entries achievements, Entries boards) {
    achievements_ = std::move(achievements);
    boards_ = std::move(boards);
}

// The fields are zero-padded, so for a four-digit year the date is exactly the first 10
// characters; the achievement rows rely on that when they cut the time off.
std::string StandInGameNetwork::now(bool withTime) const {
    LocalTime t = clock_ ? clock_->localTime() : LocalTime{};
    char buf[40];
    if (withTime)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
}

// Renames the file when move is set, otherwise copies it, and returns the new name, or an empty
// string on failure. For "network.json" and "repaired" the name is "network-repaired-", the stamp
// and ".json".
std::string StandInGameNetwork::keepAside(const std::string& why, bool move) {
    // Under a name of its own beside the file, never over an earlier copy.
    LocalTime t = clock_ ? clock_->localTime() : LocalTime{};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    const std::string stem = fs::path(file_).stem().string();
    // The number matters when the name is already taken, as by two copies within one second: the
    // second gets "-2", the next "-3". When "-999" is taken too, it gives up.
    for (int n = 1; n < 1000; ++n) {
        std::string name = stem + "-" + why + "-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".json";
        if (files_.exists(Folder::Root, name)) continue;
        if (move) return files_.rename(Folder::Root, file_, name) ? name : std::string();
        auto text = files_.read(Folder::Root, file_, sizeCap(FileKind::Document));
        return text && files_.writeAtomic(Folder::Root, name, *text) ? name : std::string();
    }
    return {};
}

void StandInGameNetwork::load() {
    bool present = false;
    json j = readDocument(files_, file_, present);
    if (!present) return;
    // A discarded value is not an object either, so this covers both text that is not JSON and
    // valid JSON of another kind, such as an array.
    if (!j.is_object()) {
        // Kept, never overwritten: the network starts empty beside it.
        damagedCopy_ = keepAside("unreadable", true);
        return;
    }
    // Every member is read for its type; one of the wrong type is dropped, and what is usable
    // is kept. A file that needed that is copied aside as it was, then written back clean.
    bool dropped = false;
    // A missing key is no damage and leaves out at its default; a value of the wrong type sets
    // dropped.
    auto text = [&](const json& o, const char* key, std::string& out) {
        auto it = o.find(key);
        if (it == o.end()) return;
        if (it->is_string()) out = it->get<std::string>();
        else dropped = true;
    };
    // Returns whether a value was taken. The parser holds non-negative integers as unsigned, so
    // one above the signed maximum, such as 9223372036854775808, would turn negative when
    // converted and is dropped instead. A fraction such as 12.5 is dropped too.
    auto integer = [&](const json& o, const char* key, std::int64_t& out) {
        auto it = o.find(key);
        if (it == o.end()) return false;
        if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
            out = it->get<std::int64_t>();
            return true;
        }
        dropped = true;
        return false;
    };
    // The pointer leads into the parsed document, so it is good only while j lives unchanged.
    auto objectAt = [&](const json& o, const char* key) -> const json* {
        auto it = o.find(key);
        if (it == o.end()) return nullptr;
        if (it->is_object()) return &*it;
        dropped = true;
        return nullptr;
    };
    if (const json* a = objectAt(j, "achievements")) {
        for (auto& [id, v] : a->items()) {
            if (!v.is_object()) {
                dropped = true;
                continue;
            }
            Unlock u;
            // A bad time, epoch or name costs only that field: the unlock itself is kept.
            text(v, "unlocked", u.time);
            integer(v, "epoch", u.epoch);
            text(v, "name", names_[id]);
            unlocks_[id] = u;
        }
    }
    if (const json* b = objectAt(j, "leaderboards")) {
        for (auto& [id, v] : b->items()) {
            // For a non-object the end iterator is a mere placeholder, as the next test looks at
            // the type first. A board without "scores" is accepted and gets an empty list.
            auto s = v.is_object() ? v.find("scores") : v.end();
            if (!v.is_object() || (s != v.end() && !s->is_array())) {
                dropped = true;
                continue;
            }
            text(v, "name", names_[id]);
            auto& list = scores_[id];
            if (s != v.end()) {
                for (auto& e : *s) {
                    Score sc;
                    // A score without a value is useless. integer() does not count a missing key
                    // as damage, so dropped is set here.
                    if (!e.is_object() || !integer(e, "value", sc.value)) {
                        dropped = true;
                        continue;
                    }
                    text(e, "date", sc.date);
                    integer(e, "epoch", sc.epoch);
                    list.push_back(sc);
                }
            }
            // setHighScore searches this list by halves and needs it in descending order, which a
            // file edited by hand may not have. The stable sort leaves equal scores in file order,
            // where the earlier one ranks first. Cutting the list does not count as damage, so it
            // causes no rewrite by itself.
            std::stable_sort(list.begin(), list.end(), [](const Score& x, const Score& y) { return x.value > y.value; });
            if (list.size() > kScoresKept) list.resize(kScoresKept);
        }
    }
    if (dropped) {
        // define() has not run yet, so the save below takes its names from names_, just filled
        // from the file.
        repairedCopy_ = keepAside("repaired", false);
        // Without the copy the file stays as it is: nothing the player had is lost.
        if (!repairedCopy_.empty()) save();
    }
}

// Writes the whole state each time, not just the change. A false result leaves the maps as they
// are, so the next save includes the same data again.
bool StandInGameNetwork::save() {
    json j = {{"achievements", json::object()}, {"leaderboards", json::object()}};
    for (auto& [id, u] : unlocks_)
        j["achievements"][id] = {{"name", nameOf(achievements_, id)}, {"unlocked", u.time}, {"epoch", u.epoch}};
    for (auto& [id, list] : scores_) {
        json arr = json::array();
        for (auto& s : list) arr.push_back({{"value", s.value}, {"date", s.date}, {"epoch", s.epoch}});
        j["leaderboards"][id] = {{"name", nameOf(boards_, id)}, {"scores", arr}};
    }
    return writes_.write(Folder::Root, file_, j.dump(2) + "\n");
}

// Also serves as the test for a known id: an empty result makes unlockAchievement and setHighScore
// refuse it. The game's list wins over the name in the file.
std::string StandInGameNetwork::nameOf(const Entries& list, const std::string& id) const {
    for (auto& [i, n] : list)
        if (i == id) return n;
    // Before the game has told us its names, the ones in the file stand.
    auto it = names_.find(id);
    return it == names_.end() ? std::string() : it->second;
}

std::vector<std::string> StandInGameNetwork::unlockedIds() const {
    std::vector<std::string> ids;
    for (const auto& [id, u] : unlocks_) ids.push_back(id);
    return ids;
}

// Returns a copy, and looks the board up with find so that asking about an unknown one does not
// add an empty entry, which save() would then write out.
std::vector<StandInGameNetwork::Score> StandInGameNetwork::scores(const std::string& board) const {
    auto it = scores_.find(board);
    return it == scores_.end() ? std::vector<Score>{} : it->second;
}

// The listener and event move into the timer, so the caller's arguments may be gone by the time it
// fires. Without a listener nothing is queued.
void StandInGameNetwork::reply(GameNetworkListener l, GameNetworkEvent ev) {
    if (!l) return;
    scope_.after(replyDelay, [l = std::move(l), ev = std::move(ev)] { l(ev); });
}

// The codes in use are 1 for an unknown service and 2 for an unknown achievement or leaderboard;
// detail carries the rejected text.
static GameNetworkEvent refusal(const std::string& type, int code, const std::string& why, const std::string& detail) {
    GameNetworkEvent ev;
    ev.type = type;
    ev.errorCode = code;
    ev.errorMessage = why;
    ev.detail = detail;
    return ev;
}

void StandInGameNetwork::init(const std::string& service, GameNetworkListener listener) {
    if (service != "google" && service != "gamecenter")
        return reply(std::move(listener), refusal("init", 1, "unknown service", service));
    GameNetworkEvent ev;
    ev.type = "init";
    ev.data = true;
    reply(std::move(listener), ev);
}

// Succeeds whatever the flag says, with the same player name that loadLocalPlayer gives.
void StandInGameNetwork::login(bool, GameNetworkListener listener) {
    GameNetworkEvent ev;
    ev.type = "login";
    ev.data = true;
    ev.detail = "Desktop player";
    reply(std::move(listener), ev);
}

void StandInGameNetwork::loadLocalPlayer(GameNetworkListener listener) {
    GameNetworkEvent ev;
    ev.type = "loadLocalPlayer";
    ev.data = true;
    ev.detail = "Desktop player";
    reply(std::move(listener), ev);
}

void StandInGameNetwork::unlockAchievement(const std::string& id, double percentComplete, bool showsCompletionBanner,
                                           GameNetworkListener listener) {
    const std::string type = "unlockAchievement";
    std::string name = nameOf(achievements_, id);
    if (name.empty()) return reply(std::move(listener), refusal(type, 2, "unknown achievement", id));
    // Partial progress is not stored: 50 percent is answered as a success and leaves no trace. A
    // repeated unlock also succeeds, but keeps its first time and brings no second banner.
    if (percentComplete >= 100 && !unlocked(id)) {
        unlocks_[id] = {now(true), clock_ ? clock_->epochSeconds() : 0};
        // A refused write keeps the unlock in memory and tries the file again: it is the
        // network's all the same.
        save();
        if (showsCompletionBanner) showBanner(words->nameOf(id, name));
        if (online_) online_->sendUnlocks({id});
    }
    GameNetworkEvent ev;
    ev.type = type;
    ev.data = true;
    ev.detail = id;
    reply(std::move(listener), ev);
}

void StandInGameNetwork::setHighScore(const std::string& leaderboard, std::int64_t value, GameNetworkListener listener) {
    const std::string type = "setHighScore";
    if (nameOf(boards_, leaderboard).empty())
        return reply(std::move(listener), refusal(type, 2, "unknown leaderboard", leaderboard));
    // Creates the board's list on its first score; the id was checked above, so an unknown one
    // cannot get in.
    auto& list = scores_[leaderboard];
    Score s{value, now(false), clock_ ? clock_->epochSeconds() : 0};
    // Among equal scores the earlier one ranks first.
    list.insert(std::upper_bound(list.begin(), list.end(), s,
                                 [](const Score& x, const Score& y) { return x.value > y.value; }),
                s);
    // A score that ranks below a full list is inserted and cut off again here, and the listener
    // still hears of a success.
    if (list.size() > kScoresKept) list.resize(kScoresKept);
    save();
    GameNetworkEvent ev;
    ev.type = type;
    ev.data = true;
    ev.detail = leaderboard;
    reply(std::move(listener), ev);
}

// ---------------------------------------------------------------- the banner

void StandInGameNetwork::showBanner(const std::string& name) {
    // Banners wait their turn: while one is up the name is only queued, and nextBanner takes it
    // when that one has slid away.
    banners_.push_back(name);
    if (!banner_) nextBanner();
}

// Called for the first banner and again whenever one has slid out. Resetting banner_ before the
// queue is checked matters: an empty banner_ is how showBanner knows that it must start the chain
// again.
void StandInGameNetwork::nextBanner() {
    if (banner_) banner_->removeSelf();
    banner_.reset();
    if (banners_.empty()) return;
    std::string name = banners_.front();
    banners_.pop_front();
    const Words& w = *words;
    const double W = engine_.contentW();
    banner_ = engine::newGroup(engine_.topLayer());
    banner_->name = "gnBanner";
    // Starts out of sight: 50 high and centred on -60, it ends at -35. At y = 36 it covers 11 to
    // 61.
    banner_->y = -60;
    const double bannerW = std::min(290.0, W - 20);
    auto back = engine::newRect(banner_, W / 2, 0, bannerW, 50);
    back->name = "gnBannerBack";
    back->fill = {0.12, 0.12, 0.14};
    back->alpha = 0.94;
    // Centred 4 inside the left edge, so the strip, 8 wide, lies flush with it: with W = 320 the
    // banner starts at 15 and the strip covers 15 to 23.
    auto mark = engine::newRect(banner_, W / 2 - std::min(290.0, W - 20) / 2 + 4, 0, 8, 50);
    mark->fill = kGreen;
    auto head = engine_.newText(banner_, w("Achievement unlocked"), W / 2, -10, font_, 11);
    head->fill = kGrey;
    head->name = "gnBannerHead";
    auto title = engine_.newText(banner_, name, W / 2, 9, font_, 15);
    title->fill = kWhite;
    title->name = "gnBannerText";
    // Clear of the green mark on the left, whatever the language.
    for (const auto& t : {head, title}) engine::fitText(t, engine_.textMetrics(), bannerW - 40);
    // Each banner takes 250 ms to slide in, rests for 2500 and slides out in 250, so three unlocks
    // at once take about nine seconds to show.
    scope_.tween(banner_, {.y = 36, .time = 250});
    scope_.after(250 + 2500, [this] {
        scope_.tween(banner_, {.y = -60, .time = 250, .onComplete = [this] { nextBanner(); }});
    });
}

// ---------------------------------------------------------------- the screens

bool StandInGameNetwork::screenShown() const { return screen_ && screen_->isOpen(); }

// Closes the panel but keeps the object, because the panel's own Close button calls this and its
// handler is still running. That is why screenShown() asks isOpen() as well.
void StandInGameNetwork::closeScreen() {
    if (screen_) screen_->close();
}

void StandInGameNetwork::showAchievements(std::function<void()> onClose) {
    screen_ = std::make_unique<ModalPanel>(engine_, font_, 300, 520, std::move(onClose));
    ModalPanel& p = *screen_;
    p.layer->name = "gnAchievements";
    // Left and right turn pages and are claimed, so they do not move the focus. A step past either
    // end is harmless, as showAchievementPage clamps the number.
    p.onKey = [this](const std::string& k) {
        if (k == "left") showAchievementPage(page_ - 1);
        else if (k == "right") showAchievementPage(page_ + 1);
        else return false;
        return true;
    };
    // The buttons stay while the pages change, so the focus stays on the arrow pressed.
    const double cx = p.left + p.width / 2, right = p.left + p.width - 14;
    const double navY = p.top + p.height - 80;
    const Words& w = *words;
    p.text(w("Achievements"), cx, p.top + 24, 20, kWhite, 0.5, p.width - 20)->name = "achTitle";
    achSummary_ = p.text("", cx, p.top + 50, 12, kGrey);
    achSummary_->name = "achSummary";
    achPrev_ = p.button("<", p.left + 40, navY, 48, [this] { showAchievementPage(page_ - 1); }, "achPrev");
    achNext_ = p.button(">", right - 26, navY, 48, [this] { showAchievementPage(page_ + 1); }, "achNext");
    achPageNo_ = p.text("", cx, navY, 13, kGrey);
    achPageNo_->name = "achPage";
    p.button(w("Close"), cx, p.top + p.height - 32, 130, [this] { closeScreen(); }, "gnClose");
    // The rows get a group of their own, so a page change can clear them without touching the
    // title and buttons.
    achRows_ = engine::newGroup(p.items);
    // Must come after everything above: it fills the summary, page number, arrows and rows.
    showAchievementPage(0);
    // The share of players holding each comes in when the boards answer.
    if (online_ && online_->consent() == Consent::Yes) {
        ModalPanel* shown = screen_.get();
        // The answer may come after the player has closed the panel, and then nothing is redrawn.
        // page_ is read at that moment, so the redraw stays on the page the player has turned to.
        online_->loadShares([this, shown](const std::map<std::string, double>&) {
            if (screen_.get() == shown && screenShown()) showAchievementPage(page_);
        });
    }
}

void StandInGameNetwork::showAchievementPage(int page) {
    ModalPanel& p = *screen_;
    const double rowH = 28, head = 76, foot = 92;
    // At the full height of 520 this is (520 - 76 - 92) / 28 = 12.57, so 12 rows; a panel cut to
    // 400 by a low screen gets 8. The lower limit of 1 also keeps the division below from dividing
    // by zero.
    const int perPage = std::clamp(static_cast<int>((p.height - head - foot) / rowH), 1, 12);
    const int total = static_cast<int>(achievements_.size());
    // Rounds up: 30 achievements at 12 a page make (30 + 11) / 12 = 3 pages. An empty list still
    // has one page, which keeps the clamp's range valid.
    const int pages = std::max(1, (total + perPage - 1) / perPage);
    page = std::clamp(page, 0, pages - 1);
    page_ = page;
    // Walks a copy, since removeSelf takes the object out of the very list being walked.
    for (auto& c : std::vector<engine::Obj>(achRows_->children)) c->removeSelf();

    const double right = p.left + p.width - 14;
    int done = 0;
    // Counts over the game's list, not over unlocks_, so ids known only from the file cannot push
    // the number above the total.
    for (auto& [id, n] : achievements_) done += unlocked(id);
    // fitText may have shrunk the text for an earlier page, so it starts from full size again.
    achSummary_->fontSize = 12;
    engine::setText(achSummary_, engine_.textMetrics(), fill((*words)("{n} of {total} unlocked"),
                                      {{"n", std::to_string(done)}, {"total", std::to_string(total)}}));
    engine::fitText(achSummary_, engine_.textMetrics(), p.width - 20);
    engine_.setText(achPageNo_, std::to_string(page + 1) + " / " + std::to_string(pages));
    // An arrow with no page beyond it is dimmed, and no stop for the keys.
    for (auto& [arrow, on] : {std::pair{achPrev_, page > 0}, std::pair{achNext_, page < pages - 1}}) {
        arrow->usable = on;
        arrow->alpha = on ? 1 : 0.35;
        // button() names its label after the button, so "achPrev" has "achPrevLabel"; it is a
        // separate object and has to be dimmed by itself.
        if (auto label = engine::findNamed(p.items, arrow->name + "Label")) label->alpha = on ? 1 : 0.35;
    }
    auto text = [&](const std::string& s, double x, double y, double size, engine::Color c, double anchorX) {
        auto t = engine_.newText(achRows_, s, x, y, font_, size);
        t->anchorX = anchorX;
        t->fill = c;
        return t;
    };
    for (int i = 0; i < perPage && page * perPage + i < total; ++i) {
        const auto& [id, name] = achievements_[static_cast<std::size_t>(page * perPage + i)];
        const double y = p.top + head + rowH * (i + 0.5);
        const bool on = unlocked(id);
        auto mark = engine::newRect(achRows_, p.left + 22, y, 12, 12);
        mark->fill = on ? kGreen : kDark;
        auto t = text(words->nameOf(id, name), p.left + 38, y, 13, on ? kWhite : kGrey, 0);
        // Numbered from 1 across all pages: with 12 a page, the second page begins at achRow13.
        t->name = "achRow" + std::to_string(page * perPage + i + 1);
        // The right end of the room left for the name. The share and then the date each take their
        // width from it.
        double nameRight = right;
        if (online_) {
            const auto& shares = online_->shares();
            if (auto s = shares.find(id); s != shares.end()) {
                char pct[16];
                // Shares are fractions: 0.256 shows as 26%, 0.004 as <1%, and exactly 0 as 0%.
                const double v = s->second * 100;
                std::snprintf(pct, sizeof pct, v > 0 && v < 1 ? "<1%%" : "%.0f%%", v);
                auto share = text(pct, nameRight, y, 10, kGrey, 1);
                share->name = "achShare" + std::to_string(page * perPage + i + 1);
                nameRight -= share->width + 6;
            }
        }
        if (on) {
            // Drops the time of day; an unlock kept without a time gives an empty date here.
            auto date = text(unlocks_.at(id).time.substr(0, 10), nameRight, y, 10, kGrey, 1);
            date->name = "achDate" + std::to_string(page * perPage + i + 1);
            nameRight = nameRight - date->width - 6;
        }
        // The name is fitted last, because its room is known only once the share and date are
        // placed.
        engine::fitText(t, engine_.textMetrics(), nameRight - (p.left + 38));
    }
}

void StandInGameNetwork::showLeaderboards(const std::string& leaderboard, std::function<void()> onClose) {
    auto list = scores(leaderboard);
    const std::size_t rows = std::min<std::size_t>(list.size(), 10);
    // 150 above the first row's centre, 26 a row and 56 for the button: ten scores give 466. The
    // minimum of two rows leaves space for the "No scores yet" line, at a height of 258.
    const double h = 150 + 26.0 * static_cast<double>(std::max<std::size_t>(rows, 2)) + 56;
    screen_ = std::make_unique<ModalPanel>(engine_, font_, 300, h, std::move(onClose));
    ModalPanel& p = *screen_;
    p.layer->name = "gnLeaderboard";
    const double cx = p.left + p.width / 2, right = p.left + p.width - 24;
    const Words& w = *words;
    const double inside = p.width - 20;
    std::string name = w.nameOf(leaderboard, nameOf(boards_, leaderboard));
    // A board without a name takes the general word as its title.
    p.text(name.empty() ? w("Leaderboard") : name, cx, p.top + 24, 20, kWhite, 0.5, inside)->name = "gnBoardName";
    p.text(w("Leaderboard"), cx, p.top + 48, 12, kGrey, 0.5, inside)->name = "gnBoardHead";
    if (list.empty()) {
        p.text(w("No scores yet"), cx, p.top + 110, 16, kGrey, 0.5, inside)->name = "gnNoScores";
    } else {
        p.text(w("Best"), cx, p.top + 78, 12, kGrey, 0.5, inside)->name = "gnBestHead";
        // The list is kept in descending order, so the first entry is the best.
        p.text(std::to_string(list.front().value), cx, p.top + 106, 34, kWhite)->name = "gnBest";
        for (std::size_t i = 0; i < rows; ++i) {
            const double y = p.top + 150 + 26.0 * static_cast<double>(i);
            p.text(std::to_string(i + 1), p.left + 24, y, 13, kGrey, 0);
            p.text(std::to_string(list[i].value), cx - 30, y, 15, kWhite)->name = "gnScore" + std::to_string(i + 1);
            p.text(list[i].date, right, y, 12, kGrey, 1);
        }
    }
    p.button(w("Close"), cx, p.top + p.height - 32, 130, [this] { closeScreen(); }, "gnClose");
}

}  // namespace platform
