// The desktop's share sheet: what it shows, its buttons and how it closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Engine.h"
#include "platform/standin/StandInShare.h"
#include "support/Fakes.h"

namespace {

namespace fs = std::filesystem;

class DesktopShare : public ::testing::Test {
protected:
    void SetUp() override {
        // The file holds just three letters: the tests look at its path and whether it exists. An
        // ofstream creates no folders, so documents must already be there.
        picture = (fs::path(files.root()) / "documents" / "shareImage.png").string();
        std::ofstream(picture) << "png";
    }
    engine::Obj find(const std::string& n) { return engine::findNamed(engine.root(), n); }
    // Taps where the object lies, so the press goes through the engine's own tap handling. A
    // failed assertion leaves only this helper; the calling test goes on.
    void press(const std::string& n) {
        auto b = find(n);
        ASSERT_NE(b, nullptr) << n;
        engine.tap(b->x, b->y);
    }
    void open(const std::string& image) {
        // Every report is appended, so the tests can tell one answer from two.
        sheet.share("I just scored 12 in #QuillopNORMAL @KestraneStudio @BrambloGames", image,
                    "https://quillop.app/get", [this](bool s) { outcomes.push_back(s); });
    }

    // The engine and the fake UI are declared before the sheet, which is built from them and so is
    // destroyed before them.
    engine::Engine engine{320, 569};
    testsupport::TempFiles files;
    testsupport::FakeUI ui;
    platform::StandInShareSheet sheet{engine, ui, "fluctuation_rg"};
    std::string picture;
    std::vector<bool> outcomes;
};

TEST_F(DesktopShare, ShowsThePictureTheTextAndTheLinkAndCopiesOrOpensThem) {
    EXPECT_TRUE(sheet.canShow("share"));
    EXPECT_FALSE(sheet.canShow("twitter"));
    open(picture);
    ASSERT_TRUE(sheet.shown());
    EXPECT_EQ(find("sharePicture")->image, picture);
    EXPECT_EQ(find("shareNoPicture"), nullptr);
    EXPECT_EQ(find("shareLink")->text, "https://quillop.app/get");
    EXPECT_NE(find("shareText1"), nullptr);
    press("shareCopy");
    EXPECT_EQ(ui.clipboard, "I just scored 12 in #QuillopNORMAL @KestraneStudio @BrambloGames https://quillop.app/get");
    press("shareOpen");
    ASSERT_EQ(ui.urls.size(), 1u);
    EXPECT_EQ(ui.urls[0], "file://" + picture);
    EXPECT_TRUE(sheet.shown()) << "the buttons leave it open";
    EXPECT_TRUE(outcomes.empty());
    press("shareClose");
    EXPECT_FALSE(sheet.shown());
    EXPECT_EQ(outcomes, std::vector<bool>{true});
}

TEST_F(DesktopShare, AMissingPictureIsSaidNotShown) {
    // The sheet is still given the path, but no file is there when it opens.
    fs::remove(picture);
    open(picture);
    EXPECT_EQ(find("sharePicture"), nullptr);
    EXPECT_NE(find("shareNoPicture"), nullptr);
    EXPECT_EQ(find("shareOpen"), nullptr);
    engine.key({"back", "down"});
    EXPECT_FALSE(sheet.shown());
    EXPECT_EQ(outcomes, std::vector<bool>{false});
}

TEST_F(DesktopShare, ClosesByATapOutsideOnceAndAnswersNothingAfter) {
    open(picture);
    // Fetched while the sheet is up, for its position: the later tap lands where the button was.
    auto copy = find("shareCopy");
    engine.tap(160, 20);   // outside the panel
    EXPECT_FALSE(sheet.shown());
    engine.tap(copy->x, copy->y);
    // Neither the second tap nor the back key may act on the closed sheet: nothing is copied, and
    // the outcomes stay at the single false from the first tap.
    EXPECT_TRUE(ui.clipboard.empty());
    engine.key({"back", "down"});
    EXPECT_EQ(outcomes, std::vector<bool>{false});
}

}  // namespace
