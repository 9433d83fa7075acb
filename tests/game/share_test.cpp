// Score sharing: the share picture, its texts and the two platform paths of the sheet.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameTestUtil.h"
#include "engine/Scenes.h"
#include "game/helpers/socialUtil.h"
#include "game/scenes/gameplay.h"
#include "platform/standin/StandInShare.h"
#include "platform/sdl/SdlPictureWriter.h"

namespace {

using namespace gametest;

// Keeps the last picture's tree instead of drawing it.
struct FakePictures : platform::PictureWriter {
    // Holding this object keeps the drawn tree readable after the call that built it has returned,
    // so a test can look at positions, texts and child order without a renderer.
    engine::Obj tree;
    int width = 0, height = 0, saves = 0;
    std::string path;
    bool savePNG(const engine::Obj& t, int w, int h, const std::string& p) override {
        tree = t;
        width = w;
        height = h;
        path = p;
        ++saves;
        return true;
    }
    // Gives null until a picture has been saved. The tests dereference the result directly, so a
    // picture has to be drawn first.
    engine::Obj item(const std::string& name) const { return tree ? findNamed(tree, name) : nullptr; }
};

// Opens nothing and answers nothing by itself: it records what it was asked and handed, and the
// test plays the user by calling a stored `done`.
struct FakeSheet : platform::ShareSheet {
    bool available = true;
    struct Share {
        std::string message, image, url;
        std::function<void(bool)> done;
    };
    std::vector<Share> shares;
    std::vector<std::string> asked;
    bool own = false;   // the desktop's or the browser's panel
    bool ownPanel() const override { return own; }
    bool canShow(const std::string& service) const override {
        // The interface makes this query const, but the fake must record it. The cast is legal
        // because the fixture's `sheet` is not a const object.
        const_cast<FakeSheet*>(this)->asked.push_back(service);
        return available;
    }
    void share(const std::string& m, const std::string& i, const std::string& u, std::function<void(bool)> d) override {
        // The callback is only stored here. That lets a test check whether one was given at all,
        // and choose when it runs and with which outcome.
        shares.push_back({m, i, u, std::move(d)});
    }
};

class ShareTest : public ::testing::Test {
protected:
    // Can be called again within a test to switch device or language. The new Driver is
    // constructed before the assignment destroys the old one. The fakes are hooked in after the
    // start-up time has passed, and again on each boot, because the services belong to the new
    // game. The fakes themselves are not cleared, so shares and saves recorded before a second
    // boot are still there.
    void boot(DriverOptions o) {
        d = std::make_unique<Driver>(o);
        d->start();
        d->advance(3400);
        g().services.pictures = &pictures;
        g().services.share = &sheet;
    }
    // Every test of this fixture starts from this booted device. Those that need another language
    // or platform boot once more over it.
    void SetUp() override { boot(onDevice("Linux Desktop", 405, 720)); }
    void bootIn(const std::string& locale) {
        DriverOptions o = onDevice("Linux Desktop", 405, 720);
        o.locale = locale;
        boot(o);
    }
    game::Game& g() { return gameOf(*d); }
    game::MyData& data() { return g().myData; }
    game::Settings& rec() { return data().settings; }
    engine::Obj item(const std::string& n) { return pictures.item(n); }

    std::unique_ptr<Driver> d;
    FakePictures pictures;
    FakeSheet sheet;
};

TEST_F(ShareTest, ThePictureShowsTheModesBestOnItsBackgroundAndTheLastScore) {
    struct Case {
        int mode;
        const char* background;
        std::int64_t best;
    } cases[] = {{1, "images/social/socialShare_400x800.png", 11},
                 {2, "images/social/socialShare_rev_400x800.png", 22},
                 {3, "images/social/socialShare_hc_400x800.png", 33}};
    // Three different bests, so a picture that took the number of another mode would fail. The
    // last score is set once because it is expected to be the same in all three modes.
    rec().bestScore = 11;
    rec().revBestScore = 22;
    rec().hcBestScore = 33;
    rec().lastScore = 5;
    for (auto& c : cases) {
        rec().mode = c.mode;
        game::processShareImage(g());
        ASSERT_TRUE(pictures.tree);
        EXPECT_EQ(pictures.width, 800);
        EXPECT_EQ(pictures.height, 400);
        EXPECT_EQ(pictures.path, d->fakes.files.path(Folder::Documents, "shareImage.png"));
        // A parent would mean that the tree hangs in the visible scene and could appear on the
        // player's screen.
        EXPECT_EQ(pictures.tree->parent(), nullptr) << "drawn off the stage";
        EXPECT_EQ(item("shareBackground")->image, c.background);
        // Objects are placed by their centre, so x 400 centres the background on the 800 wide
        // picture.
        EXPECT_EQ(item("shareBackground")->x, 400);
        EXPECT_EQ(item("shareBest")->text, std::to_string(c.best));
        EXPECT_EQ(item("shareLast")->text, "5");
        // The two numbers mirror each other around the middle: 400 - 295 = 105 for the best and
        // 400 + 295 = 705 for the last score.
        EXPECT_EQ(item("shareBest")->x, 400 - 295);
        EXPECT_EQ(item("shareLast")->x, 400 + 295);
        EXPECT_DOUBLE_EQ(item("shareBest")->alpha, 0.7);
        EXPECT_EQ(item("shareBestLabel")->text, "BEST");
        EXPECT_EQ(item("shareScoreLabel")->text, "SCORE");
        // Bottom to top: background, numbers, Google badge, Apple badge, labels.
        std::vector<std::string> order;
        // Children are listed in drawing order, so comparing the whole list pins down both the
        // layering and that nothing else was added.
        for (auto& o : pictures.tree->children) order.push_back(o->name);
        EXPECT_EQ(order, (std::vector<std::string>{"shareBackground", "shareBest", "shareLast", "shareGoogleBadge",
                                                   "shareAppleBadge", "shareBestLabel", "shareScoreLabel"}));
    }
}

TEST_F(ShareTest, TheBadgesFollowTheStoresFlags) {
    struct Case {
        bool apple, android;
        bool appleShown, googleShown;
        // Only read for a badge that is shown, so the zeros are fillers. Together the badges stand
        // 100 to either side of the middle: at 180 wide they cover 210 to 390 and 410 to 590,
        // leaving a gap of 20. A badge on its own moves to the centre, 400.
        double appleX, googleX;
    } cases[] = {{true, true, true, true, 500, 300},
                 {true, false, true, false, 400, 0},
                 {false, true, false, true, 0, 400},
                 {false, false, false, false, 0, 0}};
    for (auto& c : cases) {
        data().appleOnline = c.apple;
        data().androidOnline = c.android;
        game::processShareImage(g());
        auto apple = item("shareAppleBadge"), google = item("shareGoogleBadge");
        // A badge whose store is off stays in the tree and is merely invisible. If it were left
        // out instead, `item` would give null and this line would crash.
        EXPECT_EQ(apple->visible, c.appleShown) << c.apple << c.android;
        EXPECT_EQ(google->visible, c.googleShown) << c.apple << c.android;
        if (c.appleShown) {
            EXPECT_EQ(apple->x, c.appleX);
        }
        if (c.googleShown) {
            EXPECT_EQ(google->x, c.googleX);
        }
        // Size and height on the picture are checked for hidden badges too. With y at the centre
        // and a height of 70, 365 + 35 reaches exactly 400, the bottom edge.
        for (auto& b : {apple, google}) {
            EXPECT_EQ(b->width, 180);
            EXPECT_EQ(b->height, 70);
            EXPECT_EQ(b->y, 400 - 35) << "resting on the bottom edge";
        }
    }
}

TEST_F(ShareTest, NumbersMoveWithTheLanguagesOffsetAndLabelsTakeItsSizes) {
    struct Case {
        const char* lang;
        double numberY, labelSize;
    } cases[] = {{"en", 264, 48}, {"de", 256, 35}, {"es", 249, 25}};
    for (auto& c : cases) {
        bootIn(c.lang);
        // Stops here if the locale did not take effect, since the positions and sizes below would
        // then be compared with those of a different language.
        ASSERT_EQ(data().language, c.lang);
        game::processShareImage(g());
        EXPECT_EQ(item("shareBest")->y, c.numberY) << c.lang;
        EXPECT_EQ(item("shareLast")->y, c.numberY) << c.lang;
        // Unlike the numbers, the label keeps the same height in all three languages; only its
        // font size changes.
        EXPECT_EQ(item("shareBestLabel")->y, 205) << c.lang;
        EXPECT_EQ(item("shareBestLabel")->fontSize, c.labelSize) << c.lang;
        EXPECT_EQ(item("shareScoreLabel")->fontSize, c.labelSize) << c.lang;
    }
}

// The mode name goes right after "#Quillop" wherever the language's text holds the tag, so
// German keeps its verb after "#QuillopNORMAL" instead of "erzieltNORMAL"; every language whole.
TEST_F(ShareTest, TheShareTextsJoinTheScoreAsEachPlatformAndLanguageDoes) {
    struct Case {
        const char* locale;
        const char* android;
        const char* ios;   // nullptr: not checked
    } cases[] = {
        {"en", "I just scored 12 in #QuillopNORMAL @KestraneStudio @BrambloGames",
         "I just scored 12 in #Quillop NORMAL - @KestraneStudio @BrambloGames"},
        {"fr", "Je viens de marquer 12 points sur #QuillopNORMAL @KestraneStudio @BrambloGames", nullptr},
        {"de", "Ich habe gerade 12 Punkte in #QuillopNORMAL erzielt @KestraneStudio @BrambloGames",
         "Ich habe gerade 12 Punkte in #Quillop NORMAL erzielt - @KestraneStudio @BrambloGames"},
        {"it", "Ho appena fatto 12 punti a #QuillopNORMALE @KestraneStudio @BrambloGames", nullptr},
        {"es", "Acabo de hacer 12 puntos en #QuillopNORMAL @KestraneStudio @BrambloGames", nullptr},
        {"nl", "Ik heb net 12 punten gescoord in #QuillopNORMAAL @KestraneStudio @BrambloGames", nullptr},
        {"tr", "Az önce 12 puan yaptım! #QuillopNORMAL @KestraneStudio @BrambloGames", nullptr},
        {"pt", "Acabei de fazer 12 pontos no #QuillopNORMAL @KestraneStudio @BrambloGames", nullptr},
        {"ru", "Мой результат: 12 в #QuillopОБЫЧНЫЙ @KestraneStudio @BrambloGames",
         "Мой результат: 12 в #Quillop ОБЫЧНЫЙ - @KestraneStudio @BrambloGames"},
        {"ja", "たった今12点を獲得！ #Quillopノーマル @KestraneStudio @BrambloGames",
         "たった今12点を獲得！ #Quillop ノーマル - @KestraneStudio @BrambloGames"},
        {"zh-Hans", "我刚刚得了12分！ #Quillop普通 @KestraneStudio @BrambloGames",
         "我刚刚得了12分！ #Quillop 普通 - @KestraneStudio @BrambloGames"},
        {"ko", "방금 12 점을 기록했어요! #Quillop노멀 @KestraneStudio @BrambloGames", nullptr},
    };
    for (auto& c : cases) {
        bootIn(c.locale);
        // Set after the boot, because each new Driver brings a game with its own settings.
        rec().lastScore = 12;
        rec().mode = 1;
        // For German the two forms are "#QuillopNORMAL erzielt @..." and "#Quillop NORMAL erzielt
        // - @...". The iOS dash stands before the handles, after the verb, and not directly behind
        // the mode name.
        EXPECT_EQ(game::shareTextAndroid(g()), c.android) << c.locale;
        if (c.ios) {
            EXPECT_EQ(game::shareTextIos(g()), c.ios) << c.locale;
        }
    }
}

TEST_F(ShareTest, AndroidOffersTheChooserOrSaysItCannot) {
    rec().lastScore = 3;
    // Something must hold the focus first, otherwise the later check that sharing clears it would
    // pass without proving anything.
    d->engine().setFocus(data().fakeFocusObj);
    game::shareActivity(g());
    ASSERT_EQ(sheet.shares.size(), 1u);
    // Availability is asked exactly once, under the general name "share" and not that of a
    // particular service.
    EXPECT_EQ(sheet.asked, std::vector<std::string>{"share"});
    EXPECT_EQ(sheet.shares[0].message, game::shareTextAndroid(g()));
    // The same path that processShareImage writes to, so the sheet gets the picture drawn last.
    EXPECT_EQ(sheet.shares[0].image, d->fakes.files.path(Folder::Documents, "shareImage.png"));
    EXPECT_EQ(sheet.shares[0].url, data().config.shareLink);
    EXPECT_FALSE(sheet.shares[0].done) << "its report is not used";
    EXPECT_EQ(d->engine().focus(), nullptr);

    sheet.available = false;
    d->engine().setFocus(data().fakeFocusObj);
    game::shareActivity(g());
    // Still the one share from before: an unavailable sheet must lead to the alert and not to a
    // second share.
    EXPECT_EQ(sheet.shares.size(), 1u);
    ASSERT_EQ(d->fakes.ui.alerts.size(), 1u);
    const auto& a = d->fakes.ui.alerts[0];
    EXPECT_EQ(a.title, "Cannot send share message.");
    EXPECT_EQ(a.message,
              "Please setup your share account or check your network connection (on android this means that the "
              "package/app (ie Twitter) is not installed on the device)");
    EXPECT_EQ(a.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(d->engine().focus(), nullptr);
    // Covers both calls above. Neither the successful Android share nor the refused one logs this
    // event.
    EXPECT_EQ(d->fakes.analytics.count("QL_shared_score"), 0);
}

// The desktop and the browser count as Android devices but share through a panel of their
// own, which takes the spaced text; the score and speed lines keep their letter.
TEST_F(ShareTest, OurOwnPanelTakesTheSpacedText) {
    struct Case {
        const char* locale;
        const char* text;
    } cases[] = {
        {"en", "I just scored 7 in #Quillop HARDCORE - @KestraneStudio @BrambloGames"},
        {"de", "Ich habe gerade 7 Punkte in #Quillop HARDCORE erzielt - @KestraneStudio @BrambloGames"},
    };
    for (const auto& c : cases) {
        bootIn(c.locale);
        // Assigning in place empties the shares of the previous language, so the count of one
        // holds on every pass. The address stays the same, so the pointer held by the services
        // remains valid. The assignment also resets `own`, which is why that is set afterwards.
        sheet = FakeSheet{};
        sheet.own = true;
        rec().lastScore = 7;
        rec().mode = 3;
        game::shareActivity(g());
        ASSERT_EQ(sheet.shares.size(), 1u) << c.locale;
        EXPECT_EQ(sheet.shares[0].message, c.text) << c.locale;
        EXPECT_FALSE(sheet.shares[0].done) << "the Android path's report is still not used";
    }
}

TEST_F(ShareTest, IosSharesPictureLinkAndTextAndLogsEveryOutcome) {
    boot(onDevice("iPhone10,3", 1125, 2436));
    game::shareActivity(g());
    ASSERT_EQ(sheet.shares.size(), 1u);
    // The iOS path goes straight to the sheet without asking whether it is available.
    EXPECT_TRUE(sheet.asked.empty());
    EXPECT_EQ(sheet.shares[0].message, game::shareTextIos(g()));
    // Must stop the test on failure, because calling an empty std::function throws.
    ASSERT_TRUE(sheet.shares[0].done);
    sheet.shares[0].done(false);
    game::shareActivity(g());
    sheet.shares[1].done(true);
    // One report of false and one of true give two events, so a cancelled share is logged like a
    // completed one.
    EXPECT_EQ(d->fakes.analytics.count("QL_shared_score"), 2);
}

TEST_F(ShareTest, TheTitlesShareButtonDrawsThenOpensOnlyAfterARun) {
    auto share = findNamed(d->engine().root(), "shareBareBuBu");
    ASSERT_NE(share, nullptr);
    d->tap(share->x, share->y);
    d->advance(400);
    EXPECT_EQ(pictures.saves, 0) << "not on the first showing";
    // Has to be set before the scene is entered, so that the run starts with this value.
    rec().loadTute = false;
    d->engine().scenes().gotoScene("gameplay");
    d->advance(1700);
    // The run is ended directly instead of being played out. The cast needs gameplay to be the
    // current scene by now, since a null result would be dereferenced.
    dynamic_cast<game::Gameplay*>(d->engine().scenes().current())->killGame();
    d->advance(1500 + 600);
    ASSERT_EQ(d->currentScene(), "title");
    // `share` is still the object found before the run; its position serves for this tap as well.
    d->tap(share->x, share->y);
    d->advance(160 + 5);
    EXPECT_EQ(pictures.saves, 1);
    // The picture is saved but the sheet is not open yet at 165. It opens within the next 60,
    // which proves the order: the file is written before it is offered.
    EXPECT_TRUE(sheet.shares.empty());
    d->advance(60);
    EXPECT_EQ(sheet.shares.size(), 1u);
    EXPECT_EQ(d->fakes.analytics.count("QL_title_share"), 1);
}

// With a renderer: the numbers' real widths and the saved file.
class SharePicture : public ShareTest {
protected:
    // Deliberately empty, so the base fixture does not boot its own device. `d` is null until a
    // test calls bootWithCanvas.
    void SetUp() override {}
    void bootWithCanvas(int pw, int ph) {
        DriverOptions o;
        o.pixelW = pw;
        o.pixelH = ph;
        boot(o);
    }
};

TEST_F(SharePicture, LongNumbersStayWithinTheirHalf) {
    bootWithCanvas(405, 720);
    // From one digit to a value beyond 32 bits, which also shows that the scores are carried as
    // 64-bit numbers into the text.
    for (std::int64_t v : {7LL, 42LL, 9999LL, 123456LL, 9876543210LL}) {
        rec().bestScore = v;
        rec().lastScore = v;
        rec().mode = 1;
        game::processShareImage(g());
        for (const char* n : {"shareBest", "shareLast"}) {
            auto t = item(n);
            // The half is chosen by the number's centre. At x 105 the left edge is the tighter
            // limit and allows a width of 210; at x 705 the right edge allows 190.
            double half0 = t->x < 400 ? 0 : 400, half1 = half0 + 400;
            EXPECT_GE(t->x - t->width / 2, half0) << v;
            EXPECT_LE(t->x + t->width / 2, half1) << v;
            // Applies to 7 and 42 only; the longer values may shrink to fit.
            if (v < 1000) {
                EXPECT_EQ(t->fontSize, 62) << "short numbers keep their size";
            }
        }
    }
}

TEST_F(SharePicture, TheSavedPictureHasTheSameSizeOnEveryScreen) {
    for (auto [pw, ph] : {std::pair{320, 480}, std::pair{1280, 1920}, std::pair{1536, 2048}}) {
        bootWithCanvas(pw, ph);
        platform::SdlPictureWriter writer(d->engine(), d->runner().services().assetDir);
        g().services.pictures = &writer;
        rec().bestScore = 40;
        rec().lastScore = 12;
        game::processShareImage(g());
        std::string path = d->fakes.files.path(Folder::Documents, "shareImage.png");
        SDL_Surface* s = IMG_Load(path.c_str());
        ASSERT_NE(s, nullptr) << pw << "x" << ph;
        // Read back from the file, so this measures real pixels: 800 by 400 whatever the screen's
        // resolution.
        EXPECT_EQ(s->w, 800) << pw << "x" << ph;
        EXPECT_EQ(s->h, 400) << pw << "x" << ph;
        // Something was drawn: the Apple badge's white frame at the bottom centre.
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        // The pitch is in bytes and a pixel takes four, so pitch / 4 is the row length in pixels.
        // Row 332 lies just inside the badge, which starts at 365 - 35 = 330. The value is copied,
        // so it outlives the surface.
        auto px = static_cast<const Uint32*>(c->pixels)[(400 - 68) * (c->pitch / 4) + 400];
        // The low byte is blue in ARGB8888. A white frame gives close to 255, while a pixel left
        // black gives 0.
        EXPECT_GT(px & 0xff, 200u) << std::hex << px;
        SDL_FreeSurface(c);
        SDL_FreeSurface(s);
        // Puts the fake back before `writer` goes out of scope, so the services do not keep a
        // pointer to a destroyed object.
        g().services.pictures = &pictures;
    }
}

}  // namespace
