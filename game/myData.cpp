/*
 * Carries the player record between "settings.json" and memory, and derives the day stamp and the
 * caterpillar's geometry from the device. One table of fields drives both directions: `mergeInto`
 * reads a stored object through it and `toJson` writes one back. `load` merges or creates the
 * record, copies or moves aside a file it had to mend or could not read, and ends in `save`. A
 * save that fails marks the record unsaved and arms a timer that calls `save` again. The language
 * and the day stamp must be set before `load`, because a new record takes both from the shared
 * state.
 */
#include "game/myData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace game {

// The one list of what is stored by name. A `Settings` member left out of it is not written by
// `toJson`, and its stored value would land in `extra` as unknown. The list is built at the first
// call and shared afterwards.
const std::vector<SettingsField>& settingsFields() {
    using S = Settings;
    static const std::vector<SettingsField> fields = {
        {"version", &S::version}, {"mode", &S::mode}, {"sfxOn", &S::sfxOn}, {"loadTute", &S::loadTute},
        {"language", &S::language}, {"pushShown", &S::pushShown}, {"resetStatsDate", &S::resetStatsDate},
        {"totalGames", &S::totalGames}, {"normalGames", &S::normalGames}, {"reverseGames", &S::reverseGames},
        {"hcGames", &S::hcGames}, {"lastScore", &S::lastScore}, {"bestScore", &S::bestScore},
        {"revBestScore", &S::revBestScore}, {"hcBestScore", &S::hcBestScore}, {"totalScores", &S::totalScores},
        {"totalScoresRev", &S::totalScoresRev}, {"totalScoresHc", &S::totalScoresHc},
        {"continueCount", &S::continueCount}, {"continueCountRev", &S::continueCountRev},
        {"continueCountHc", &S::continueCountHc}, {"highestSpeed", &S::highestSpeed},
        {"highestSpeedRev", &S::highestSpeedRev}, {"highestSpeedHc", &S::highestSpeedHc},
        {"totalGamesToday", &S::totalGamesToday}, {"totalGamesTodayNorm", &S::totalGamesTodayNorm},
        {"totalGamesTodayRev", &S::totalGamesTodayRev}, {"totalGamesTodayHc", &S::totalGamesTodayHc},
        {"bestScoreToday", &S::bestScoreToday}, {"bestScoreTodayRev", &S::bestScoreTodayRev},
        {"bestScoreTodayHc", &S::bestScoreTodayHc}, {"totalScoresToday", &S::totalScoresToday},
        {"totalScoresTodayRev", &S::totalScoresTodayRev}, {"totalScoresTodayHc", &S::totalScoresTodayHc},
        {"rateCount", &S::rateCount}, {"hasRated", &S::hasRated}, {"playsBooleans", &S::playsBooleans},
        {"pointsBooleans", &S::pointsBooleans}, {"pointsBooleansRev", &S::pointsBooleansRev},
        {"pointsBooleansHc", &S::pointsBooleansHc}, {"speedBooleans", &S::speedBooleans},
        {"speedBooleansRev", &S::speedBooleansRev}, {"speedBooleansHc", &S::speedBooleansHc},
        {"continueBooleans", &S::continueBooleans}, {"symbolsOn", &S::symbolsOn},
    };
    return fields;
}

// Expects `s` to hold new-record values already: an absent member is only reported, not assigned,
// so whatever `s` held for it stays.
MergeReport mergeInto(Settings& s, const json& stored) {
    MergeReport report;
    const Settings fresh = s;   // new-record values (language and date already set by the caller)
    // Emptied first, so that after the merge it holds unknown members of this document alone.
    s.extra = json::object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        bool known = false;
        for (const auto& f : settingsFields())
            if (it.key() == f.name) known = true;
        if (!known) s.extra[it.key()] = it.value();
    }
    for (const auto& f : settingsFields()) {
        auto it = stored.find(f.name);
        if (it == stored.end()) {
            report.filled.push_back(f.name);
            continue;   // already at the new-record value
        }
        const json& v = *it;
        // The visitor is compiled once for each member type and picks its branch by that type. It
        // returns false when the stored value cannot be used, and assigns the member only once the
        // value has passed.
        bool ok = std::visit(
            [&](auto member) -> bool {
                using T = std::remove_reference_t<decltype(s.*member)>;
                if constexpr (std::is_same_v<T, std::int64_t>) {
                    if (!v.is_number()) return false;
                    double d = v.get<double>();
                    if (!std::isfinite(d)) return false;
                    std::int64_t n;
                    // An unsigned value above the signed maximum would turn negative in the cast
                    // and then be clamped to 0. Capped first, it stays huge and ends at
                    // `kMaxCount`. Fractions are clamped to 1e18 either way before the cast, since
                    // converting a double outside the integer's range is undefined.
                    if (v.is_number_integer()) n = v.is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max())) : v.get<std::int64_t>();
                    else n = static_cast<std::int64_t>(std::floor(std::clamp(d, -1e18, 1e18)));
                    // The version and the mode keep what is stored; the game mends them where it uses them.
                    bool counted = std::string(f.name) != "version" && std::string(f.name) != "mode";
                    // A stored best score of -3 becomes 0 and one of 3000000000 becomes
                    // 2000000000, while a mode of -3 stays -3.
                    std::int64_t m = counted ? std::clamp<std::int64_t>(n, 0, kMaxCount) : std::clamp<std::int64_t>(n, -kMaxCount, kMaxCount);
                    s.*member = m;
                    // A number stored as a fraction counts as repaired even when its value
                    // survives: 12.7 becomes 12, and 12.0 is reported too.
                    if (m != n || !v.is_number_integer()) report.repaired.push_back(f.name);
                    return true;
                } else if constexpr (std::is_same_v<T, bool>) {
                    if (!v.is_boolean()) return false;
                    s.*member = v.get<bool>();
                    return true;
                } else if constexpr (std::is_same_v<T, std::string>) {
                    if (!v.is_string()) return false;
                    s.*member = v.get<std::string>();
                    return true;
                } else {
                    if (!v.is_array()) return false;
                    // Collected apart and assigned after the last element, so one element that is
                    // not a boolean refuses the whole list instead of leaving half of it. The
                    // length is taken as stored.
                    std::vector<bool> out;
                    for (const auto& e : v) {
                        if (!e.is_boolean()) return false;
                        out.push_back(e.get<bool>());
                    }
                    s.*member = out;
                    return true;
                }
            },
            f.member);
        // Clamped values were reported inside the visitor, which then returned true, so a field is
        // listed once at the most.
        if (!ok) {
            report.repaired.push_back(f.name);
            std::visit([&](auto member) { s.*member = fresh.*member; }, f.member);
        }
    }
    return report;
}

json toJson(const Settings& s) {
    // Starts from the unknown members and writes the known ones over them, so a known field wins
    // if both have the same name.
    json j = s.extra.is_object() ? s.extra : json::object();
    for (const auto& f : settingsFields()) std::visit([&](auto member) { j[f.name] = s.*member; }, f.member);
    return j;
}

}  // namespace game

// ---------------------------------------------------------------- the record's operations

#include <cstdio>

#include "engine/Scenes.h"
#include "game/Game.h"
#include "platform/Url.h"

namespace game::mydata {

namespace {
const char* const kFile = "settings.json";

// Two digits at least, 3 giving "03", so that month and day joined always line up as "MMDD".
std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Keeps a copy of a record file the game cannot use as it stands, under a name of its own,
// so that saving the new record never destroys what the player had.
std::string keepAside(Game& g, const std::string& why, bool move) {
    // Returns the name the file was kept under, or an empty string when nothing could be kept.
    platform::Files* files = g.services.files;
    if (!files) return {};
    platform::LocalTime t = g.services.system ? g.services.system->localTime() : platform::LocalTime{};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    std::string name;
    // Takes the first free name: the plain one, then "-2", "-3" and so on, so two copies made
    // within the same second do not collide.
    for (int n = 1; n < 1000; ++n) {
        name = "settings-" + why + "-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".json";
        if (!files->exists(platform::Folder::Documents, name)) break;
    }
    bool ok = false;
    // Moving needs no reading, which suits a file that cannot be read. Copying leaves the record
    // in place until the next save replaces it.
    if (move) {
        ok = files->rename(platform::Folder::Documents, kFile, name);
    } else if (auto text = files->read(platform::Folder::Documents, kFile)) {
        ok = files->writeAtomic(platform::Folder::Documents, name, *text);
    }
    return ok ? name : std::string();
}
}  // namespace

void computeDateStamp(Game& g) {
    platform::LocalTime t = g.services.system ? g.services.system->localTime() : platform::LocalTime{};
    g.myData.dayOfMonthIs = two(t.day);
    g.myData.monthIs = two(t.month);
    g.myData.concatTimeStamp = g.myData.monthIs + g.myData.dayOfMonthIs;
}

// Today's stamp goes in with the language, so `checkDate` does not report a new day for a record
// made today.
void newSettings(Game& g) {
    Settings s;
    s.language = g.myData.language;
    s.resetStatsDate = g.myData.concatTimeStamp;
    g.myData.settings = std::move(s);
}

MergeReport mergeSettings(Game& g, const json& stored) {
    // Must come first: `mergeInto` leaves absent members as it finds them, and without this they
    // would keep the previous record's values.
    newSettings(g);
    return mergeInto(g.myData.settings, stored);
}

namespace {
void retrySaveLater(Game& g) {
    // One timer at a time: a save that fails while a retry is pending does not start a second
    // chain.
    if (g.saveRetry) return;
    g.saveRetry = g.scope.after(kSaveRetryMs, [&g] {
        // Cleared before anything else, because the guard above would otherwise refuse to arm the
        // next try.
        g.saveRetry = 0;
        // Another save may have landed while the timer ran; the chain ends here then.
        if (!g.recordUnsaved) return;
        // Never in the frames of a run, nor while a replay's values are on the board.
        if (g.engine.scenes().currentName() == "gameplay" || g.replays.playing) retrySaveLater(g);
        else save(g);
    });
}
}  // namespace

void save(Game& g) {
    Settings& s = g.myData.settings;
    // Only members this version does not know can make the record large. Past what the reader
    // takes they would make the whole record unreadable at the next start: they are left out,
    // and the file as it was is kept aside first.
    if (!s.extra.empty() && !platform::readableJsonText(platform::jsonText(toJson(s)))) {
        const std::string copy = keepAside(g, "oversized", false);
        g.warn("the record has outgrown what the game reads back; saved without the members this version does not "
               "know" + (copy.empty() ? std::string() : ", the file as it was is kept as " + copy));
        // Dropped from memory as well, so later saves do not make another copy for the same
        // members.
        s.extra = json::object();
    }
    if (g.loadsave.saveTable(toJson(s), kFile)) {
        if (g.recordUnsaved) {
            // Cleared before the notice is refreshed, since `showUnsavedNotice` reads this flag to
            // decide between the text and none.
            g.recordUnsaved = false;
            g.warn("the record is saved again");
            showUnsavedNotice(g);
        }
        return;
    }
    // Only the first failure of a series is logged; the retries that fail after it stay quiet.
    if (!g.recordUnsaved) {
        g.recordUnsaved = true;
        const std::string where = g.services.files ? g.services.files->path(platform::Folder::Documents, kFile) : kFile;
        g.warn("could not save the record to " + where + "; the games played are kept in memory and the save is tried again every " +
               std::to_string(kSaveRetryMs / 1000) + " s");
    }
    showUnsavedNotice(g);
    retrySaveLater(g);
}

void showUnsavedNotice(Game& g) {
    std::string text;
    if (g.recordUnsaved) {
        const char* const key = "Progress is not being saved: the game cannot write its save file. It keeps trying.";
        text = g.loc.platformText(key);
        // Before the catalogues are read (the save at start-up), the English: the key itself.
        if (text.empty()) text = key;
    }
    // Failed retries come through here each time, and an unchanged text is not shown again. A
    // change of language gives a different text and passes.
    if (text == g.unsavedNotice) return;
    g.unsavedNotice = text;
    if (g.services.ui) g.services.ui->showNotice(text);
}

void firstEverLoad(Game& g) {
    const BuildConfig& c = g.myData.config;
    if (!g.services.http || c.promotionServiceURL.empty()) return;
    std::string base = c.promotionServiceURL;
    // The base may be configured with or without its final slash. `back()` needs a non-empty
    // string, which the check above ensures.
    if (base.back() != '/') base += '/';
    // The reply and any failure are ignored; the report is never repeated.
    g.services.http->post(base + "track_install.php?game=" + platform::urlEncode(c.promotionGameId) + "&platform=android",
                          [](const platform::HttpResult&) {});
}

// Either branch sets its copy aside before the `save` at the end, which writes over
// "settings.json". The repaired flag and the copy's name are reset first, so they speak of this
// load alone.
void load(Game& g) {
    MyData& d = g.myData;
    d.loadedSettings = g.loadsave.loadTable(kFile);
    d.totalGamesRepaired = false;
    g.damagedCopy.clear();
    // A missing file and an unreadable one both arrive here; only the second exists on disk and
    // has something to keep.
    if (!d.loadedSettings || !d.loadedSettings->is_object()) {
        // A file that is there but cannot be read as a record is kept, not overwritten.
        if (g.services.files && g.services.files->exists(platform::Folder::Documents, kFile))
            g.damagedCopy = keepAside(g, "unreadable", true);
        firstEverLoad(g);
        newSettings(g);
    } else {
        MergeReport r = mergeSettings(g, *d.loadedSettings);
        d.totalGamesRepaired = std::find(r.repaired.begin(), r.repaired.end(), "totalGames") != r.repaired.end();
        // Values that had to be reset or clamped survive in a copy of the file as it was.
        if (!r.repaired.empty()) g.damagedCopy = keepAside(g, "repaired", false);
    }
    // Only ever raised: a record with a higher version keeps its number.
    if (d.settings.version < d.thisVersion) d.settings.version = d.thisVersion;
    save(g);
}

const std::string& lastDamagedCopy(Game& g) { return g.damagedCopy; }

// Stores the new stamp as it reports it, so a second call on the same day returns false. The
// caller has to act on the true, as the day's counts are not cleared here. Any difference counts,
// a clock set back included.
bool checkDate(Game& g) {
    computeDateStamp(g);
    if (g.myData.concatTimeStamp != g.myData.settings.resetStatsDate) {
        g.myData.settings.resetStatsDate = g.myData.concatTimeStamp;
        return true;
    }
    return false;
}

// Clears the day's figures only; the stamp was already moved by `checkDate`, and the lifetime
// totals stay.
void rollOverDay(Settings& s) {
    s.bestScoreToday = s.totalScoresToday = s.totalGamesToday = s.totalGamesTodayNorm = 0;
    s.bestScoreTodayRev = s.totalGamesTodayRev = s.totalScoresTodayRev = 0;
    s.bestScoreTodayHc = s.totalGamesTodayHc = s.totalScoresTodayHc = 0;
}

std::int64_t runMode(const Game& g) {
    // The replay's mode comes first, so the board is built for the recorded run without touching
    // the player's chosen mode.
    return g.replays.playing ? g.replays.playing->replay.mode : g.myData.settings.mode;
}

// Every position in reverse is the normal one mirrored, H minus y. With H 480 on a device neither
// tall nor Android, the normal start is 240 - 44 = 196, the end 95, the tail's end -188 and the
// gates' start 580; reverse gives 284, 385, 668 and -100. A change to one branch needs its mirror
// in the other.
void setDeviceSpecific(Game& g) {
    MyData& d = g.myData;
    const double H = g.engine.contentH();
    const Device& dev = g.device;
    const double bs = d.blockSize;
    // Hardcore, and any mode other than 2, shares the normal layout.
    if (runMode(g) != 2) {
        d.blockStartY = H / 2;
        d.blockEndY = 80 + bs / 2;
        d.blockSpeed = 1000;
        d.gateStartY = H + 100;
        d.tailEndY = d.blockStartY - 384;
        if (!dev.isTall && !dev.isAndroid) {
            d.blockStartY = H / 2 - 44;
            d.blockSpeed = 700;
            // Worked out again wherever the start moves, to keep the tail's end 384 from it.
            d.tailEndY = d.blockStartY - 384;
        }
        // Both Android cases come to H - 284.5, a fixed distance from that end of the screen:
        // 355.5 for H 640 and 195.5 for H 480. They differ in speed alone, and at exactly 569 the
        // plain half of H is already that value.
        if (dev.isAndroid && H > 569) {
            d.blockStartY = H / 2 + (H - 569) / 2;
            d.tailEndY = d.blockStartY - 384;
        } else if (dev.isAndroid && H < 569) {
            d.blockStartY = H / 2 - (569 - H) / 2;
            d.blockSpeed = 700;
            d.tailEndY = d.blockStartY - 384;
        }
    } else {
        d.blockStartY = H / 2;
        d.blockEndY = H - 80 - bs / 2;
        d.blockSpeed = 1000;
        d.gateStartY = -100;
        d.tailEndY = d.blockStartY + 384;
        if (!dev.isTall && !dev.isAndroid) {
            d.blockStartY = H / 2 + 44;
            d.blockSpeed = 700;
            d.tailEndY = d.blockStartY + 384;
        }
        // The mirrored start comes to 284.5 whatever H is, so here it keeps its distance from 0.
        if (dev.isAndroid && H > 569) {
            d.blockStartY = H / 2 - (H - 569) / 2;
            d.tailEndY = d.blockStartY + 384;
        } else if (dev.isAndroid && H < 569) {
            d.blockStartY = H / 2 + (569 - H) / 2;
            d.blockSpeed = 700;
            d.tailEndY = d.blockStartY + 384;
        }
    }
}

}  // namespace game::mydata
