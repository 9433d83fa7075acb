// The browser's own side of the native UI on the host: the support mail opens a mail link
// instead of asking a desktop program, Copy reaches the browser's clipboard, a rare font is
// asked of the page, and sounds come in one format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/Backend.h"
#include "platform/sdl/SdlUI.h"

namespace {
std::vector<std::string> mailLinks, copied, fetched;
int mailAnswer = 1;
}  // namespace

// The page's side, played here.
extern "C" int openMailLink(const char* url) {
    mailLinks.emplace_back(url);
    return mailAnswer;
}
extern "C" void copyToClipboard(const char* text) { copied.emplace_back(text); }
extern "C" void pageFetchLater(const char* path) { fetched.emplace_back(path); }

TEST(WebUI, TheSupportMailOpensAMailLinkAndSaysWhenItCannot) {
    engine::Engine e(320, 480);
    auto ui = platform::makeUI(e, "fluctuation_rg");
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        mailLinks.clear();
        mailAnswer = answer;
        EXPECT_EQ(ui->showMailForm("help@quillop.app", "Quillop support", "Name: A&B"), answer == 1);
        ASSERT_EQ(mailLinks.size(), 1u);
        EXPECT_EQ(mailLinks[0], "mailto:help@quillop.app?subject=Quillop%20support&body=Name%3A%20A%26B");
    }
    // A headless run opens nothing.
    mailLinks.clear();
    ui->headless = true;
    EXPECT_TRUE(ui->showMailForm("help@quillop.app", "s", "b"));
    EXPECT_TRUE(mailLinks.empty());
}

TEST(WebUI, CopyGoesToTheBrowsersClipboard) {
    engine::Engine e(320, 480);
    auto ui = platform::makeUI(e, "fluctuation_rg");
    copied.clear();
    ui->setClipboard("help@quillop.app");
    EXPECT_EQ(copied, std::vector<std::string>{"help@quillop.app"});
}

// The page fetches a rare font without holding the game up: the game hears "not yet" at once
// (a stand-in draws meanwhile) and is told when it is in.
TEST(WebBackendAssets, RareFontsAreAskedOfThePageWithoutWaitingAndSoundsComeInOneFormat) {
    auto fetch = platform::missingAssetFetcher();
    ASSERT_TRUE(fetch);
    fetched.clear();
    EXPECT_FALSE(fetch("/assets/fonts/cjk.ttc"));
    EXPECT_EQ(fetched, std::vector<std::string>{"/assets/fonts/cjk.ttc"});
    EXPECT_TRUE(platform::soundsInOneFormat());
}
