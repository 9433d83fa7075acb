// The remote configuration: the check, the pool, what is applied, and the download and the
// install report through the real HTTP client against a local server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "GameTestUtil.h"
#include "platform/desktop/CurlHttp.h"
#include "support/LocalHttpServer.h"

namespace {

namespace fs = std::filesystem;
using gametest::Driver;
using gametest::gameOf;
using gametest::json;
using platform::Folder;
using testsupport::HttpReply;
using testsupport::LocalHttpServer;

// One platform's section that keeps the rules. Its seven ratios sum to the required 15: 2 + 2 + 0
// + 3 + 3 + 0 + 5. The parameter sets nothing but the online flag, so the two sections of goodDoc
// differ in that alone and a test can tell whose flag was read.
json section(bool ios) {
    return json{{"online", ios},       {"showAds", true},   {"showBanners", false}, {"continueFrequency", 3},
                {"adFrequency", 7},    {"continueTrigger", 3}, {"contTimer", 45000}, {"applovin", 2},
                {"vungle", 2},         {"chartboost", 0},   {"admobBanner", 3},     {"fanBanner", 3},
                {"applovinRewarded", 0}, {"vungleRewarded", 5}};
}
// A document that passes the check; on the desktop (an "android" device) it gives every
// rewarded slot to Vungle.
json goodDoc() { return json{{"ios", section(true)}, {"android", section(false)}}; }

game::ConfigUtil& cu(Driver& d) { return gameOf(d).configUtil; }

// An absent file gives nullopt. Text that is not JSON gives a discarded value and no exception,
// because the last argument of parse turns exceptions off. A test can so tell a missing file from
// a damaged one.
std::optional<json> stored(Driver& d, const char* name) {
    auto text = d.fakes.files.read(Folder::Documents, name);
    if (!text) return std::nullopt;
    return json::parse(*text, nullptr, false);
}

// ---------------------------------------------------------------- the check

TEST(ConfigCheck, AcceptsOnlyWhatTheRulesAllow) {
    // Each call starts from a new good document and changes one place in it, so a refusal can be
    // traced to that change. A path that does not exist yet is created, as for /ios/extra.
    auto with = [](const std::string& pointer, json v) {
        json d = goodDoc();
        d[json::json_pointer(pointer)] = std::move(v);
        return d;
    };
    json missingIos = goodDoc();
    missingIos.erase("ios");
    json deep = json::array();
    // Each round wraps the list so far in another one, which ends as 200 lists around an empty
    // one. The member is unknown to the check, so its depth must not matter.
    for (int i = 0; i < 200; ++i) deep = json::array({deep});
    // Most cases break one rule at a time. Where a ratio leaves its range, fanBanner makes up the
    // difference: with chartboost at -1 it goes from 3 to 4, and with vungleRewarded at 6 it goes
    // to 2, so the sum stays 15 in both.
    const struct {
        const char* name;
        json doc;
        bool valid;
    } cases[] = {
        {"good", goodDoc(), true},
        {"list", json::array({goodDoc()}), false},
        {"number", json(15), false},
        {"ios missing", missingIos, false},
        {"ios a list", with("/ios", json::array()), false},
        {"android a text", with("/android", "x"), false},
        {"ratios sum to 14", with("/ios/fanBanner", 2), false},
        {"ratios sum to 16", with("/ios/fanBanner", 4), false},
        // These two keep the sum at 15: only the range rejects them.
        {"chartboost -1", [] { json d = goodDoc(); d["ios"].update(json{{"chartboost", -1}, {"fanBanner", 4}}); return d; }(), false},
        {"a ratio of 6", [] { json d = goodDoc(); d["ios"].update(json{{"vungleRewarded", 6}, {"fanBanner", 2}}); return d; }(), false},
        {"a ratio as text", with("/ios/applovin", "2"), false},
        {"NaN as text", with("/ios/contTimer", "NaN"), false},
        {"huge number", with("/ios/contTimer", 1e300), false},
        {"online as a number", with("/android/online", 1), false},
        {"showAds missing", [] { json d = goodDoc(); d["ios"].erase("showAds"); return d; }(), false},
        {"continueTrigger 0", with("/ios/continueTrigger", 0), false},
        {"continueFrequency 20", with("/ios/continueFrequency", 20), false},
        {"adFrequency 0.5", with("/ios/adFrequency", 0.5), false},
        {"contTimer 1000000", with("/ios/contTimer", 1000000), false},
        {"200 levels of nesting", with("/ios/extra", deep), true},
        // 5.5 + 2.5 + 0 + 3 + 3 + 0 + 1 = 15
        {"ratio 5.5",
         [] {
             json d = goodDoc();
             // update replaces the listed members and leaves the others, so the flags and
             // frequencies of the good section still stand.
             d["ios"].update(json{{"applovin", 5.5}, {"vungle", 2.5}, {"chartboost", 0}, {"admobBanner", 3},
                                  {"fanBanner", 3}, {"applovinRewarded", 0}, {"vungleRewarded", 1}});
             return d;
         }(),
         true},
        {"android's own values are not checked", with("/android/continueFrequency", 99), true},
    };
    // checkVars is called on the class with the document alone, so this test needs no running
    // game.
    for (const auto& c : cases) EXPECT_EQ(game::ConfigUtil::checkVars(c.doc), c.valid) << c.name;
}

// ---------------------------------------------------------------- the pool

TEST(ConfigPool, DealsWholeRatiosAndLeavesUndrawnSlots) {
    Driver d(gametest::onDevice("Linux Desktop", 405, 720));
    d.start();
    auto& g = gameOf(d);
    // Counts of -1 mark the case whose result depends on chance. With ratios 0 and 3 the first
    // network draws nothing and the second takes three random slots of the reset pool 1 1 1 2 2.
    // If those are the three ones, five slots end as 2; if both twos are among them, three do.
    const struct {
        const char* name;
        // The ratios are drawn in order, and when all five slots are taken the drawing starts
        // over. For 7 then 3, the first network takes all five and then two again, and the second
        // fills the three left free: two ones and three twos. A ratio such as 1e12 has to end too,
        // so the draws cannot simply follow the number.
        std::vector<json> ratios;
        int ones, twos;   // slots of each network after filling a reset pool
    } cases[] = {
        {"3 and 2", {3, 2}, 3, 2},
        {"5 and 5: Vungle overwrites all", {5, 5}, 0, 5},
        {"0 and 3: two slots keep their reset value", {0, 3}, -1, -1},
        {"5.5 counts as 5", {5.5, 0}, 5, 0},
        {"-1, missing and text take no slot", {-1, json(), "4"}, 3, 2},
        {"a huge ratio ends", {1e12, 0}, 5, 0},
        {"7 then 3: the second fills what the first left free", {7, 3}, 2, 3},
        // The second network's draws take the two free slots, then all five again.
        {"3 then 7: all Vungle", {3, 7}, 0, 5},
        {"3 then 10: all Vungle", {3, 10}, 0, 5},
        {"3 then 12: all Vungle", {3, 12}, 0, 5},
        {"1 then 11: all Vungle", {1, 11}, 0, 5},
        {"3 then a huge ratio: all Vungle", {3, 1e12}, 0, 5},
    };
    for (const auto& c : cases) {
        std::set<std::string> layouts;
        // Which slots are drawn is random, so the counts have to hold in each of 40 rounds and not
        // just once by luck.
        for (int round = 0; round < 40; ++round) {
            // The pool is reset for each round, because slots that are not drawn keep the value
            // they had. Without this, one round would leak into the next.
            std::array<int, 5> pool{1, 1, 1, 2, 2};
            game::ConfigUtil::shuffleAdsPool(g, c.ratios, pool);
            int ones = 0, twos = 0;
            std::string layout;
            for (int v : pool) {
                ones += v == 1;
                twos += v == 2;
                layout += std::to_string(v);
            }
            // The set keeps each distinct order of the slots once, so its size tells how many
            // different layouts turned up.
            layouts.insert(layout);
            if (c.ones >= 0) {
                EXPECT_EQ(ones, c.ones) << c.name;
                EXPECT_EQ(twos, c.twos) << c.name;
            } else {
                // Three slots are drawn for the second network, so at least three hold 2. The two
                // undrawn ones may hold 2 from the reset.
                EXPECT_GE(twos, 3) << c.name;
            }
        }
        if (std::string(c.name) == "3 and 2") {
            // Three ones and two twos can stand in ten different orders. More than three of them
            // in 40 rounds rules out a fixed layout without asking for an exact spread.
            EXPECT_GT(layouts.size(), 3u) << "the slots are drawn at random";
        }
    }
}

// ---------------------------------------------------------------- what is applied

TEST(ConfigApply, TakesThePickedSectionAndBothOnlineFlags) {
    for (const char* model : {"Linux Desktop", "iPhone10,3"}) {
        SCOPED_TRACE(model);
        Driver d(gametest::onDevice(model, 1125, 2436));
        d.start();
        auto& g = gameOf(d);
        auto& m = g.myData;
        json doc = goodDoc();
        // The sections get different values, 4 for ios and 3 for android, so the number in effect
        // tells which one was picked for the device.
        doc["ios"]["continueFrequency"] = 4;
        m.configData = doc;
        // setConfig works from the document in myData.configData, which is why that is filled
        // first. No file is written or read by the test here.
        cu(d).setConfig(g);
        const bool apple = std::string(model) == "iPhone10,3";
        // Both flags are expected on both devices: each comes from its own section, whichever
        // section supplies the other values.
        EXPECT_TRUE(m.appleOnline);
        EXPECT_FALSE(m.androidOnline);
        EXPECT_EQ(m.continueFrequency, apple ? 4 : 3);
        EXPECT_EQ(m.continueTrigger, 3);
        EXPECT_EQ(m.contTimer, 45000);
        EXPECT_EQ(m.adFrequency, 7);
        EXPECT_FALSE(m.showBanners);
        EXPECT_EQ(m.adRatios["fanBanner"], 3);
        // The list has a fixed order, the ratio of applovinRewarded first and that of
        // vungleRewarded second. shuffleAdsPool numbers its networks by the same positions, as 1
        // and 2.
        EXPECT_EQ(m.rewardedRatioData, (std::vector<json>{0.0, 5.0}));
    }
}

// The "android" section is not checked: on the desktop (an "android" device) its values are
// applied as they stand, save a divisor of 0 or below and values of the wrong type.
TEST(ConfigApply, TheUncheckedSectionIsAppliedAsItStands) {
    Driver d(gametest::onDevice("Linux Desktop", 405, 720));
    d.start();
    auto& g = gameOf(d);
    auto& m = g.myData;
    // The checks read m when they are called, so each has to run right after setConfig for its own
    // case. The limits show in pairs: a continueTrigger of 0.5 stays but 0 and -3 become 2, while
    // an adFrequency of 0 stays 0. For a contTimer of 1e300 only a very large result is asked for,
    // since no integer type holds that number.
    const struct {
        const char* key;
        json value;
        std::function<void()> expect;
    } cases[] = {
        {"continueFrequency", -1, [&] { EXPECT_EQ(m.continueFrequency, -1); }},
        {"continueFrequency", 25, [&] { EXPECT_EQ(m.continueFrequency, 25); }},
        {"continueFrequency", "often", [&] { EXPECT_EQ(m.continueFrequency, 2); }},
        {"continueTrigger", 1.5, [&] { EXPECT_EQ(m.continueTrigger, 1.5); }},
        {"continueTrigger", 0.5, [&] { EXPECT_EQ(m.continueTrigger, 0.5); }},
        {"continueTrigger", 12, [&] { EXPECT_EQ(m.continueTrigger, 12); }},
        {"continueTrigger", 0, [&] { EXPECT_EQ(m.continueTrigger, 2); }},
        {"continueTrigger", -3, [&] { EXPECT_EQ(m.continueTrigger, 2); }},
        {"continueTrigger", nullptr, [&] { EXPECT_EQ(m.continueTrigger, 2); }},
        {"contTimer", 2000000, [&] { EXPECT_EQ(m.contTimer, 2000000); }},
        {"contTimer", "soon", [&] { EXPECT_EQ(m.contTimer, 30000); }},
        {"contTimer", 1e300, [&] { EXPECT_GT(m.contTimer, 1000000000000LL); }},
        {"adFrequency", 0, [&] { EXPECT_EQ(m.adFrequency, 0); }},
        {"showAds", nullptr, [&] { EXPECT_TRUE(m.showAds); }},
        {"showBanners", 1, [&] { EXPECT_TRUE(m.showBanners); }},
        {"vungleRewarded", 6, [&] { EXPECT_EQ(m.rewardedRatioData[1], 6.0); }},
        {"vungleRewarded", 1e12, [&] { EXPECT_EQ(m.rewardedRatioData[1], 1e12); }},
        {"vungleRewarded", json::array(), [&] { EXPECT_EQ(m.rewardedRatioData[1], 2.0); }},
        {"applovinRewarded", -4, [&] { EXPECT_EQ(m.rewardedRatioData[0], -4.0); }},
    };
    for (const auto& c : cases) {
        // The document is new for each case, but the game is the same throughout. A bad value must
        // therefore bring back the built-in one and not keep the last: continueTrigger goes from
        // 12 to 0 between two cases and has to end at 2.
        json doc = goodDoc();
        doc["android"][c.key] = c.value;
        m.configData = doc;
        cu(d).setConfig(g);
        SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
        c.expect();
    }
}

// An unchecked rewarded ratio of 6 or more claims all five slots.
TEST(ConfigApply, AnUncheckedRatioOfSixClaimsEverySlot) {
    Driver d(gametest::onDevice("Linux Desktop", 405, 720));
    d.start();
    auto& g = gameOf(d);
    json doc = goodDoc();
    // Six draws take the five slots and then one of them again for the same network, and the other
    // network has 0 draws. The android ratios now sum to 16, yet the document still passes, as the
    // sum is checked for ios.
    doc["android"]["applovinRewarded"] = 6;
    doc["android"]["vungleRewarded"] = 0;
    // The file is written after start, so it replaces what the start left there. loadConfig then
    // takes the path from file through check to pool in one call.
    ASSERT_TRUE(d.fakes.files.writeAtomic(Folder::Documents, "config.json", doc.dump()));
    cu(d).loadConfig(g);
    EXPECT_EQ(g.myData.rewardedPool, (std::array<int, 5>{1, 1, 1, 1, 1}));
}

// The backup is applied without the check: a member of the wrong type in it, alone or with
// every other member broken too, leaves that value at its built-in one (Android's column, on
// the desktop) and the game starts.
TEST(ConfigApply, AHostileBackupAppliesTheBuiltInValueForEachBadMember) {
    std::string deep = "1";
    // Each round puts the value inside another object, so the result is a number under 90 levels.
    // The last entry of bad does the same with 90 lists.
    for (int i = 0; i < 90; ++i) deep = "{\"d\": " + deep + "}";
    const std::vector<std::string> bad = {"null", "\"7\"", "[]", "{}", "true", deep, std::string(90, '[') + std::string(90, ']')};
    // The built-in "android" values and how each is seen once applied.
    const std::vector<std::pair<const char*, std::function<double(game::MyData&)>>> members = {
        {"showAds", [](game::MyData& m) { return m.showAds ? 1.0 : 0.0; }},
        {"showBanners", [](game::MyData& m) { return m.showBanners ? 1.0 : 0.0; }},
        {"continueFrequency", [](game::MyData& m) { return m.continueFrequency; }},
        {"adFrequency", [](game::MyData& m) { return m.adFrequency; }},
        {"continueTrigger", [](game::MyData& m) { return m.continueTrigger; }},
        {"contTimer", [](game::MyData& m) { return static_cast<double>(m.contTimer); }},
        {"applovinRewarded", [](game::MyData& m) { return m.rewardedRatioData.at(0).get<double>(); }},
        {"vungleRewarded", [](game::MyData& m) { return m.rewardedRatioData.at(1).get<double>(); }},
        {"online", [](game::MyData& m) { return m.androidOnline ? 1.0 : 0.0; }},
    };
    // Flags are written as 1 and 0 so that one map can hold all the kinds of value. Apart from
    // showAds and online, these numbers differ from those in goodDoc, for example 2 against 3 for
    // continueFrequency, so a built-in value cannot be mistaken for one from the backup.
    const std::map<std::string, double> builtIn = {{"showAds", 1},        {"showBanners", 1},   {"continueFrequency", 2},
                                                   {"adFrequency", 5},    {"continueTrigger", 2}, {"contTimer", 30000},
                                                   {"applovinRewarded", 3}, {"vungleRewarded", 2}, {"online", 0}};
    // Starts a new game that finds a backup but no config.json, so the backup is what gets
    // applied. It then runs the check and lets time pass until the title scene, to show that the
    // game goes on with those values. A failed ASSERT leaves this lambda, not the test around it.
    auto startWith = [](const std::string& backup, const std::function<void(Driver&)>& check) {
        Driver d(gametest::onDevice("Linux Desktop", 405, 720));
        ASSERT_TRUE(d.fakes.files.writeAtomic(Folder::Documents, "configBackup.json", backup));
        ASSERT_NO_THROW(d.start());
        check(d);
        d.advance(3400);
        EXPECT_EQ(d.currentScene(), "title");
    };
    for (const auto& [key, seen] : members) {
        for (const std::string& b : bad) {
            const std::string k = key;
            if (b == "true" && (k == "showAds" || k == "showBanners" || k == "online")) continue;   // the right type
            SCOPED_TRACE(std::string(key) + " = " + b.substr(0, 20));
            json doc = goodDoc();
            // The good member is taken out first. Otherwise the object would hold the key twice
            // after the bad one is put in.
            doc["android"].erase(key);
            std::string text = doc.dump();
            // The bad value goes in as raw text, just as it would stand in a file. The searched
            // text is 11 characters long, so the insert lands right behind the opening brace. This
            // relies on dump() writing no spaces, and the added comma on other members following.
            text.insert(text.find("\"android\":{") + 11, "\"" + std::string(key) + "\":" + b + ",");
            // The two names come from a structured binding, which a lambda in C++17 cannot capture
            // directly, so they are copied under the same names.
            startWith(text, [&, key = key, seen = seen](Driver& d) { EXPECT_EQ(seen(gameOf(d).myData), builtIn.at(key)); });
        }
    }
    // Every member broken at once, and sections that are not objects.
    json allBad = json::object();
    for (const auto& [key, seen] : members) allBad[key] = nullptr;
    // The three documents hold sections full of nulls, sections that are a number and null, and a
    // list for android with no ios at all.
    for (const json& doc : {json{{"ios", allBad}, {"android", allBad}}, json{{"ios", 5}, {"android", nullptr}},
                            json{{"android", json::array({1, 2})}}}) {
        SCOPED_TRACE(doc.dump());
        startWith(doc.dump(), [&](Driver& d) {
            for (const auto& [key, seen] : members) EXPECT_EQ(seen(gameOf(d).myData), builtIn.at(key)) << key;
            // With no usable ios section the built-in flag counts, and for ios it is true, unlike
            // android's 0 in the map above.
            EXPECT_TRUE(gameOf(d).myData.appleOnline);
        });
    }
}

// ---------------------------------------------------------------- loading what is on the device

TEST(ConfigLoad, StoredFilesDecideWhatIsInEffectAtStart) {
    json backup = goodDoc();
    // Each source gets its own continueFrequency: 2 built in, 6 in the backup and 3 in the good
    // document. That one number then tells what was loaded.
    backup["android"]["continueFrequency"] = 6;
    json rejected = goodDoc();
    rejected["ios"]["fanBanner"] = 2;   // sums to 14
    // An absent file is nullopt, and "" is a file that exists but is empty; the loader meets both.
    // backupAfter tells whether the backup file exists, not whether it is usable: a damaged one
    // stays on disk while the defaults are in effect.
    const struct {
        const char* name;
        std::optional<std::string> config, backup;
        std::string inEffect;   // "defaults", "backup" or "config"
        bool backupAfter;
    } cases[] = {
        {"first run", std::nullopt, std::nullopt, "defaults", false},
        {"a good document is backed up", goodDoc().dump(), std::nullopt, "config", true},
        {"damaged, no backup", "{\"ios\": {", std::nullopt, "defaults", false},
        {"damaged, backup kept", "\x01\x02garbage", backup.dump(), "backup", true},
        {"rejected, backup kept", rejected.dump(), backup.dump(), "backup", true},
        {"rejected, no backup", rejected.dump(), std::nullopt, "defaults", false},
        {"both damaged", "", "[1, 2", "defaults", true},
        {"a backup that is no document", "", "[1, 2]", "defaults", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driver d(gametest::onDevice("Linux Desktop", 405, 720));
        // Both files have to be in place before start, which is when the game loads them.
        if (c.config) d.fakes.files.writeAtomic(Folder::Documents, "config.json", *c.config);
        if (c.backup) d.fakes.files.writeAtomic(Folder::Documents, "configBackup.json", *c.backup);
        d.start();
        auto& g = gameOf(d);
        const json expected = c.inEffect == "defaults" ? cu(d).defaultData
                              : c.inEffect == "backup" ? backup
                                                       : goodDoc();
        EXPECT_EQ(g.myData.configData, expected);
        EXPECT_EQ(stored(d, "config.json"), expected) << "the file holds what is in effect";
        // Defaults are never turned into a backup. Where none was there before, one appears only
        // in the case whose config.json passed the check.
        EXPECT_EQ(d.fakes.files.exists(Folder::Documents, "configBackup.json"), c.backupAfter);
        if (c.inEffect == "config") {
            EXPECT_EQ(stored(d, "configBackup.json"), goodDoc());
        }
        if (c.inEffect == "backup") {
            EXPECT_EQ(stored(d, "configBackup.json"), backup) << "the backup is kept";
        }
        EXPECT_EQ(g.myData.continueFrequency, c.inEffect == "defaults" ? 2 : c.inEffect == "backup" ? 6 : 3);
        if (c.inEffect == "config") {
            // The good document gives the first network 0 draws and the second 5, so the pool is
            // certain here although the slots are drawn at random.
            EXPECT_EQ(g.myData.rewardedPool, (std::array<int, 5>{2, 2, 2, 2, 2}));
        }
    }
}

// ---------------------------------------------------------------- the download, for real

// Assets of the build, with a build configuration whose addresses point at `server`.
class LocalAssets {
public:
    // Builds a folder that looks like the real assets but has its own build.json. The address of
    // the server goes into that file, so the server must be running before this object is made,
    // and a new server needs a new object.
    explicit LocalAssets(const LocalHttpServer& server, const std::string& configPath = "/settings/quillop.json") {
        // mkdtemp writes the final name over the X characters, so it needs an array it may change
        // and not a string literal. Each object gets a folder of its own.
        char templ[] = "/tmp/quillop_assets_XXXXXX";
        root_ = ::mkdtemp(templ);
        const fs::path real = platform::findAssetDir();
        for (auto& e : fs::directory_iterator(real))
            if (e.path().filename() != "data") fs::create_directory_symlink(e.path(), root_ / e.path().filename());
        // The data folder is a real one, not a link, so that one file in it can differ from the
        // real assets. Its other entries are linked one by one below.
        fs::create_directory(root_ / "data");
        // build.json is left out of the links. If it were linked, the write below would go through
        // the link and change the real file.
        for (auto& e : fs::directory_iterator(real / "data"))
            if (e.path().filename() != "build.json") fs::create_symlink(e.path(), root_ / "data" / e.path().filename());
        // Starts from the normal build configuration and replaces just the two addresses, so the
        // game otherwise runs with its usual settings.
        json cfg = gametest::buildConfig();
        cfg["settingsDocumentURL"] = server.url(configPath);
        cfg["promotionServiceURL"] = server.url("/promo/");
        std::ofstream(root_ / "data" / "build.json") << cfg.dump();
    }
    ~LocalAssets() {
        std::error_code ec;
        // remove_all deletes the links themselves and does not follow them, so the real assets
        // stay.
        fs::remove_all(root_, ec);
    }
    std::string dir() const { return root_.string(); }

private:
    fs::path root_;
};

// Runs the game against a local server through the real HTTP client. A test calls serve, then
// launch, then writes files if the case needs them, then start and settle. launch needs the assets
// made by serve, and start has to come after the files are in place.
class ConfigDownload : public ::testing::Test {
protected:
    // Serves `reply` for the document and a plain 200 for the install report.
    void serve(HttpReply reply) {
        // The server's handler returns this member for any address that is not one of the two
        // below, so it is set before the server exists.
        docReply_ = std::move(reply);
        server_ = std::make_unique<LocalHttpServer>([this](const std::string&, const std::string& target) {
            if (target.rfind("/promo/", 0) == 0) return HttpReply{LocalHttpServer::response("200 OK", "ok")};
            // The reply sends the client back to the same address each time, so following it would
            // never end unless the client gives up.
            if (target == "/loop") return HttpReply{LocalHttpServer::response("302 Found", "", "Location: /loop\r\n")};
            return docReply_;
        });
        // The assets hold the server's address, so they are made again whenever the server is.
        assets_ = std::make_unique<LocalAssets>(*server_);
    }
    // A game started on the same documents folder as the last one (or a fresh one).
    Driver& launch() {
        // The new game is made while the old one still exists, because the files are copied
        // straight from one documents folder to the other. A test that wants an empty folder
        // resets d_ before calling launch.
        auto next = std::make_unique<Driver>(gametest::onDevice("Linux Desktop", 405, 720));
        if (d_) {
            for (const char* f : {"settings.json", "config.json", "configBackup.json"})
                if (auto t = d_->fakes.files.read(Folder::Documents, f)) next->fakes.files.writeAtomic(Folder::Documents, f, *t);
        }
        // The old game goes before the new one is joined to the HTTP client, so the two never use
        // it at once. References to the earlier Driver end here.
        d_.reset();
        next->fakes.realHttp = &http_;
        next->fakes.assetDir = assets_->dir();
        d_ = std::move(next);
        return *d_;
    }
    void start(Driver& d, long totalTimeoutMs = 5000) {
        d.start();
        // The limit is set before settle lets the game's clock run. The default is generous for a
        // local server, and a test that waits for a stalled reply passes a shorter one.
        cu(d).httpOptions.totalTimeoutMs = totalTimeoutMs;
    }
    // Runs the game until its requests are answered, with the real clock as a bound.
    void settle(Driver& d) {
        // The game's clock moves only through advance, while transfers take real time, so the
        // bound has to come from the real clock.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Gives the game time to send its requests. If none were out yet, the loop would see a
        // count of 0 and end at once.
        d.advance(200);
        while (http_.pending() > 0 && std::chrono::steady_clock::now() < limit) {
            d.advance(17);
            // Without this pause the loop would spin through game time much faster than the
            // network can answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(http_.pending(), 0) << "awaited the end of every request for 30 s; still pending: " << http_.pending();
    }
    int posts() {
        int n = 0;
        // Each entry starts with the request method, so a prefix test is enough to count the
        // reports.
        for (auto& r : server_->requests()) n += r.rfind("POST ", 0) == 0;
        return n;
    }
    std::vector<std::string> documents() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(fs::path(d_->fakes.files.root()) / "documents"))
            names.push_back(e.path().filename().string());
        // A directory is read in no particular order, so the names are sorted for comparison with
        // a fixed list. As the list is compared whole, a leftover temporary file would show up
        // too.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, and this order relies on it: the game goes first,
    // then the HTTP client it points to, then the assets folder and the server.
    HttpReply docReply_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<LocalAssets> assets_;
    platform::CurlHttp http_;
    std::unique_ptr<Driver> d_;
};

TEST_F(ConfigDownload, AGoodDocumentIsAppliedAndBackedUpAndTheInstallReportGoesOutOnce) {
    serve({LocalHttpServer::response("200 OK", goodDoc().dump())});
    Driver& d = launch();
    start(d);
    // start does not wait for the reply, so the game begins with the defaults and settle is what
    // lets the document arrive.
    EXPECT_EQ(gameOf(d).myData.configData, cu(d).defaultData) << "until the download completes";
    settle(d);
    auto& m = gameOf(d).myData;
    EXPECT_EQ(m.configData, goodDoc());
    EXPECT_EQ(stored(d, "config.json"), goodDoc());
    EXPECT_EQ(stored(d, "configBackup.json"), goodDoc());
    EXPECT_EQ(m.continueFrequency, 3);
    EXPECT_EQ(m.rewardedPool, (std::array<int, 5>{2, 2, 2, 2, 2}));
    EXPECT_EQ(documents(), (std::vector<std::string>{"config.json", "configBackup.json", "settings.json"}));

    const auto reqs = server_->requests();
    // This is an ASSERT because the lines below index the list. The report is expected before the
    // document request.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0], "POST /promo/track_install.php?game=com.kestrane.quillop&platform=android");
    EXPECT_EQ(reqs[1], "GET /settings/quillop.json");
    const std::string raw = server_->rawRequests()[0];
    EXPECT_NE(raw.find("\r\nContent-Length: 0\r\n"), std::string::npos) << raw;
    // The blank line that ends the headers is four characters long, so a request without a body
    // ends exactly four past the place where it begins.
    EXPECT_EQ(raw.size(), raw.find("\r\n\r\n") + 4) << "the report has no body";

    // This replaces the first Driver, so d and m must not be used from here on. The stored files
    // move over to the new game.
    Driver& again = launch();
    start(again);
    settle(again);
    // The same server has recorded both launches, so a count of 1 covers the two together.
    EXPECT_EQ(posts(), 1) << "a later launch sends no report";
    EXPECT_EQ(gameOf(again).myData.continueFrequency, 3);
}

TEST_F(ConfigDownload, ARejectedReplyLeavesTheBackupElseTheDefaults) {
    json sum14 = goodDoc();
    sum14["ios"]["fanBanner"] = 2;
    std::string deep;
    // This text is well-formed JSON, 200 lists inside one another, but its outermost value is a
    // list and not an object with sections.
    for (int i = 0; i < 200; ++i) deep += "[";
    for (int i = 0; i < 200; ++i) deep += "]";
    // The bodies are raw text, since several are no JSON at all and 1e999 is beyond what a double
    // can hold. They all arrive with status 200: the request succeeds and the content is what gets
    // refused.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"ratios sum to 14", sum14.dump()},
        {"not JSON", "<html>busy</html>"},
        {"empty", ""},
        {"a list", "[]"},
        {"200 levels of nesting", deep},
        {"a huge number", R"({"ios": {"contTimer": 1e999}, "android": {}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool withBackup : {false, true}) {
            SCOPED_TRACE(withBackup ? "with a backup" : "first run");
            serve({LocalHttpServer::response("200 OK", c.body)});
            // Dropping the last game first makes launch begin with an empty folder. Otherwise the
            // backup of one case would be carried into the next.
            d_.reset();
            Driver& d = launch();
            json backup = goodDoc();
            // The 7 differs from the built-in 2 and the good document's 3, so the final check
            // tells the sources apart.
            backup["android"]["continueFrequency"] = 7;
            if (withBackup) d.fakes.files.writeAtomic(Folder::Documents, "configBackup.json", backup.dump());
            start(d);
            settle(d);
            const json expected = withBackup ? backup : cu(d).defaultData;
            EXPECT_EQ(gameOf(d).myData.configData, expected);
            EXPECT_EQ(stored(d, "config.json"), expected) << "the rejected reply is gone";
            // A rejected reply neither creates a backup nor removes one that was there.
            EXPECT_EQ(d.fakes.files.exists(Folder::Documents, "configBackup.json"), withBackup);
            EXPECT_EQ(gameOf(d).myData.continueFrequency, withBackup ? 7 : 2);
        }
    }
}

TEST_F(ConfigDownload, AFailedRequestChangesNothingOnDiskOrInEffect) {
    json previous = goodDoc();
    previous["android"]["continueFrequency"] = 5;
    // Each case would succeed or look harmless if one rule were missing. The 500 carries a good
    // document, so its status alone has to refuse it. The large body is 65537 spaces and two
    // braces, 65539 bytes against a limit of 65536. The stalled one promises 5000 bytes and stops
    // after a few.
    const struct {
        const char* name;
        HttpReply reply;
        std::string path = "/settings/quillop.json";
    } cases[] = {
        {"404", {LocalHttpServer::response("404 Not Found", "no such file")}},
        {"500", {LocalHttpServer::response("500 Internal Server Error", goodDoc().dump())}},
        {"redirect loop", {}, "/loop"},
        {"redirect to a file", {LocalHttpServer::response("302 Found", "", "Location: file:///etc/passwd\r\n")}},
        {"larger than 64 KiB", {LocalHttpServer::response("200 OK", std::string(64 * 1024 + 1, ' ') + "{}")}},
        {"a body that stalls",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n{\"ios\":", HttpReply::Mode::Stall}},
        {"a connection reset", {"", HttpReply::Mode::Reset}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.reply);
        // serve has just made assets with the usual address. The loop case needs the game to ask
        // for another one, so they are replaced before launch reads their folder.
        if (c.path != "/settings/quillop.json") assets_ = std::make_unique<LocalAssets>(*server_, c.path);
        d_.reset();
        Driver& d = launch();
        d.fakes.files.writeAtomic(Folder::Documents, "config.json", previous.dump());
        d.fakes.files.writeAtomic(Folder::Documents, "configBackup.json", previous.dump());
        // With 600 ms in place of the default 5000, the stalled reply is given up soon.
        start(d, 600);
        EXPECT_EQ(gameOf(d).myData.continueFrequency, 5) << "the previous run's document";
        // A marker that only a second load would overwrite.
        gameOf(d).myData.continueFrequency = 9;
        settle(d);
        // No document in this test holds a 9. Loading the previous one again would give 5, and
        // applying the one sent with the 500 would give 3.
        EXPECT_EQ(gameOf(d).myData.continueFrequency, 9) << "a failed request loads nothing";
        EXPECT_EQ(stored(d, "config.json"), previous);
        EXPECT_EQ(stored(d, "configBackup.json"), previous);
        EXPECT_EQ(documents(), (std::vector<std::string>{"config.json", "configBackup.json", "settings.json"}))
            << "no partial download is left behind";
    }
}

TEST_F(ConfigDownload, AFirstRunOfflineKeepsTheDefaultsAndNoBackup) {
    // A server is needed for a moment so that the assets get a well-formed address. The reply
    // itself is never sent.
    serve({});
    // Nothing listens at the addresses once the server is gone.
    server_.reset();
    Driver& d = launch();
    start(d);
    settle(d);
    // The defaults are written to config.json even though nothing was downloaded, so the file
    // still matches what is in effect.
    EXPECT_EQ(stored(d, "config.json"), cu(d).defaultData);
    EXPECT_FALSE(d.fakes.files.exists(Folder::Documents, "configBackup.json"));
    const auto& pool = gameOf(d).myData.rewardedPool;
    // The built-in ratios are 3 and 2. The slots are drawn at random, so the number of ones is
    // checked and not their places.
    EXPECT_EQ(std::count(pool.begin(), pool.end(), 1), 3) << "the built-in ratios: three AppLovin slots";
}

}  // namespace
