// The desktop's stand-in screens speak the player's language: the video card, the game
// network's achievements and leaderboard screens and its banner, the share panel. Their words
// are in the catalogue in all twelve languages, and each fits its place with the real fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "GameTestUtil.h"
#include "game/helpers/gnHelper.h"
#include "game/helpers/localizationUtil.h"
#include "platform/standin/StandInGameNetwork.h"
#include "platform/standin/StandInShare.h"
#include "platform/standin/StandInAds.h"

namespace {

using namespace gametest;
namespace fs = std::filesystem;

// These are the catalogue's own language codes, and the screen test compares them with the
// language the game settled on, so the spelling matters.
const char* const kLanguages[12] = {"en", "fr", "de", "it", "es", "nl", "tr", "pt-br", "ru", "ja", "zh-hans", "ko"};

// Every word the stand-in screens show, by its key.
const char* const kWords[] = {
    "rewarded video", "Close", "Achievements", "{n} of {total} unlocked", "Leaderboard", "No scores yet", "Best",
    "Achievement unlocked", "Share", "Copy text", "Open picture", "Copied to the clipboard", "Opened",
    "The picture could not be found", "The picture could not be opened", "Play {n} games", "{n} points in {mode}",
    "Speed {n} in {mode}", "Use 1 free continue", "Use {n} free continues"};

TEST(StandInWords, EveryWordHasEveryLanguage) {
    Driver d;
    d.start();
    const auto& loc = gameOf(d).loc;
    for (const char* key : kWords) {
        SCOPED_TRACE(key);
        // A key may live in either of two catalogues. The v2 one wins when it has the key, and the
        // rest of the loop checks only the one chosen.
        const auto* cat = loc.translations_v2().contains(key) ? &loc.translations_v2() : &loc.translations();
        ASSERT_TRUE(cat->contains(key));
        for (const char* lang : kLanguages) {
            // Presence is asserted before the entry is read as a string, so a missing language is
            // reported by name instead of failing inside the lookup.
            ASSERT_TRUE((*cat)[key].contains(lang)) << lang;
            EXPECT_FALSE((*cat)[key][lang].get<std::string>().empty()) << lang;
        }
        // A text with values keeps them in every language.
        for (const char* field : {"{n}", "{total}", "{mode}"}) {
            // The key itself tells which placeholders are due. "{n} of {total} unlocked" demands
            // both {n} and {total} in all twelve texts, while "Close" demands none.
            if (std::string(key).find(field) == std::string::npos) continue;
            for (const char* lang : kLanguages) {
                EXPECT_NE((*cat)[key][lang].get<std::string>().find(field), std::string::npos) << lang << " " << field;
            }
        }
    }
}

class StandInLanguages : public ::testing::Test {
protected:
    void boot(const std::string& lang) {
        sheet.reset();   // the screens go before the game they are drawn in
        net.reset();
        DriverOptions o;
        // The catalogue's "pt-br" is reached through the device locale "pt"; the other codes serve
        // as locales unchanged.
        o.locale = lang == "pt-br" ? "pt" : lang;
        o.standInAds = true;
        d = std::make_unique<Driver>(o);
        d->start();
        net = std::make_unique<platform::StandInGameNetwork>(
            d->engine(), d->fakes.files, "gamenetwork.json", &d->fakes.system, "fluctuation_rg");
        net->words = &d->runner().words();
        net->define(game::achievementList(gameOf(*d)), game::leaderboardList(gameOf(*d)));
        sheet = std::make_unique<platform::StandInShareSheet>(d->engine(), d->fakes.ui, "fluctuation_rg");
        sheet->words = &d->runner().words();
    }
    engine::Obj find(const std::string& n) { return engine::findNamed(d->engine().topLayer(), n); }
    // Every text under `root` lies within [x0, x1] and has a size of at least `minSize`.
    void allTextsWithin(const engine::Obj& root, double x0, double x1, const char* where) {
        ASSERT_TRUE(root) << where;
        // A std::function, because the lambda has to call itself for the children. A failed ASSERT
        // inside it leaves only the current call; the walk goes on with the siblings.
        std::function<void(const engine::Obj&)> walk = [&](const engine::Obj& o) {
            if (o->kind == engine::Kind::Text && !o->text.empty()) {
                engine::Bounds b;
                // World bounds take in the position of every enclosing group, so nested texts can
                // be compared with the panel's edges directly.
                ASSERT_TRUE(engine::worldBounds(*o, b));
                EXPECT_GE(b.x0, x0 - 0.01) << where << ": " << o->text;
                EXPECT_LE(b.x1, x1 + 0.01) << where << ": " << o->text;
                // A long text could pass the width checks simply by shrinking. This floor makes a
                // translation that is far too long fail all the same.
                EXPECT_GE(o->fontSize, 7) << where << ": " << o->text << " shrank out of reading";
            }
            for (const auto& c : o->children) walk(c);
        };
        walk(root);
    }
    void labelsInTheirButtons(const std::vector<std::string>& buttons) {
        for (const auto& n : buttons) {
            // Relies on the naming rule that a button's text is called like the button plus
            // "Label", such as "gnClose" and "gnCloseLabel".
            auto b = find(n), label = find(n + "Label");
            ASSERT_TRUE(b && label) << n;
            EXPECT_LE(label->width, b->width - 8) << label->text;
        }
    }
    void panelTextsFit(const char* where) {
        auto panel = find("panelBack");
        ASSERT_TRUE(panel);
        // The texts are siblings of the background, so the walk starts at their common parent. The
        // limits lie 4 inside the panel: one 300 wide and centred at 200 would allow 54 to 346.
        allTextsWithin(panel->parent()->shared_from_this(), panel->x - panel->width / 2 + 4,
                       panel->x + panel->width / 2 - 4, where);
    }

    // Declared first and therefore destroyed last, so the two screens below go before the engine
    // they refer to.
    std::unique_ptr<Driver> d;
    std::unique_ptr<platform::StandInGameNetwork> net;
    std::unique_ptr<platform::StandInShareSheet> sheet;
};

TEST_F(StandInLanguages, EveryScreenFitsItsWordsInEveryLanguage) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        boot(lang);
        // Without this, an unknown locale falling back to another language would let the whole
        // pass measure the wrong words.
        ASSERT_EQ(gameOf(*d).myData.language, lang);
        const double W = d->engine().contentW();

        // The achievements, a page with unlocked rows (their dates beside the names) on it.
        const auto list = game::achievementList(gameOf(*d));
        // Unlocks entries 0, 3, 6 and so on, so locked and unlocked rows are mixed on a page. The
        // false keeps this separate from the banner case further down, which passes true.
        for (std::size_t i = 0; i < list.size(); i += 3) net->unlockAchievement(list[i].first, 100, false, nullptr);
        net->showAchievements(nullptr);
        // The page is checked before the key is pressed, so the opening page counts as the first
        // of the four.
        for (int page = 0; page < 4; ++page) {
            panelTextsFit("achievements");
            d->engine().key({"right", "down"});
        }
        labelsInTheirButtons({"gnClose", "achPrev", "achNext"});
        net->closeScreen();
        // The leaderboard, empty and with scores.
        const std::string board = game::leaderboardList(gameOf(*d)).front().first;
        net->showLeaderboards(board, nullptr);
        panelTextsFit("empty leaderboard");
        net->closeScreen();
        // The same board is opened twice because the two states show different texts: the "no
        // scores" line before, and a row with the score after.
        net->setHighScore(board, 1234, nullptr);
        net->showLeaderboards(board, nullptr);
        panelTextsFit("leaderboard");
        labelsInTheirButtons({"gnClose"});
        net->closeScreen();
        // The banner, with the longest achievement name.
        std::string longest, longestName;   // among those still locked
        // Starting at 1 in steps of 3 visits 1, 4, 7 and so on, none of which the loop above has
        // unlocked.
        for (std::size_t i = 1; i < list.size(); i += 3) {
            const std::string n = game::gameNetworkName(gameOf(*d), list[i].first);
            // The comma joins both assignments under the one condition, so the id and its name
            // stay a pair. The length is counted in UTF-8 bytes.
            if (n.size() > longestName.size()) longest = list[i].first, longestName = n;
        }
        net->unlockAchievement(longest, 100, true, nullptr);
        ASSERT_TRUE(net->bannerShown());
        EXPECT_EQ(find("gnBannerText")->text, longestName);
        auto back = find("gnBannerBack");
        ASSERT_TRUE(back);
        // The left limit is 12 inside the banner, while on the right a text may reach the edge.
        allTextsWithin(find("gnBanner"), back->x - back->width / 2 + 12, back->x + back->width / 2, "banner");

        // The share panel, with its picture and without; its notes after each button.
        const std::string picture = d->fakes.files.path(platform::Folder::Documents, "shareImage.png");
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the panel looks for it. Its content does not matter here, only that it exists.
        std::ofstream(picture) << "png";
        for (bool withPicture : {true, false}) {
            if (!withPicture) fs::remove(picture);
            sheet->share("I just scored 12", picture, "https://quillop.app/get", nullptr);
            panelTextsFit("share");
            labelsInTheirButtons(withPicture ? std::vector<std::string>{"shareCopy", "shareOpen", "shareClose"}
                                             : std::vector<std::string>{"shareCopy", "shareClose"});
            for (const char* b : {"shareCopy", "shareOpen"}) {
                // Without a picture there is no open button, so the lookup gives null and only the
                // copy button is tapped.
                if (auto o = find(b)) {
                    d->engine().tap(o->x, o->y);
                    panelTextsFit("share note");
                }
            }
            sheet->close();
        }
        d->fakes.ui.canOpenURLs = false;   // "could not be opened", the longest note
        // The loop's second pass removed the file. It must exist again, or there would be no open
        // button to tap.
        std::ofstream(picture) << "png";
        sheet->share("I just scored 12", picture, "https://quillop.app/get", nullptr);
        auto open = find("shareOpen");
        d->engine().tap(open->x, open->y);
        panelTextsFit("share note");
        sheet->close();

        // The video card, once its close button shows.
        auto* card = d->runner().videoCard();
        card->open("AppLovin", nullptr, nullptr);
        // Runs just past the card's playing time, since the close button and its caption are
        // measured next.
        d->advance(platform::VideoCard::kPlayMs + 50);
        allTextsWithin(find("videoCard"), 10, W - 10, "video card");
        auto closeBu = find("videoClose"), closeTxt = find("videoCloseTxt");
        ASSERT_TRUE(closeBu && closeTxt);
        EXPECT_LE(closeTxt->width, closeBu->width - 10) << closeTxt->text;
        card->closeNow();
    }
}

// German, word for word, as the player reads it.
TEST_F(StandInLanguages, GermanScreensSpeakGerman) {
    boot("de");
    net->showAchievements(nullptr);
    EXPECT_EQ(find("achTitle")->text, "Erfolge");
    // Nothing has been unlocked since this boot, so the count starts at 0; the total is the length
    // of the game's whole list.
    EXPECT_EQ(find("achSummary")->text, "0 von 47 freigeschaltet");
    // The catalogue's "Play {n} games" with 5 filled in, which shows that the value lands in the
    // translated text and not only in the English one.
    EXPECT_EQ(find("achRow1")->text, "5 Spiele spielen");
    EXPECT_EQ(find("gnCloseLabel")->text, "Zurück");
    net->closeScreen();
    const auto boards = game::leaderboardList(gameOf(*d));
    net->showLeaderboards(boards[1].first, nullptr);
    EXPECT_EQ(find("gnBoardName")->text, "Kopfüber");
    EXPECT_EQ(find("gnBoardHead")->text, "Bestenliste");
    EXPECT_EQ(find("gnNoScores")->text, "Noch keine Punkte");
    net->closeScreen();
    net->unlockAchievement(game::achievementList(gameOf(*d))[8].first, 100, true, nullptr);
    EXPECT_EQ(find("gnBannerHead")->text, "Erfolg freigeschaltet");
    // Made from "{n} points in {mode}", where the mode's name comes from the catalogue too.
    EXPECT_EQ(find("gnBannerText")->text, "10 Punkte in Normal");
    sheet->share("Ich habe gerade 12 Punkte in #QuillopNORMAL erzielt", "", "https://quillop.app/get", nullptr);
    EXPECT_EQ(find("shareTitle")->text, "Teilen");
    EXPECT_EQ(find("shareCopyLabel")->text, "Text kopieren");
    EXPECT_EQ(find("shareNoPicture")->text, "Das Bild wurde nicht gefunden");
    auto copy = find("shareCopy");
    d->engine().tap(copy->x, copy->y);
    // The note appears in answer to the tap, so it can only be looked up afterwards.
    EXPECT_EQ(find("shareNote")->text, "In die Zwischenablage kopiert");
    sheet->close();
    d->runner().videoCard()->open("Vungle", nullptr, nullptr);
    d->advance(platform::VideoCard::kPlayMs + 50);
    EXPECT_EQ(find("videoKind")->text, "Video mit Belohnung");
    // The card shows its close word in capitals, where the game network screen above has "Zurück".
    EXPECT_EQ(find("videoCloseTxt")->text, "ZURÜCK");
}

}  // namespace
