// The player record on disk: upgrade, damaged files, unknown members, the daily rollover
// and the table storage under it.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

#include "GameTestUtil.h"
#include "game/helpers/loadsave.h"
#include "game/scenes/gameplay.h"

using namespace gametest;
using game::Settings;

namespace {

// A game started on the given stored record text.
struct Stored {
    Driver d;
    // The text has to be on disk before start, because start-up is what loads, repairs and saves
    // the record. A test that needs another clock at start-up builds its own Driver instead, since
    // here the start is already over when the constructor returns.
    explicit Stored(const std::string& text, DriverOptions o = quiet()) : d(o) {
        storeRecord(d, text);
        d.start();
    }
    static DriverOptions quiet() {
        DriverOptions o;
        o.canvas = false;
        return o;
    }
    game::Game& g() { return gameOf(d); }
};

}  // namespace

TEST(Upgrade, OldRecordGainsMissingFieldsKeepsTheRestAndIsSavedAtOnce) {
    // A complete record is cut down to an older one: three members are taken out and the version
    // is set to 0. The values set below differ from those of a new record, so a field that fell
    // back to its default would show.
    json old = newRecord("0303", "it");
    old.erase("pushShown");
    old.erase("hcGames");
    old.erase("highestSpeedRev");
    old["version"] = 0;
    old["totalGames"] = 12;
    old["bestScore"] = 42;
    old["revBestScore"] = 9;
    old["highestSpeed"] = "S4";
    old["sfxOn"] = false;
    old["mode"] = 2;
    old["pointsBooleans"] = {true, true, false, false, false, false};
    Stored s(old.dump());

    // The expectation is the old record plus the three new members and the raised version.
    // Comparing the whole object also catches a member that was lost, changed or added without
    // being listed here.
    json want = old;
    want["pushShown"] = false;
    want["hcGames"] = 0;
    want["highestSpeedRev"] = "S1";
    want["version"] = 1;
    // Saved before anything else runs: the file as start-up left it.
    EXPECT_EQ(savedRecord(s.d), want);
    EXPECT_EQ(installReports(s.d), 0);
    EXPECT_EQ(s.g().myData.settings.bestScore, 42);
    EXPECT_FALSE(s.g().myData.settings.pushShown);
}

TEST(Upgrade, EmptyObjectBecomesANewRecord) {
    Driver d(Stored::quiet());
    // Set before start, because the new record takes its date stamp from the clock at that moment:
    // 3 November gives "1103", month first.
    d.fakes.system.time = {2027, 11, 3, 8, 0, 0, 3, 307};
    storeRecord(d, "{}");
    d.start();
    EXPECT_EQ(savedRecord(d), newRecord("1103", "en"));
    // An empty object is still a readable record, so it is filled up without counting as a new
    // install. The unreadable files further down do count as one.
    EXPECT_EQ(installReports(d), 0);
}

TEST(Upgrade, ShortFlagListIsKeptAsStored) {
    json old = newRecord("0303", "en");
    // A list of two flags is not padded to the usual six, so code that reads a flag list can't
    // rely on its length. A list that is missing altogether does get six false flags.
    old["speedBooleans"] = {true, false};
    old.erase("continueBooleans");
    Stored s(old.dump());
    json saved = savedRecord(s.d);
    EXPECT_EQ(saved["speedBooleans"], json({true, false}));
    EXPECT_EQ(saved["continueBooleans"], json(std::vector<bool>(6, false)));
}

TEST(UnknownMember, SurvivesLoadAndEverySave) {
    json old = newRecord("0303", "en");
    // A nested object and a text outside ASCII, so that structure and encoding both have to
    // survive. They pass through the save at start-up, a save from the game and a second load.
    old["futureField"] = {{"a", {1, 2}}};
    old["zzNote"] = "kept ✓";
    Stored s(old.dump());
    EXPECT_EQ(savedRecord(s.d)["futureField"], old["futureField"]);
    EXPECT_EQ(savedRecord(s.d)["zzNote"], "kept ✓");

    s.g().myData.settings.bestScore = 5;
    game::mydata::save(s.g());
    s.d.start();   // and the next run of the app
    json saved = savedRecord(s.d);
    EXPECT_EQ(saved["futureField"], old["futureField"]);
    EXPECT_EQ(saved["zzNote"], "kept ✓");
    EXPECT_EQ(saved["bestScore"], 5);
}

// ---------------------------------------------------------------- damaged files

TEST(DamagedFile, IsKeptAsideAndANewRecordIsSaved) {
    // The first five are not valid JSON text. The last four parse well but are not objects, and
    // they are treated the same way. The binary case gives its length of 5 because its first byte
    // is zero, which would otherwise end the string at once. In the UTF-8 case, 0xC3 announces a
    // second byte that 0x28 can't be.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut short", "{\"bestScore\": 4"},
        {"not JSON", "bestScore=4\nsfxOn=yes\n"},
        {"binary", std::string("\x00\xff\xfe{\x01", 5)},
        {"invalid UTF-8 in a text", "{\"language\": \"\xc3\x28\"}"},
        {"a number", "42"},
        {"a list", "[{\"bestScore\": 4}]"},
        {"a text", "\"bestScore\""},
        {"null", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driver d(Stored::quiet());
        d.fakes.system.time = {2027, 2, 9, 10, 0, 0, 2, 40};
        storeRecord(d, c.bytes);
        d.start();
        EXPECT_EQ(savedRecord(d), newRecord("0209", "en"));
        EXPECT_EQ(copiesOf(d, c.bytes).size(), 1u) << "the unreadable file is kept, bytes unchanged";
        // Nothing of the old record could be read, so this start is reported as a new install.
        EXPECT_EQ(installReports(d), 1);
        d.advance(3400);   // and the game goes on to the title
        EXPECT_EQ(d.currentScene(), "title");
    }
}

TEST(DamagedFile, EachDamagedFileGetsANameOfItsOwn) {
    // Two bad launches at the same moment must not overwrite the first copy.
    Driver d(Stored::quiet());
    storeRecord(d, "first");
    d.start();
    // This replaces the new record that the first start saved. The clock is not moved in between,
    // so a copy named by the time alone would get the same name twice.
    storeRecord(d, "second");
    d.start();
    EXPECT_EQ(copiesOf(d, "first").size(), 1u);
    EXPECT_EQ(copiesOf(d, "second").size(), 1u);
    EXPECT_EQ(installReports(d), 2);
}

TEST(DamagedFile, MembersOfWrongTypeOrRangeGetSafeValuesOthersAreKept) {
    // Wrong types, values out of range and good members are mixed in one file, so repairing one
    // member must not disturb its neighbours. 18446744073709551615 is the largest unsigned 64-bit
    // number and does not fit a signed one; -9223372036854775808 is the smallest signed one.
    const std::string text = R"({"bestScore": "lots", "sfxOn": 3, "totalScores": -7, "revBestScore": 1e30,
        "hcBestScore": 18446744073709551615, "continueCount": -9223372036854775808, "lastScore": 12.75,
        "loadTute": null, "highestSpeed": 5, "playsBooleans": [true, "x"], "pointsBooleans": {"a": 1},
        "totalGames": 8, "normalGames": 6, "hcGames": 2, "highestSpeedHc": "S3", "language": "it",
        "speedBooleans": [true, true, false, false, false, false], "resetStatsDate": "0303"})";
    Stored s(text);
    const Settings& st = s.g().myData.settings;
    EXPECT_EQ(st.bestScore, 0);
    // A value of the wrong type gives way to the default, not to a conversion: the 3 becomes true
    // because a new record has the sound on, and the null of loadTute becomes true in the same
    // way.
    EXPECT_TRUE(st.sfxOn);
    EXPECT_EQ(st.totalScores, 0);
    EXPECT_TRUE(st.loadTute);
    EXPECT_EQ(st.highestSpeed, "S1");
    // One wrong element drops the whole list. The leading true is not kept, and the default of
    // this list has eight flags where pointsBooleans has six.
    EXPECT_EQ(st.playsBooleans, std::vector<bool>(8, false));
    EXPECT_EQ(st.pointsBooleans, std::vector<bool>(6, false));
    // Clamped into what the game can count with: never negative, room left for sums.
    for (std::int64_t v : {st.revBestScore, st.hcBestScore, st.continueCount, st.lastScore}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, std::numeric_limits<std::int32_t>::max());
    }
    // A fraction is cut off, so 12.75 becomes 12. The negative continueCount ends at the lower
    // bound.
    EXPECT_EQ(st.lastScore, 12);
    EXPECT_EQ(st.continueCount, 0);
    // Untouched members keep their values.
    EXPECT_EQ(st.totalGames, 8);
    EXPECT_EQ(st.normalGames, 6);
    EXPECT_EQ(st.hcGames, 2);
    EXPECT_EQ(st.highestSpeedHc, "S3");
    EXPECT_EQ(st.language, "it");
    EXPECT_EQ(st.resetStatsDate, "0303");
    EXPECT_EQ(st.speedBooleans, (std::vector<bool>{true, true, false, false, false, false}));
    // The file as it was survives beside the repaired record; this was no new install.
    EXPECT_EQ(copiesOf(s.d, text).size(), 1u);
    EXPECT_EQ(installReports(s.d), 0);
    json saved = savedRecord(s.d);
    EXPECT_EQ(saved["bestScore"], 0);
    EXPECT_EQ(saved["totalGames"], 8);
    s.d.advance(3400);
    EXPECT_EQ(s.d.currentScene(), "title");
}

// Values that could be repaired still count as damage here, such as 2.5 or the 3000000000 above
// the limit. The original file is kept for each of them, as the repair loses what was written
// there.
TEST(DamagedFile, EveryUnusableMemberAloneKeepsACopy) {
    struct Case {
        const char* member;
        const char* value;
    } cases[] = {
        {"bestScore", "-1"},         {"bestScore", "3000000000"}, {"totalScores", "18446744073709551615"},
        {"bestScore", "1e30"},       {"bestScore", "2.5"},        {"bestScore", "\"lots\""},
        {"sfxOn", "3"},              {"highestSpeed", "null"},    {"playsBooleans", "[1, 0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.member) + ": " + c.value);
        // The good member in front shows that the rest of the record was read and not replaced as
        // a whole.
        const std::string text = std::string("{\"normalGames\": 3, \"") + c.member + "\": " + c.value + "}";
        Stored s(text);
        EXPECT_EQ(copiesOf(s.d, text).size(), 1u);
        EXPECT_EQ(s.g().myData.settings.normalGames, 3);
        json v = savedRecord(s.d)[c.member];
        // For a number the test asks for a usable range, from 0 to the largest 32-bit value, and
        // leaves the exact repaired value open.
        if (v.is_number()) {
            EXPECT_GE(v.get<double>(), 0);
            EXPECT_LE(v.get<double>(), std::numeric_limits<std::int32_t>::max());
        }
        EXPECT_EQ(installReports(s.d), 0);
    }
}

TEST(DamagedFile, OddVersionAndModeDoNotBreakStartUp) {
    struct Case {
        const char* version;
        const char* mode;
        // -1 stands for "no exact value wanted": for a version of 1e30 it is enough that the
        // result is at least 1. A version of 2 stays 2, so a record from a later version is not
        // marked down.
        std::int64_t wantVersion;
    } cases[] = {{"0", "1", 1}, {"-5", "7", 1}, {"\"1\"", "\"two\"", 1}, {"1e30", "-2", -1}, {"2", "0", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " / " + c.mode);
        Stored s(std::string("{\"version\": ") + c.version + ", \"mode\": " + c.mode + "}");
        std::int64_t v = s.g().myData.settings.version;
        if (c.wantVersion > 0) {
            EXPECT_EQ(v, c.wantVersion);
        }
        EXPECT_GE(v, 1);
        // Memory and file must agree on the repaired version.
        EXPECT_EQ(savedRecord(s.d)["version"], v);
        s.d.advance(3400);
        EXPECT_EQ(s.d.currentScene(), "title");
    }
}

TEST(DamagedFile, VeryLargeOrDeepFileNeitherCrashesNorLosesTheRecord) {
    struct Case {
        const char* name;
        // 5 << 20 is 5,242,880 characters, and 1 << 20 gives 1,048,576 brackets on either side.
        // Parsing such nesting by plain recursion could use up the stack.
        std::string bytes;
    } cases[] = {
        {"valid record with a large unknown member",
         "{\"bestScore\": 77, \"totalGames\": 3, \"futureField\": \"" + std::string(5 << 20, 'x') + "\"}"},
        {"garbage", std::string(5 << 20, '{')},
        {"deeply nested", "{\"futureField\": " + std::string(1 << 20, '[') + std::string(1 << 20, ']') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stored s(c.bytes);
        json saved = savedRecord(s.d);
        ASSERT_TRUE(saved.is_object());
        // Either the record was read, or the file is kept aside whole.
        bool read = saved.value("bestScore", 0) == 77;
        bool keptAside = copiesOf(s.d, c.bytes).size() == 1;
        // A reader may refuse a large file, so both outcomes pass as long as the data still
        // exists. The nested case holds no bestScore of 77, so for it the copy is what has to be
        // there.
        EXPECT_TRUE(read || keptAside);
        // The first letter picks out the "garbage" case. It is no JSON at all, so having been read
        // is no possible outcome.
        if (c.name[0] == 'g') {
            EXPECT_TRUE(keptAside);
        }
        s.d.advance(3400);
        EXPECT_EQ(s.d.currentScene(), "title");
    }
}

// Things in the record's place that are not plain files, or that never end: each start
// answers at once, keeps the thing aside as it was and begins a new record.
TEST(DamagedFile, HostileFilesAreKeptAsideAndTheTitleShows) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        // The type that the thing set aside must still have. A link that was followed and copied
        // would come back as a regular file and fail.
        fs::file_type kept;
    } cases[] = {
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, fs::file_type::fifo},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, fs::file_type::symlink},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, fs::file_type::directory},
        {"a link to nowhere", [](const fs::path& p) { fs::create_symlink(p.string() + "-gone", p); },
         fs::file_type::symlink},
        {"a file over the size cap",
         [](const fs::path& p) {
             // The padding alone is as long as the cap, so the few characters around it push the
             // file over. It is otherwise a good record with a bestScore of 5, and the 0 expected
             // below shows that it was not read.
             std::ofstream(p) << "{\"bestScore\": 5, \"pad\": \"" << std::string(game::LoadSave::kMaxTableBytes, 'x')
                              << "\"}";
         },
         fs::file_type::regular},
        {"nested 100,000 deep",
         [](const fs::path& p) { std::ofstream(p) << "{\"a\": " << std::string(100000, '[') << std::string(100000, ']') << "}"; },
         fs::file_type::regular},
        {"objects nested 100,000 deep",
         [](const fs::path& p) {
             std::ofstream out(p);
             // Written piece by piece because the opening text is longer than one character. The
             // closing braces match the 100,000 openings, so the depth is the one thing wrong with
             // this file.
             for (int i = 0; i < 100000; ++i) out << "{\"a\": ";
             out << "1" << std::string(100000, '}');
         },
         fs::file_type::regular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driver d(Stored::quiet());
        const fs::path docs = fs::path(d.fakes.files.root()) / "documents";
        c.make(docs / "settings.json");
        d.start();
        EXPECT_EQ(savedRecord(d)["bestScore"], 0);
        EXPECT_EQ(installReports(d), 1);
        const std::string& kept = gameOf(d).damagedCopy;
        ASSERT_FALSE(kept.empty());
        // symlink_status looks at the link itself. With status, the link to /dev/zero would show
        // as a device and the broken one as not found.
        EXPECT_EQ(fs::symlink_status(docs / kept).type(), c.kept);
        d.advance(3400);
        EXPECT_EQ(d.currentScene(), "title");
    }
}

// mergeInto by itself: each bad member alone, next to a good one that must survive.
TEST(MergeInto, EachBadMemberGetsItsNewRecordValue) {
    struct Case {
        const char* member;
        json bad;
    } cases[] = {
        {"bestScore", "lots"},        {"bestScore", -1},        {"bestScore", nullptr},
        {"totalGames", json::array()}, {"sfxOn", 3},             {"sfxOn", "true"},
        {"hasRated", 0},              {"language", 4},          {"resetStatsDate", false},
        {"highestSpeedRev", json::object()}, {"continueBooleans", "ffffff"}, {"speedBooleansHc", {1, 0}},
    };
    // Expected values come from a default Settings and not from literals, so this test follows
    // when a default changes.
    const Settings fresh;
    const json freshJson = game::toJson(fresh);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.bad.dump());
        Settings s;
        // The list of name and value pairs becomes a JSON object with two members, the good one
        // and the bad one.
        json stored = {{"normalGames", 5}, {c.member, c.bad}};
        game::mergeInto(s, stored);
        json out = game::toJson(s);
        EXPECT_EQ(out[c.member], freshJson[c.member]);
        EXPECT_EQ(out["normalGames"], 5);
        // Unknown members are carried along through load and save. A known name with a bad value
        // must not end up among them, or it would add a member to the output.
        EXPECT_EQ(out.size(), freshJson.size()) << "a bad member is not kept as an unknown one";
    }
}

// ---------------------------------------------------------------- the daily rollover

TEST(DailyRollover, OnlyADifferentMonthAndDayRollsOver) {
    struct Case {
        platform::LocalTime when;
        bool rolls;
        const char* stamp;
    } cases[] = {
        {{2027, 3, 11, 0, 0, 1}, false, "0311"},     // same day
        {{2027, 3, 11, 23, 59, 59}, false, "0311"},  // late the same day
        {{2028, 3, 11, 12, 0, 0}, false, "0311"},    // a year later: no year in the stamp
        {{2027, 3, 12, 0, 0, 0}, true, "0312"},
        {{2027, 11, 3, 12, 0, 0}, true, "1103"},     // month before day, not the other way
        {{2027, 1, 9, 12, 0, 0}, true, "0109"},
        {{2027, 12, 31, 12, 0, 0}, true, "1231"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        json rec = newRecord("0311", "en");
        rec["totalGamesToday"] = 4;
        Stored s(rec.dump());
        // The clock is set after start-up, so it is the call to checkDate below that meets the new
        // date.
        s.d.fakes.system.time = c.when;
        // The return value tells whether the day changed, and the new stamp is stored in the same
        // call, which is why the second call answers false. A caller has to act on the first
        // answer, as checkDate does not zero the day's numbers itself; rollOverDay does.
        EXPECT_EQ(game::mydata::checkDate(s.g()), c.rolls);
        EXPECT_EQ(s.g().myData.settings.resetStatsDate, c.stamp);
        EXPECT_EQ(s.g().myData.concatTimeStamp, c.stamp);
        // The check itself leaves the statistics alone.
        EXPECT_EQ(s.g().myData.settings.totalGamesToday, 4);
        // Asked again the same day, it does not roll over twice.
        EXPECT_FALSE(game::mydata::checkDate(s.g()));
    }
}

TEST(DailyRollover, ZeroesExactlyTheTenDayFields) {
    Settings s;
    // Every number a distinct non-zero value, every flag and text changed.
    std::int64_t n = 1;
    // Goes through the field table, so a field added there is covered without a change here. If it
    // is a day field, its name also has to join the expected set at the end.
    for (const auto& f : game::settingsFields())
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(s.*member)>;
                // The branch is chosen at compile time from the type of the member. The last one
                // takes what is left, a list of flags, so a field of a new type needs a branch of
                // its own.
                if constexpr (std::is_same_v<T, std::int64_t>) s.*member = n++;
                else if constexpr (std::is_same_v<T, bool>) s.*member = !(s.*member);
                else if constexpr (std::is_same_v<T, std::string>) s.*member = "v";
                else s.*member = std::vector<bool>(6, true);
            },
            f.member);
    const json before = game::toJson(s);
    game::mydata::rollOverDay(s);
    const json after = game::toJson(s);

    std::set<std::string> changed;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after[it.key()] != it.value()) {
            // The names are collected and compared as a set, so a day field that was left alone
            // fails just like a lasting one that was zeroed.
            changed.insert(it.key());
            EXPECT_EQ(after[it.key()], 0) << it.key();
        }
    EXPECT_EQ(changed, (std::set<std::string>{"bestScoreToday", "totalScoresToday", "totalGamesToday",
                                               "totalGamesTodayNorm", "bestScoreTodayRev", "totalGamesTodayRev",
                                               "totalScoresTodayRev", "bestScoreTodayHc", "totalGamesTodayHc",
                                               "totalScoresTodayHc"}));
}

// ---------------------------------------------------------------- table storage

TEST(LoadSave, OnlyTheThreeFoldersAreAccepted) {
    testsupport::TempFiles files;
    game::LoadSave ls(&files);
    const json t = {{"a", 1}};
    // The name has to match as a whole and in its case: "Documents" is refused, and so are paths
    // that lead through a valid folder. The empty name is refused too, although leaving the
    // argument out means "documents".
    for (const char* folder : {"", "resources", "Documents", "../documents", "documents/..", "system"}) {
        SCOPED_TRACE(folder);
        // A plain try block, because the message is checked as well as the type. ADD_FAILURE
        // records the miss and lets the remaining folders be tried.
        try {
            ls.saveTable(t, "x.json", folder);
            ADD_FAILURE() << "saving did not throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Attempted to save a table to an invalid location");
        }
        try {
            (void)ls.loadTable("x.json", folder);
            ADD_FAILURE() << "loading did not throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Attempted to load a table from an invalid location");
        }
    }
    // The three that are valid keep their files apart.
    struct Where {
        const char* name;
        Folder folder;
    } valid[] = {{"documents", Folder::Documents}, {"caches", Folder::Caches}, {"temporary", Folder::Temporary}};
    for (const auto& w : valid) {
        json v = {{"where", w.name}, {"list", {1, 2.5, "drei", nullptr, true}}, {"text", "Русский ✓"}};
        // The same file name goes into the three folders, and reading starts after the last write.
        // If two names led to one folder, the later text would show up in place of the earlier.
        EXPECT_TRUE(ls.saveTable(v, "t.json", w.name));
        EXPECT_TRUE(files.exists(w.folder, "t.json"));
    }
    // When loading fails, value_or gives a null value, whose "where" is null too. The comparison
    // then fails with a message instead of the test ending on an exception.
    for (const auto& w : valid) EXPECT_EQ(ls.loadTable("t.json", w.name).value_or(json())["where"], w.name);
    EXPECT_EQ(ls.loadTable("t.json").value_or(json())["where"], "documents");   // the default
    EXPECT_FALSE(ls.loadTable("missing.json").has_value());
    ASSERT_TRUE(files.writeAtomic(Folder::Caches, "bad.json", "{\"a\":"));
    // A file that doesn't parse gives no value, just like a missing one. loadTable throws for a
    // wrong folder name, not for bad content.
    EXPECT_FALSE(ls.loadTable("bad.json", "caches").has_value());
}

TEST(LoadSave, DeeplyNestedContentIsNotATable) {
    testsupport::TempFiles files;
    game::LoadSave ls(&files);
    // Nesting like this cannot come from the game; reading it must not take the game down.
    const int deep = 5000;
    // Written as raw text straight into the folder, so that the content doesn't have to pass
    // through saveTable first.
    ASSERT_TRUE(files.writeAtomic(Folder::Caches, "deep.json",
                                  "{\"a\": " + std::string(deep, '[') + std::string(deep, ']') + "}"));
    EXPECT_FALSE(ls.loadTable("deep.json", "caches").has_value());
    // Ordinary nesting still reads and writes back.
    json t = json::array();
    // Each round wraps the value in one more object, which gives 20 levels around an empty list.
    for (int i = 0; i < 20; ++i) t = json{{"n", t}};
    ASSERT_TRUE(ls.saveTable(t, "ok.json", "caches"));
    EXPECT_EQ(ls.loadTable("ok.json", "caches").value_or(json()), t);
}

TEST(LoadSave, FailedSaveLeavesTheOldFileWholeAndTheNextSaveWrites) {
    Driver d(Stored::quiet());
    d.start();
    auto& g = gameOf(d);
    const std::string before = d.fakes.files.read(Folder::Documents, "settings.json").value_or("");
    ASSERT_FALSE(before.empty());

    // The disk fills up halfway through the new file.
    d.fakes.files.failWrites = [](const std::string& tmp) {
        // The hook gets the name of the temporary file, leaves a fragment there and returns true
        // to make the write fail. The record itself must stay untouched, so a new text may take
        // its place only once it has been written whole.
        std::FILE* f = std::fopen(tmp.c_str(), "w");
        if (f) {
            std::fputs("{\"bestS", f);
            std::fclose(f);
        }
        return true;
    };
    g.myData.settings.bestScore = 99;
    game::mydata::save(g);
    // saveTable reports the failure through its result, without throwing.
    EXPECT_FALSE(g.loadsave.saveTable(json{{"a", 1}}, "settings.json"));
    EXPECT_EQ(d.fakes.files.read(Folder::Documents, "settings.json").value_or(""), before);
    EXPECT_EQ(g.myData.settings.bestScore, 99);   // memory keeps the change

    d.fakes.files.failWrites = nullptr;
    // The same save works once the hook is gone. It writes the 99 from memory, so the change that
    // failed to reach the disk is not lost.
    game::mydata::save(g);
    EXPECT_EQ(savedRecord(d)["bestScore"], 99);
}

// Counts stop at 2,000,000,000 in play as on load, so a record near the cap is not
// "repaired" (and copied aside) at every start.
TEST(CountCap, CountsStopAtTheCapInPlayAndTheNextStartRepairsNothing) {
    const std::int64_t cap = 2000000000;
    // The counts start at the cap or just under it: totalGames reaches it in the first run and
    // would pass it in the second, and 12 points on cap - 5 would give cap + 7. hasRated is set
    // because a rateCount this high would otherwise bring up the prompt and go back to 0.
    const json stored = {{"totalGames", cap - 1}, {"normalGames", cap},     {"rateCount", cap},
                         {"totalScores", cap - 5}, {"hasRated", true},      {"loadTute", false},
                         {"bestScore", 30},        {"totalScoresRev", cap}, {"mode", 1}};
    Driver d(Stored::quiet());
    storeRecord(d, stored.dump());
    d.start();
    ASSERT_TRUE(gameOf(d).damagedCopy.empty()) << "at the cap is no damage";
    d.advance(3400);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        d.engine().scenes().gotoScene("gameplay");
        d.advance(1700);
        auto* play = dynamic_cast<game::Gameplay*>(d.engine().scenes().current());
        ASSERT_NE(play, nullptr);
        // Below the best score of 30, so the run brings no new best.
        gameOf(d).myData.score = 12;
        play->killGame();
        d.advance(1500 + 600);
        ASSERT_EQ(d.currentScene(), "title");
        const json saved = savedRecord(d);
        for (const char* f : {"totalGames", "normalGames", "rateCount", "totalScores", "totalScoresRev"})
            EXPECT_EQ(saved[f], cap) << f;
    }
    // The next start finds nothing to mend.
    Driver again(Stored::quiet());
    // A second driver starts on the text that the first one saved, so nothing held in memory can
    // hide a value over the cap.
    storeRecord(again, savedRecord(d).dump());
    again.start();
    EXPECT_TRUE(gameOf(again).damagedCopy.empty());
    EXPECT_EQ(gameOf(again).myData.settings.totalGames, cap);
}

// The reader of the record stops at 4 MiB. Nothing the game writes may be past that: a record
// at the cap is read back whole, and one save more (one digit more) never makes a file that the
// next start would set aside.
TEST(RecordCap, ARecordAtTheReaderCapIsReadBackAndOutgrowingItNeverLosesTheRecord) {
    const std::size_t cap = 4u * 1024 * 1024;
    // The record as the game writes it, with a member of a newer version padded to `pad` bytes.
    auto written = [](std::size_t pad) {
        Driver d(Stored::quiet());
        json r = newRecord("0101", "en");
        r["totalGames"] = 9;
        r["normalGames"] = 9;
        r["fromANewerVersion"] = std::string(pad, 'x');
        storeRecord(d, r.dump());
        d.start();
        return d.fakes.files.read(Folder::Documents, "settings.json", 64u << 20).value_or("");
    };
    const std::string small = written(10);
    ASSERT_LT(small.size(), cap);
    const std::size_t pad = 10 + cap - small.size();
    const std::string atCap = written(pad);
    ASSERT_EQ(atCap.size(), cap);

    Driver d(Stored::quiet());
    storeRecord(d, atCap);
    d.start();
    auto& g = gameOf(d);
    EXPECT_TRUE(g.damagedCopy.empty()) << "set aside as " << g.damagedCopy;
    EXPECT_EQ(savedRecord(d)["totalGames"], 9);
    EXPECT_EQ(savedRecord(d)["fromANewerVersion"].get<std::string>().size(), pad);

    // 9 to 10 games: one byte more than the reader takes.
    g.myData.settings.totalGames = 10;
    game::mydata::save(g);
    EXPECT_FALSE(g.recordUnsaved);
    const std::string grown = d.fakes.files.read(Folder::Documents, "settings.json", 64u << 20).value_or("");
    EXPECT_LE(grown.size(), cap);
    // The file as it was is kept aside before the unknown member is left out.
    EXPECT_EQ(copiesOf(d, atCap).size(), 1u);

    Driver next(Stored::quiet());
    storeRecord(next, grown);
    next.start();
    EXPECT_TRUE(gameOf(next).damagedCopy.empty()) << "set aside as " << gameOf(next).damagedCopy;
    EXPECT_EQ(savedRecord(next)["totalGames"], 10);
    EXPECT_EQ(savedRecord(next)["normalGames"], 9);
}

// A save that fails is said at once, once: one line, and the notice while it lasts. It is
// tried again, and the notice goes when a save lands.
TEST(LoadSave, AFailedSaveIsSaidOnceAndTriedAgainUntilItLands) {
    Driver d(Stored::quiet());
    d.start();
    d.advance(3400);
    ASSERT_EQ(d.currentScene(), "title");
    auto& g = gameOf(d);
    d.fakes.files.failWrites = [](const std::string&) { return true; };
    g.myData.settings.bestScore = 99;
    ::testing::internal::CaptureStderr();
    game::mydata::save(g);
    d.advance(20000);   // several retries, all failing
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(g.recordUnsaved);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("could not save the record"), std::string::npos) << said;
    ASSERT_FALSE(d.fakes.ui.notices.empty());
    EXPECT_FALSE(d.fakes.ui.notices.back().empty());
    EXPECT_EQ(d.fakes.ui.notices.size(), 1u) << "the notice is shown once, not at every try";

    // The disk has room again: the next try saves, without another save of the game's own.
    d.fakes.files.failWrites = nullptr;
    ::testing::internal::CaptureStderr();
    d.advance(5100);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(g.recordUnsaved);
    EXPECT_EQ(savedRecord(d)["bestScore"], 99);
    EXPECT_EQ(d.fakes.ui.notices.back(), "");
}
