// The browser build's backend on the host: every change of the data folder asks the page to
// write it through to the browser's storage, a failed one does not, a download that replaced
// its file does too, and the device is told by the browser's user agent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/FakeBrowser.h"
#include "platform/Backend.h"
#include "platform/FolderFiles.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/SdlUI.h"
#include "platform/web/WebAddress.h"
#include "engine/Engine.h"

namespace {

namespace fs = std::filesystem;
using fakebrowser::browser;
using platform::Folder;

class WebBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakebrowser::reset();
        // The process id and the test's name make the folder this test's own, so test processes
        // running side by side do not share one.
        root = fs::temp_directory_path() / ("quillop-webbackend-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

// The steps run in order on one folder and lean on each other: the two writes make settings.json,
// the rename turns it into settings.old.json, the first remove takes that away, and the second
// finds nothing.
TEST_F(WebBackendTest, EveryChangeOfTheDataFolderIsWrittenThroughAndNoFailedOne) {
    auto files = platform::makeFiles(root.string());
    files->makeFolders();
    struct Step {
        const char* name;
        std::function<bool()> change;
        bool changed;
    };
    const Step steps[] = {
        {"write", [&] { return files->writeAtomic(Folder::Documents, "settings.json", "{}"); }, true},
        {"write again", [&] { return files->writeAtomic(Folder::Documents, "settings.json", "{\"mode\":2}"); }, true},
        {"rename", [&] { return files->rename(Folder::Documents, "settings.json", "settings.old.json"); }, true},
        {"rename a missing file", [&] { return files->rename(Folder::Documents, "nothing.json", "x.json"); }, false},
        {"remove", [&] { return files->remove(Folder::Documents, "settings.old.json"); }, true},
        {"remove a missing file", [&] { return files->remove(Folder::Documents, "settings.old.json"); }, false},
        {"write into a folder that is gone",
         [&] {
             // The folder goes behind the file service's back, so the write has nowhere to land.
             // The name on disk has to be the one Folder::Documents stands for, or the write would
             // succeed and fail the step.
             fs::remove_all(root / "documents");
             return files->writeAtomic(Folder::Documents, "settings.json", "{}");
         },
         false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Read before the change runs. The counter grows through the whole test, so the difference
        // is what this step asked for: 1 for a change, 0 for a failed one.
        const int before = browser().persists;
        EXPECT_EQ(s.change(), s.changed);
        EXPECT_EQ(browser().persists - before, s.changed ? 1 : 0);
    }
}

TEST_F(WebBackendTest, ADownloadThatReplacedItsFileIsWrittenThrough) {
    auto http = platform::makeNetworkHttp();
    const std::string dest = (root / "config.json").string();
    int reports = 0;
    http->get("https://example.test/config.json", dest, [&](const platform::HttpResult&) { ++reports; });
    http->get("https://example.test/config.json", dest, [&](const platform::HttpResult&) { ++reports; });
    // Transfers are listed in the order of the gets, so this is the first download; its failure
    // changes no file and must ask for no write-through.
    fakebrowser::fail(*browser().transfers[0], 500);
    EXPECT_EQ(browser().persists, 0);
    fakebrowser::succeed(*browser().transfers[1], 200, "{}");
    // Expected before pump(): the write-through belongs to the replaced file and does not wait for
    // the report.
    EXPECT_EQ(browser().persists, 1);
    http->pump();
    EXPECT_EQ(reports, 2);
}

TEST_F(WebBackendTest, TheDeviceIsTheBrowsersUserAgent) {
    struct Case {
        const char* agent;
        const char* model;
        const char* platform;
        const char* version;
    };
    // The version is the digits and dots after "Android" and a space: "Android 4.4.2;" gives
    // "4.4.2", while "Android; K" has no such number and gives an empty version. An agent without
    // the word Android is a plain web browser, on a phone too.
    const Case cases[] = {
        {"Mozilla/5.0 (Linux; Android 13; Pixel 7) Chrome/120 Mobile", "Android", "Android", "13"},
        {"Mozilla/5.0 (Linux; Android 4.4.2; Nexus 5) Chrome/30", "Android", "Android", "4.4.2"},
        {"Mozilla/5.0 (Linux; Android; K) Chrome/120", "Android", "Android", ""},
        {"Mozilla/5.0 (X11; Linux x86_64) Chrome/120", "Web Browser", "Web", ""},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) Safari/604.1", "Web Browser", "Web", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        // Set before makeSystem(), so it makes no difference whether the agent is read at creation
        // or at each question.
        browser().userAgent = c.agent;
        auto sys = platform::makeSystem();
        EXPECT_EQ(sys->model(), c.model);
        EXPECT_EQ(sys->platformName(), c.platform);
        EXPECT_EQ(sys->platformVersion(), c.version);
    }
}

}  // namespace

// The browser opens web addresses only: the store's app address becomes its web page, the
// social network's app address fails (so the game takes its web page), a web or mail address
// stays as it is.
TEST(WebAddress, AnAppsOwnAddressBecomesItsWebPageOrNothing) {
    const struct {
        const char* given;
        const char* opened;
    } cases[] = {
        {"market://details?id=com.kestrane.quillop", "https://play.google.com/store/apps/details?id=com.kestrane.quillop"},
        {"itms-apps://itunes.apple.com/app/id123", "https://itunes.apple.com/app/id123"},
        {"fb://profile/1234", ""},
        {"file:///tmp/shareImage.png", ""},
        {"javascript:alert(1)", ""},
        {"https://www.facebook.com/quillop", "https://www.facebook.com/quillop"},
        {"http://example.com/x", "http://example.com/x"},
        {"mailto:help@quillop.app?subject=Hi", "mailto:help@quillop.app?subject=Hi"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::webAddressFor(c.given), c.opened) << c.given;
}

TEST(WebAddress, TheBrowsersUiOpensOnlyWebAddresses) {
    // Declared before the ui made from it, so it is destroyed after it.
    engine::Engine e(320, 480);
    auto ui = platform::makeUI(e, "fluctuation_rg");
    ui->headless = true;   // remembered, not opened
    EXPECT_FALSE(ui->openURL("fb://profile/1234")) << "the title then opens the web page beside it";
    EXPECT_TRUE(ui->openURL("market://details?id=com.kestrane.quillop"));
    EXPECT_TRUE(ui->openURL("https://www.facebook.com/quillop"));
    // The refused address is remembered too, so the store's page stands at index 1.
    ASSERT_EQ(ui->openedURLs.size(), 3u);
    EXPECT_EQ(ui->openedURLs[1], "https://play.google.com/store/apps/details?id=com.kestrane.quillop");
    ui->offline = true;
    // The same address was accepted a moment ago; offline alone turns the answer.
    EXPECT_FALSE(ui->openURL("https://www.facebook.com/quillop"));
}
