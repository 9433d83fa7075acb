/*
 * Checks that reading a file is bounded both in time and in size. The first two tests build their
 * files in a temporary folder of their own and read them with an explicit cap of 1000 bytes, from
 * just over it to exactly at it. The last walks the real assets instead and picks a kind by file
 * extension, so an asset that outgrows its kind's cap fails here by name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/BoundedRead.h"
#include "platform/sdl/AssetDir.h"

namespace fs = std::filesystem;
using platform::FileKind;

namespace {
struct TempDir {
    fs::path dir;
    TempDir() {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the X's.
        char tmpl[] = "/tmp/quillop-bounded-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        // With an error code given, a failed removal is ignored rather than thrown out of the
        // destructor. Links are removed themselves, not what they point to.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
void writeFile(const fs::path& p, std::size_t bytes) {
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}
}  // namespace

// Whatever stands in a file's place, the reader answers at once with a reason and reads at
// most the cap.
TEST(BoundedRead, AnythingButASmallRegularFileAnswersAtOnceWithItsReason) {
    TempDir t;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* why;
    } cases[] = {
        {"nothing", [](const fs::path&) {}, "missing"},
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "not a plain file"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a plain file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder"},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink("/nonexistent/quillop", p); }, "missing"},
        {"one byte over the cap", [](const fs::path& p) { writeFile(p, 1001); }, "too large"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // A fresh name for each case, f0 to f5, so none finds what the one before it made.
        fs::path p = t.dir / ("f" + std::to_string(i++));
        c.make(p);
        std::string why;
        auto start = std::chrono::steady_clock::now();
        auto got = platform::readRegularFile(p.string(), 1000, &why);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(got.has_value()) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        // Not a timing test: a blocking open would never come back at all.
        EXPECT_LT(took, std::chrono::seconds(5)) << c.what;
    }
}

TEST(BoundedRead, AFileOfExactlyTheCapIsReadWhole) {
    TempDir t;
    writeFile(t.dir / "f", 1000);
    auto got = platform::readRegularFile((t.dir / "f").string(), 1000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), 1000u);
    // A link to a regular file is followed.
    fs::create_symlink(t.dir / "f", t.dir / "l");
    // A failed read becomes an empty string, whose size of 0 fails the comparison.
    EXPECT_EQ(platform::readRegularFile((t.dir / "l").string(), 1000).value_or("").size(), 1000u);
}

TEST(BoundedRead, EveryShippedAssetFitsItsKindsCap) {
    const std::string assets = platform::findAssetDir();
    ASSERT_FALSE(assets.empty());
    int seen = 0;
    for (const auto& e : fs::recursive_directory_iterator(assets)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        FileKind kind;
        if (ext == ".ttf" || ext == ".ttc") kind = FileKind::Font;
        else if (ext == ".png") kind = FileKind::Image;
        else if (ext == ".wav" || ext == ".mp3") kind = FileKind::Sound;
        else if (ext == ".json") kind = FileKind::Catalogue;
        else continue;
        std::string why;
        EXPECT_TRUE(platform::readBounded(e.path().string(), kind, &why).has_value()) << e.path() << ": " << why;
        ++seen;
    }
    // Keeps the test from passing on a folder where the loop found next to nothing to read.
    EXPECT_GT(seen, 10);
}
