// What the game sends, run as a player runs it, against a server of our own on 127.0.0.1:
// the build configuration of these runs names it, so nothing can reach further. A window
// reaches it, headless runs only with --online, and --offline reaches nothing at all.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>

#include "RunGame.h"
#include "support/LocalHttpServer.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;
using testsupport::HttpReply;
using testsupport::LocalHttpServer;

// The served document, one that passes the check (its seven ratios sum to 15): the continue
// offered at every qualifying death, with the divisor given.
nlohmann::json document(double trigger = 1.5) {
    nlohmann::json sec = {{"online", true},          {"showAds", true},       {"showBanners", true},
                          {"continueFrequency", 1},  {"adFrequency", 5},      {"continueTrigger", trigger},
                          {"contTimer", 30000},      {"applovin", 3},         {"vungle", 2},
                          {"chartboost", 0},         {"admobBanner", 3},      {"fanBanner", 2},
                          {"applovinRewarded", 3},   {"vungleRewarded", 2}};
    return {{"ios", sec}, {"android", sec}};
}

class Served : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<LocalHttpServer>([](const std::string&, const std::string& target) {
            if (target.rfind("/promo/", 0) == 0) return HttpReply{LocalHttpServer::response("200 OK", "ok")};
            return HttpReply{LocalHttpServer::response("200 OK", document().dump(),
                                                       "Content-Type: application/json\r\n")};
        });
        assets_ = std::make_unique<AssetCopy>(t_.dir);
        auto cfg = nlohmann::json::parse(slurp(assets_->real("data/build.json")));
        cfg["settingsDocumentURL"] = server_->url("/settings/quillop.json");
        cfg["promotionServiceURL"] = server_->url("/promo/");
        std::ofstream(assets_->replace("data/build.json")) << cfg.dump();
    }
    // Runs the game to its end; false when it did not end.
    bool run(std::vector<std::string> args, bool window = false) {
        args.insert(args.end(), {"--data-dir", (t_.dir / ("data" + std::to_string(runs_++))).string()});
        std::string exe = assets_->exe();
        if (window) {
            // The X and D-Bus client libraries keep a little memory to the end, which the leak
            // checker of a sanitized build would call a failure of the run.
            args.insert(args.begin(), {"ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a", "-s", "-screen 0 800x900x24", exe});
            exe = "env";
        }
        Game game(exe, args, t_.dir, {"SDL_VIDEODRIVER"});
        if (!game.started() || !game.wait(90s)) return false;
        err_ = game.err();
        out_ = game.out();
        return game.exitCode() == 0;
    }
    std::vector<std::string> requests() const { return server_->requests(); }
    bool asked(const std::string& line) const {
        auto r = requests();
        return std::find(r.begin(), r.end(), line) != r.end();
    }
    static bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

    TempDir t_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<AssetCopy> assets_;
    std::string err_, out_;
    int runs_ = 0;
};

const char* const kDocument = "GET /settings/quillop.json";
const char* const kInstall = "POST /promo/track_install.php?game=com.kestrane.quillop&platform=android";

TEST_F(Served, AHeadlessRunReachesNothingAndOnlineItsServer) {
    ASSERT_TRUE(run({"--headless", "--run-for", "1500"})) << err_;
    EXPECT_TRUE(requests().empty());
    ASSERT_TRUE(run({"--headless", "--online", "--run-for", "1500"})) << err_;
    EXPECT_TRUE(asked(kDocument));
    EXPECT_TRUE(asked(kInstall));
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(Served, AWindowReachesItsServerAndWithOfflineNothingAtAll) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    ASSERT_TRUE(run({"--offline", "--run-for", "1500"}, true)) << err_;
    EXPECT_TRUE(requests().empty());
    ASSERT_TRUE(run({"--run-for", "1500"}, true)) << err_;
    EXPECT_TRUE(asked(kDocument));
    EXPECT_TRUE(asked(kInstall));
}

TEST(Offline, CannotGoWithOnline) {
    TempDir t;
    Game game(QUILLOP_EXE, {"--headless", "--run-for", "10", "--online", "--offline"}, t.dir);
    ASSERT_TRUE(game.wait(30s));
    EXPECT_EQ(game.exitCode(), 2);
    EXPECT_NE(game.err().find("--online and --offline"), std::string::npos) << game.err();
}

// The document a run downloaded is the one in effect at the next start: a divisor of 1.5
// offers the continue to a run of 15 after a best of 20 (the whole part of 20 / 1.5 is 13);
// one of 1.05 does not (19 is above 15), nor would 1.5 read as 1.
TEST_F(Served, AStoredDivisorOfOneAndAHalfOffersTheContinueAtFifteenAfterTwenty) {
    for (double trigger : {1.5, 1.05}) {
        SCOPED_TRACE(trigger);
        const fs::path data = t_.dir / ("stored" + std::to_string(runs_++));
        fs::create_directories(data / "documents");
        std::ofstream(data / "documents" / "config.json") << document(trigger).dump();
        Game game(assets_->exe(),
                  {"--headless", "--demo", "--demo-miss", "21,16", "--demo-runs", "2", "--seed", "3", "--data-dir",
                   data.string()},
                  t_.dir);
        ASSERT_TRUE(game.wait(120s));
        EXPECT_EQ(game.exitCode(), 0) << game.err();
        // The document passed the check and is the one in effect.
        auto backup = nlohmann::json::parse(slurp(data / "documents" / "configBackup.json"), nullptr, false);
        ASSERT_TRUE(backup.is_object());
        EXPECT_EQ(backup["android"]["continueTrigger"], trigger);
        const std::string out = game.out();
        const auto first = out.find("run mode=1 score=20 ");
        const auto second = out.find("run mode=1 score=15 ");
        ASSERT_NE(first, std::string::npos) << out;
        ASSERT_NE(second, std::string::npos) << out;
        const auto prompt = out.find("prompt continue answer=");
        if (trigger == 1.5) {
            ASSERT_NE(prompt, std::string::npos) << out;
            EXPECT_GT(prompt, first) << out;
        } else {
            EXPECT_EQ(prompt, std::string::npos) << out;
        }
    }
    EXPECT_TRUE(requests().empty()) << "headless: nothing sent";
}

}  // namespace
