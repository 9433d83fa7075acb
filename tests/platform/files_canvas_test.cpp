#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "game/helpers/device.h"
#include "platform/sdl/AssetDir.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlCanvas.h"
#include "support/Fakes.h"

using platform::Folder;

TEST(AtomicReplace, FailedWriteLeavesOldFileWhole) {
    testsupport::TempFiles files;
    ASSERT_TRUE(files.writeAtomic(Folder::Documents, "settings.json", "{\"bestScore\": 40}"));
    // A disk that fills up halfway through the new file.
    files.failWrites = [](const std::string&) { return true; };
    EXPECT_FALSE(files.writeAtomic(Folder::Documents, "settings.json", "{\"bestScore\": 41, \"more\": 1}"));
    EXPECT_EQ(files.read(Folder::Documents, "settings.json").value_or(""), "{\"bestScore\": 40}");
    // Nothing half-written is left beside it.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(files.root()) / "documents")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    files.failWrites = nullptr;
    EXPECT_TRUE(files.writeAtomic(Folder::Documents, "settings.json", "{}"));
    EXPECT_EQ(files.read(Folder::Documents, "settings.json").value_or(""), "{}");
}

TEST(Files, FoldersAreSeparateAndMissingFilesReadAsNothing) {
    testsupport::TempFiles files;
    EXPECT_FALSE(files.read(Folder::Caches, "config.json").has_value());
    ASSERT_TRUE(files.writeAtomic(Folder::Caches, "config.json", "c"));
    ASSERT_TRUE(files.writeAtomic(Folder::Temporary, "config.json", "t"));
    EXPECT_EQ(*files.read(Folder::Caches, "config.json"), "c");
    EXPECT_EQ(*files.read(Folder::Temporary, "config.json"), "t");
    EXPECT_FALSE(files.exists(Folder::Documents, "config.json"));
    EXPECT_TRUE(files.rename(Folder::Caches, "config.json", "configBackup.json"));
    EXPECT_EQ(*files.read(Folder::Caches, "configBackup.json"), "c");
}

TEST(ImageVariant, ChosenByPixelsPerUnit) {
    struct Case {
        double scale;
        int variant;
    } cases[] = {{1.0, 1}, {1.29, 1}, {1.3, 2}, {2.33, 2}, {2.34, 3}, {2.99, 3}, {3.0, 4}, {4.8, 4}};
    for (auto c : cases) EXPECT_EQ(platform::imageVariantFor(c.scale), c.variant) << c.scale;
}

TEST(Cjk, DetectsChineseJapaneseKorean) {
    EXPECT_TRUE(platform::hasCJK("简体中文"));
    EXPECT_TRUE(platform::hasCJK("日本語"));
    EXPECT_TRUE(platform::hasCJK("한국어"));
    EXPECT_TRUE(platform::hasCJK("Quillopを評価"));
    EXPECT_FALSE(platform::hasCJK("Русский Türkçe Français"));
}

namespace {
struct Rgb {
    int r, g, b;
};
Rgb pixel(SDL_Surface* s, int x, int y) {
    Uint32 v = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return {r, g, b};
}
}  // namespace

// A small scene on a 4:3 device: the content area fills the surface exactly, and a window
// of another shape letterboxes it.
TEST(SoftwareCanvas, ContentAreaFillsAndLetterboxes) {
    SDL_Init(0);
    const int pw = 768, ph = 1024;
    auto area = game::contentAreaFor(pw, ph);
    ASSERT_EQ(area.width, 360);
    ASSERT_EQ(area.height, 480);
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 1200, 1024, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    ASSERT_NE(r, nullptr);
    {
        platform::SdlCanvas canvas(r, area.width, area.height, platform::findAssetDir());
        canvas.setOutputSize(pw, ph);
        engine::Engine e(area.width, area.height);
        e.setTextMetrics(&canvas.metrics());
        e.background = {0, 0, 1};
        auto red = engine::newRect(e.root(), 30, 30, 60, 60);   // top-left corner
        red->fill = {1, 0, 0};
        auto green = engine::newRect(e.root(), 360 - 20, 480 - 20, 40, 40);   // bottom-right corner
        green->fill = {0, 1, 0};
        auto label = e.newText(e.root(), "Quillop", 180, 240, "fluctuation_rg", 30);
        label->fill = {1, 1, 1};
        EXPECT_GT(label->width, 60);
        e.render(canvas);
        double s = 768.0 / 360;
        auto red1 = pixel(surf, static_cast<int>(5 * s), static_cast<int>(5 * s));
        EXPECT_EQ(red1.r, 255);
        EXPECT_EQ(red1.b, 0);
        auto green1 = pixel(surf, pw - 3, ph - 3);
        EXPECT_EQ(green1.g, 255);
        auto bg = pixel(surf, pw / 2, static_cast<int>(400 * s));
        EXPECT_EQ(bg.b, 255);
        EXPECT_EQ(bg.r, 0);

        // Wider output: 1200 x 1024 puts bars left and right, the content centred.
        canvas.setOutputSize(1200, 1024);
        e.render(canvas);
        SDL_Rect cr = canvas.contentRect();
        EXPECT_EQ(cr.w, 768);
        EXPECT_EQ(cr.h, 1024);
        EXPECT_EQ(cr.x, (1200 - 768) / 2);
        auto bar = pixel(surf, 10, 500);
        EXPECT_EQ(bar.r + bar.g + bar.b, 0);
        auto red2 = pixel(surf, cr.x + 10, 10);
        EXPECT_EQ(red2.r, 255);
        auto green2 = pixel(surf, cr.x + cr.w - 3, 1021);
        EXPECT_EQ(green2.g, 255);
        auto right = pixel(surf, 1195, 500);
        EXPECT_EQ(right.r + right.g + right.b, 0);

        // A steady frame renders no new text.
        auto before = canvas.textRenders();
        e.render(canvas);
        e.render(canvas);
        EXPECT_EQ(canvas.textRenders(), before);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
}

// A window that grows (a resize, full screen) to a scale calling for another variant draws
// that variant, not the one read at the start stretched: the Play button at a scale of 3.8
// is playBu@4x.png, and back at 1.27 the plain file again.
TEST(SoftwareCanvas, AChangeOfScaleLoadsTheVariantItCallsFor) {
    SDL_Init(0);
    const double W = 320, H = 569;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 1216, 2163, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    ASSERT_NE(r, nullptr);
    {
        platform::SdlCanvas canvas(r, W, H, platform::findAssetDir());
        engine::Engine e(W, H);
        e.setTextMetrics(&canvas.metrics());
        auto play = engine::newImage(e.root(), "images/playBu.png", 155, 85);
        play->x = W / 2;
        play->y = H / 1.75;
        struct Step {
            int pw, ph;
            const char* file;
        } steps[] = {{405, 720, "playBu.png"}, {1216, 2162, "playBu@4x.png"}, {405, 720, "playBu.png"},
                     {600, 1067, "playBu@2x.png"}};
        for (const Step& st : steps) {
            SCOPED_TRACE(std::to_string(st.pw) + "x" + std::to_string(st.ph));
            canvas.setOutputSize(st.pw, st.ph);
            platform::DrawTrace trace;
            canvas.setTrace(&trace);
            e.render(canvas, true);
            canvas.setTrace(nullptr);
            std::vector<std::string> files;
            for (const auto& t : trace.textures) files.push_back(std::filesystem::path(t.file).filename().string());
            EXPECT_EQ(files, std::vector<std::string>{st.file});
        }
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
}

// Without a readable game font the texts still show, in the CJK font, and the loss is named
// once on standard error.
TEST(SoftwareCanvas, UnreadableGameFontFallsBackToTheCjkFont) {
    namespace fs = std::filesystem;
    SDL_Init(0);
    testsupport::TempFiles scratch;
    const fs::path real = fs::path(platform::findAssetDir()) / "fonts";
    for (const char* damage : {"missing", "damaged"}) {
        SCOPED_TRACE(damage);
        const fs::path assets = fs::path(scratch.root()) / damage;
        fs::create_directories(assets / "fonts");
        fs::create_symlink(real / "cjk.ttc", assets / "fonts" / "cjk.ttc");
        if (std::string(damage) == "damaged") std::ofstream(assets / "fonts" / "fluctuation_rg.ttf") << "not a font";
        SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 405, 720, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
        ASSERT_NE(r, nullptr);
        {
            platform::SdlCanvas canvas(r, 405, 720, assets.string());
            testing::internal::CaptureStderr();
            double w = 0, h = 0;
            canvas.metrics().measure("fluctuation_rg", 30, "Quillop", w, h);
            EXPECT_GT(w, 60);
            canvas.metrics().measure("fluctuation_rg", 20, "Best", w, h);
            EXPECT_GT(w, 20);
            canvas.metrics().measure("FutureMillennium", 20, "Close", w, h);   // missing too: through the game font
            EXPECT_GT(w, 20);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;   // once per font file
            EXPECT_NE(err.find("fluctuation_rg.ttf"), std::string::npos) << err;
        }
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(surf);
    }
}

// A font file that is not there yet (the browser's CJK font, fetched on demand) is asked for
// once, before any other font stands in: a text in Japanese then measures in that font, and a
// fetch that fails is not asked for again.
TEST(SoftwareCanvas, AMissingFontIsFetchedOnceOnDemand) {
    namespace fs = std::filesystem;
    SDL_Init(0);
    testsupport::TempFiles scratch;
    const fs::path real = fs::path(platform::findAssetDir()) / "fonts";
    for (bool fetches : {true, false}) {
        SCOPED_TRACE(fetches ? "fetched" : "fetch fails");
        const fs::path assets = fs::path(scratch.root()) / (fetches ? "fetched" : "failed");
        fs::create_directories(assets / "fonts");
        fs::create_symlink(real / "fluctuation_rg.ttf", assets / "fonts" / "fluctuation_rg.ttf");
        SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 405, 720, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
        ASSERT_NE(r, nullptr);
        {
            platform::SdlCanvas canvas(r, 405, 720, assets.string());
            std::vector<std::string> asked;
            canvas.fetchFont = [&](const std::string& path) {
                asked.push_back(path);
                if (!fetches) return false;
                fs::create_symlink(real / "cjk.ttc", path);
                return true;
            };
            double w = 0, h = 0;
            canvas.metrics().measure("fluctuation_rg", 20, "Best", w, h);
            EXPECT_TRUE(asked.empty());   // a font that is there is never asked for
            testing::internal::CaptureStderr();
            canvas.metrics().measure("fluctuation_rg", 20, "ベスト", w, h);
            canvas.metrics().measure("fluctuation_rg", 30, "最高分", w, h);
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], (assets / "fonts" / "cjk.ttc").string());
            if (fetches) {
                EXPECT_GT(w, 60);
            }
        }
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(surf);
    }
}

// The browser fetches the CJK font without waiting for it: till it is in, the font of the
// language names stands in (the picker's 日本語 is drawn whole), and once it has arrived every
// text is drawn again in it (a text the names font lacks gets its glyphs).
TEST(SoftwareCanvas, TheNamesFontStandsInTillTheCjkFontArrives) {
    namespace fs = std::filesystem;
    SDL_Init(0);
    testsupport::TempFiles scratch;
    const fs::path real = fs::path(platform::findAssetDir()) / "fonts";
    const fs::path assets = fs::path(scratch.root()) / "later";
    fs::create_directories(assets / "fonts");
    fs::create_symlink(real / "fluctuation_rg.ttf", assets / "fonts" / "fluctuation_rg.ttf");
    // The names font here: the whole CJK font under the names font's file name.
    fs::create_symlink(real / "cjk.ttc", assets / "fonts" / "cjk-names.ttf");
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 405, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    ASSERT_NE(r, nullptr);
    {
        platform::SdlCanvas canvas(r, 405, 720, assets.string());
        int asked = 0;
        canvas.fetchFont = [&](const std::string&) {
            ++asked;
            return false;   // on its way
        };
        double w = 0, h = 0;
        canvas.metrics().measure("fluctuation_rg", 20, "日本語", w, h);
        EXPECT_EQ(asked, 1);
        EXPECT_GT(w, 40) << "the names font draws the name meanwhile";
        // It arrives: the canvas forgets its stand-in and asks again only for what is missing.
        fs::remove(assets / "fonts" / "cjk-names.ttf");
        fs::create_symlink(real / "cjk.ttc", assets / "fonts" / "cjk.ttc");
        canvas.fontsArrived();
        EXPECT_TRUE(canvas.needsRedraw()) << "every text is drawn again";
        canvas.metrics().measure("fluctuation_rg", 20, "最高分", w, h);
        EXPECT_GT(w, 40);
        EXPECT_EQ(asked, 1) << "a font that is there now is not asked for";
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
}

// Where the CJK font comes on demand, the start-up check lets it be missing, never damaged.
TEST(FontCheck, ACjkFontOnDemandMayBeMissingButNotDamaged) {
    namespace fs = std::filesystem;
    testsupport::TempFiles scratch;
    const fs::path real = fs::path(platform::findAssetDir()) / "fonts";
    const struct {
        const char* cjk;   // "missing", "damaged", "a folder", "whole", or "cut" (a collection's header, then nothing)
        bool onDemand, passes;
    } cases[] = {
        {"missing", false, false}, {"missing", true, true},  {"damaged", true, false}, {"damaged", false, false},
        {"a folder", true, false}, {"whole", false, true},   {"cut", false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cjk) + (c.onDemand ? " on demand" : ""));
        const fs::path assets = fs::path(scratch.root()) / std::to_string(n++);
        fs::create_directories(assets / "fonts");
        for (const char* f : {"fluctuation_rg.ttf", "FutureMillennium.ttf"}) fs::create_symlink(real / f, assets / "fonts" / f);
        if (std::string(c.cjk) == "whole") fs::create_symlink(real / "cjk.ttc", assets / "fonts" / "cjk.ttc");
        if (std::string(c.cjk) == "damaged") std::ofstream(assets / "fonts" / "cjk.ttc") << "not a font";
        if (std::string(c.cjk) == "a folder") fs::create_directories(assets / "fonts" / "cjk.ttc");
        if (std::string(c.cjk) == "cut")
            std::ofstream(assets / "fonts" / "cjk.ttc", std::ios::binary)
                << testsupport::readFile((real / "cjk.ttc").string()).substr(0, 16);
        std::string error;
        EXPECT_EQ(platform::checkFonts(assets.string(), error, c.onDemand), c.passes) << error;
        if (!c.passes) {
            EXPECT_NE(error.find("cjk.ttc"), std::string::npos) << error;
        }
    }
}

// The start reads only the CJK font's header; a font damaged past it is found when a text
// first needs it, said once, and the other texts are drawn as ever.
TEST(FontCheck, ACjkFontDamagedPastItsHeaderIsSaidOnceWhenATextNeedsIt) {
    namespace fs = std::filesystem;
    testsupport::TempFiles scratch;
    const fs::path real = fs::path(platform::findAssetDir());
    const fs::path assets = fs::path(scratch.root()) / "assets";
    fs::create_directories(assets / "fonts");
    for (const char* f : {"fluctuation_rg.ttf", "FutureMillennium.ttf"})
        fs::create_symlink(real / "fonts" / f, assets / "fonts" / f);
    std::ofstream(assets / "fonts" / "cjk.ttc", std::ios::binary)
        << testsupport::readFile((real / "fonts" / "cjk.ttc").string()).substr(0, 16);
    std::string error;
    ASSERT_TRUE(platform::checkFonts(assets.string(), error)) << error;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    {
        platform::SdlCanvas canvas(r, 100, 100, assets.string());
        double w = 0, h = 0;
        testing::internal::CaptureStderr();
        canvas.metrics().measure("fluctuation_rg", 20, "ベスト", w, h);
        canvas.metrics().measure("fluctuation_rg", 30, "最高分", w, h);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("cjk.ttc"), std::string::npos) << said;
        canvas.metrics().measure("fluctuation_rg", 20, "Best", w, h);
        EXPECT_GT(w, 10);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
}

// The browser ships each sound in one format: a missing WAV is played from its MP3 and back,
// and a sound that is there, or has no twin, is loaded as named.
TEST(SoundFile, AMissingFormatTakesItsTwin) {
    namespace fs = std::filesystem;
    testsupport::TempFiles scratch;
    const fs::path dir = fs::path(scratch.root());
    for (const char* f : {"both.wav", "both.mp3", "onlymp3.mp3", "onlywav.wav"}) std::ofstream(dir / f) << "x";
    const struct {
        const char* asked;
        const char* loaded;
    } cases[] = {
        {"both.wav", "both.wav"},     {"both.mp3", "both.mp3"},       {"onlymp3.wav", "onlymp3.mp3"},
        {"onlywav.mp3", "onlywav.wav"}, {"none.wav", "none.wav"},     {"onlymp3.ogg", "onlymp3.ogg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::soundFile((dir / c.asked).string()), (dir / c.loaded).string()) << c.asked;
    }
}

// A picture the game wrote, drawn by its full path, is drawn anew once it has been rewritten.
TEST(SoftwareCanvas, ARewrittenPictureOutsideTheAssetsIsReloaded) {
    SDL_Init(0);
    testsupport::TempFiles files;
    const std::string path = files.path(Folder::Documents, "shareImage.png");
    auto writePicture = [&](Uint8 r, Uint8 g, Uint8 b) {
        SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(p, nullptr, SDL_MapRGB(p->format, r, g, b));
        ASSERT_EQ(IMG_SavePNG(p, (path + ".new").c_str()), 0);
        std::filesystem::rename(path + ".new", path);
        SDL_FreeSurface(p);
    };
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    {
        platform::SdlCanvas canvas(r, 100, 100, platform::findAssetDir());
        engine::Engine e(100, 100);
        auto img = engine::newImage(e.root(), path, 100, 100);
        img->x = img->y = 50;
        writePicture(255, 0, 0);
        e.render(canvas);
        EXPECT_EQ(pixel(surf, 50, 50).r, 255);
        writePicture(0, 0, 255);
        // A file time a little later than the first, as a later share would have.
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
        e.render(canvas);
        EXPECT_EQ(pixel(surf, 50, 50).r, 0);
        EXPECT_EQ(pixel(surf, 50, 50).b, 255);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
}

// The PNG check that keeps a lying file from the decoder: every chunk within the bytes, a
// header first, an end last, a sensible size.
TEST(PngCheck, OnlyAWholePngOfASensibleSizePasses) {
    const std::string good = testsupport::readFile(platform::findAssetDir() + "/images/splash/kestrane.png");
    ASSERT_GT(good.size(), 41u);
    ASSERT_EQ(good.substr(37, 4), "bKGD");
    auto withWord = [&](std::size_t at, std::uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    const struct {
        const char* name;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"as built", good, true},
        {"a chunk claims 2 GB", withWord(33, 0x7fff0000), false},
        {"a chunk claims one byte too many", withWord(33, 7), false},
        {"cut before its end", good.substr(0, good.size() - 12), false},
        {"cut in a chunk", good.substr(0, 60), false},
        {"no signature", "GIF89a" + good.substr(6), false},
        {"nothing", "", false},
        {"a picture 100000 wide", withWord(16, 100000), false},
        {"a picture 0 high", withWord(20, 0), false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(platform::pngIsWhole(c.bytes, &why), c.whole) << c.name << ": " << why;
    }
}

// The share icon is three linked dots in the middle of a 45 x 45 picture (x 10.5 to 34.5,
// y 7.5 to 37.5); the canvas knows that part, whatever the variant it loaded.
TEST(SoftwareCanvas, KnowsTheDrawnPartOfAnImage) {
    SDL_Init(0);
    for (int pw : {100, 400}) {
        SCOPED_TRACE(pw);
        SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, pw, pw, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
        {
            platform::SdlCanvas canvas(r, 100, 100, platform::findAssetDir());
            canvas.setOutputSize(pw, pw);
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            ASSERT_TRUE(canvas.metrics().drawnPart("images/shareBuBare.png", x0, y0, x1, y1));
            const double tol = 1.5 / 45;
            EXPECT_NEAR(x0, 10.5 / 45, tol);
            EXPECT_NEAR(x1, 34.5 / 45, tol);
            EXPECT_NEAR(y0, 7.5 / 45, tol);
            EXPECT_NEAR(y1, 37.5 / 45, tol);
            EXPECT_FALSE(canvas.metrics().drawnPart("images/noSuchImage.png", x0, y0, x1, y1));
        }
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(surf);
    }
}
