// Assets that are not what they should be: a pipe, a link to an endless device, a PNG whose
// chunk length lies, a file that is missing. Each ends at once with one line naming it; the
// game then goes on without an image or a sound, and stops (exit 1) without a font or a
// catalogue, before it has touched the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "RunGame.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;

// A copy of a real PNG whose second chunk claims two gigabytes.
void writeLyingPng(const fs::path& from, const fs::path& to) {
    std::string b = slurp(from);
    ASSERT_GT(b.size(), 41u);
    ASSERT_EQ(b.substr(37, 4), "bKGD");
    b[33] = '\x7f';
    b[34] = '\xff';
    b[35] = b[36] = '\0';
    std::ofstream(to, std::ios::binary) << b;
}

std::vector<std::string> linesOf(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct Case {
    const char* name;
    const char* file;   // in the assets
    std::function<void(const AssetCopy&, const fs::path&)> make;
    int exitCode;
    const char* says;   // what the line says of the file
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BadAsset : public ::testing::TestWithParam<Case> {};

TEST_P(BadAsset, EndsWithinMomentsWithOneLineNamingIt) {
    const Case& c = GetParam();
    TempDir t;
    AssetCopy assets(t.dir);
    const fs::path target = assets.replace(c.file);
    c.make(assets, target);
    const fs::path data = t.dir / "data";
    // A screenshot makes the headless run draw, so images are loaded.
    Game game(assets.exe(),
              {"--headless", "--run-for", "2000", "--screenshot", "1500:" + (t.dir / "shot.png").string(),
               "--data-dir", data.string()},
              t.dir);
    ASSERT_TRUE(game.started());
    // Not a timing test: a blocking open or an endless decoder never comes back at all.
    ASSERT_TRUE(game.wait(60s)) << "still running";
    EXPECT_EQ(game.exitCode(), c.exitCode) << game.err();
    const auto lines = linesOf(game.err());
    const auto named = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(target.string()) != std::string::npos;
    });
    EXPECT_EQ(named, 1) << game.err();
    EXPECT_NE(game.err().find(target.string() + " is " + c.says), std::string::npos) << game.err();
    if (c.exitCode == 1) {
        EXPECT_EQ(lines.size(), 1u) << game.err();
        EXPECT_FALSE(fs::exists(data)) << "the data folder is not touched";
    } else {
        EXPECT_TRUE(fs::exists(data / "documents" / "settings.json"));
        EXPECT_TRUE(fs::exists(t.dir / "shot.png"));
    }
}

const auto fifo = [](const AssetCopy&, const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
const auto zero = [](const AssetCopy&, const fs::path& p) { fs::create_symlink("/dev/zero", p); };
const auto nothing = [](const AssetCopy&, const fs::path&) {};

INSTANTIATE_TEST_SUITE_P(
    Files, BadAsset,
    ::testing::Values(
        Case{"fontFifo", "fonts/fluctuation_rg.ttf", fifo, 1, "not a plain file"},
        Case{"fontZero", "fonts/FutureMillennium.ttf", zero, 1, "not a plain file"},
        Case{"fontMissing", "fonts/cjk.ttc", nothing, 1, "missing"},
        Case{"fontNotAFont", "fonts/fluctuation_rg.ttf",
             [](const AssetCopy&, const fs::path& p) { std::ofstream(p) << "not a font"; }, 1, "not a font"},
        Case{"catalogueFifo", "data/translations_v2.json", fifo, 1, "not a plain file"},
        Case{"catalogueMissing", "data/translations_v2.json", nothing, 1, "missing"},
        Case{"translationsMissing", "data/translations.json", nothing, 1, "missing"},
        Case{"imageFifo", "images/splash/kestrane.png", fifo, 0, "not a plain file"},
        Case{"imageLyingChunk", "images/splash/kestrane.png",
             [](const AssetCopy& a, const fs::path& p) { writeLyingPng(a.real("images/splash/kestrane.png"), p); }, 0,
             "a damaged PNG image"},
        Case{"imageZero", "images/splash/bramblo.png", zero, 0, "not a plain file"},
        Case{"soundZero", "audio/sfx/startUpSound2.wav", zero, 0, "not a plain file"},
        Case{"soundFifo", "audio/sfx/buttonSfx.wav", fifo, 0, "not a plain file"},
        Case{"soundMissing", "audio/sfx/death.wav", nothing, 0, "missing"},
        Case{"soundNotASound", "audio/sfx/death.wav",
             [](const AssetCopy&, const fs::path& p) { std::ofstream(p) << "RIFF....WAVEjunk"; }, 0,
             "not a sound"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Every size of an image gone: one line, and the splash still shows.
TEST(MissingImage, SaysSoOnceAndTheGameGoesOn) {
    TempDir t;
    AssetCopy assets(t.dir);
    for (const char* v : {"", "@2x", "@3x", "@4x"}) assets.replace(std::string("images/splash/bramblo") + v + ".png");
    Game game(assets.exe(),
              {"--headless", "--run-for", "2000", "--screenshot", "1500:" + (t.dir / "shot.png").string(),
               "--data-dir", (t.dir / "data").string()},
              t.dir);
    ASSERT_TRUE(game.wait(60s));
    EXPECT_EQ(game.exitCode(), 0) << game.err();
    const auto lines = linesOf(game.err());
    ASSERT_EQ(lines.size(), 1u) << game.err();
    EXPECT_NE(lines[0].find("images/splash/bramblo"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("is missing"), std::string::npos) << lines[0];
}

}  // namespace
