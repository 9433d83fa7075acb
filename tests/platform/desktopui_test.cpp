// The desktop's links: whether one can be opened (a program handles its scheme, and the
// opener did not fail), the opener kept off the game's terminal, and the mail link's body
// as plain text. The desktop's tools are stand-in scripts that log what they are asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Engine.h"
#include "platform/desktop/DesktopUI.h"
#include "support/Fakes.h"

namespace {

namespace fs = std::filesystem;

class DesktopLinks : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("BROWSER");
        tools = fs::path(files.root()) / "tools";
        fs::create_directories(tools);
        // Web links and pictures have programs; the Facebook app's links have none, mail links
        // only once "mail" exists.
        script("xdg-mime", R"sh(case "$2 $3" in
  "default x-scheme-handler/https"|"default x-scheme-handler/http") echo firefox.desktop ;;
  "default x-scheme-handler/mailto") [ -e "$(dirname "$0")/mail" ] && echo thunderbird.desktop ;;
  "filetype "*) echo image/png ;;
  "default image/png") echo viewer.desktop ;;
esac
exit 0)sh");
        // Logs its link, talks on both outputs as real openers do, and exits with the status
        // in "status" (0 without it).
        script("xdg-open", R"sh(echo "$1" >>"$(dirname "$0")/opened.log"
echo "xdg-open: chatter" ; echo "gio: noise on stderr" >&2
exit "$(cat "$(dirname "$0")/status" 2>/dev/null || echo 0)")sh");
        ui.opener.opener = (tools / "xdg-open").string();
        ui.opener.query = (tools / "xdg-mime").string();
    }
    void script(const std::string& name, const std::string& body) {
        const fs::path p = tools / name;
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    std::string opened() { return testsupport::readFile((tools / "opened.log").string()); }
    // Runs fn with the process's error output going to a file; what it wrote there.
    template <class Fn>
    std::string stderrOf(Fn fn) {
        const std::string path = (tools / "stderr.txt").string();
        std::fflush(stderr);
        const int saved = dup(2);
        FILE* f = std::fopen(path.c_str(), "w");
        dup2(fileno(f), 2);
        fn();
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::fclose(f);
        return testsupport::readFile(path);
    }

    engine::Engine engine{320, 569};
    testsupport::TempFiles files;
    fs::path tools;
    platform::DesktopUI ui{engine, "fluctuation_rg"};
};

TEST_F(DesktopLinks, ALinkNobodyHandlesCannotBeOpenedAndTheWebPageCan) {
    EXPECT_FALSE(ui.opener.canOpen("fb://profile/100064812345678"));
    EXPECT_FALSE(ui.openURL("fb://profile/100064812345678"));
    EXPECT_EQ(opened(), "") << "the opener is not even asked";
    EXPECT_TRUE(ui.openURL("https://www.facebook.com/kestrane.games"));
    EXPECT_EQ(opened(), "https://www.facebook.com/kestrane.games\n");
    EXPECT_TRUE(ui.openURL("file:///tmp/shareImage.png"));
    // Not a link at all: never handed to the opener, where it could pass for an option.
    EXPECT_FALSE(ui.openURL("--help"));
    EXPECT_FALSE(ui.openURL(""));
    EXPECT_EQ(opened(), "https://www.facebook.com/kestrane.games\nfile:///tmp/shareImage.png\n");
}

TEST_F(DesktopLinks, AnOpenerThatFailsReportsTheLinkUnopened) {
    std::ofstream(tools / "status") << "4\n";   // xdg-open's "the action failed"
    EXPECT_FALSE(ui.openURL("https://quillop.app"));
    EXPECT_EQ(opened(), "https://quillop.app\n");
    ui.opener.opener = (tools / "no-such-opener").string();
    fs::remove(tools / "status");
    EXPECT_FALSE(ui.openURL("https://quillop.app"));
}

TEST_F(DesktopLinks, TheOpenersOwnLinesStayOffTheGamesTerminal) {
    bool ok = false;
    const std::string err = stderrOf([&] { ok = ui.openURL("https://quillop.app"); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(err, "");
}

TEST_F(DesktopLinks, TheMailLinkCarriesThePlainTextBodyAndNeedsAMailProgram) {
    const std::string html =
        "<html><body>Quillop support request/enquiry/feedback</br></br>Name:</br>Date:</br>Feedback/bug/issue:</br>"
        "Comments:</br></br></body></html>";
    EXPECT_FALSE(ui.showMailForm("support@quillop.app", "Hi", html)) << "no mail program";
    EXPECT_EQ(opened(), "");
    std::ofstream(tools / "mail") << "";
    ASSERT_TRUE(ui.showMailForm("support@quillop.app", "Bramblo Games - Quillop support request/enquiry/feedback",
                                html));
    EXPECT_EQ(opened(),
              "mailto:support@quillop.app?subject=Bramblo%20Games%20-%20Quillop%20support%20request%2Fenquiry%2Ffeedback"
              "&body=Quillop%20support%20request%2Fenquiry%2Ffeedback%0D%0A%0D%0AName%3A%0D%0ADate%3A%0D%0A"
              "Feedback%2Fbug%2Fissue%3A%0D%0AComments%3A%0D%0A%0D%0A\n");
}

TEST(PlainText, TagsBecomeLineBreaksOrNothing) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<html><body>a</br>b<br>c<BR/>d<br />e</body></html>", "a\r\nb\r\nc\r\nd\r\ne"},
        {"<p>x &amp; y &lt;3&gt;</p>", "x & y <3>"},
        {"no tags", "no tags"},
        {"cut <b", "cut <b"},
        {"a &unknown; b", "a &unknown; b"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::plainTextOf(c.html), c.text) << c.html;
}

}  // namespace
