#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/sdl/AssetDir.h"
#include "platform/sdl/SdlAudio.h"

namespace {

// Every test here opens SDL's dummy sound driver, which needs no sound card.
// SDL's clock starts with its first subsystem, and the mixer marks a paused channel with the
// tick it was paused at: a pause in the clock's first millisecond (a dummy device opens that
// fast) reads as not paused. A game has had its window open for a while by then; so have these.
struct DummyDriver {
    DummyDriver() {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        SDL_InitSubSystem(SDL_INIT_TIMER);
        SDL_Delay(5);
    }
} dummyDriver;

std::string sound(const char* stem) { return platform::findAssetDir() + "/audio/sfx/" + stem + ".wav"; }

// Polls until the opening has ended, or it stops when `poll` says the device failed; false
// when it is still opening after 30 s (a loaded machine takes its time, never that long).
bool pollUntilOpened(platform::SdlAudio& a, bool stopOnFailure = false) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (a.opening() && std::chrono::steady_clock::now() < end) {
        if (a.poll() && stopOnFailure) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !a.opening();
}
constexpr const char* kStillOpening = "awaited the sound device's opening for 30 s; it is still opening";

}  // namespace

TEST(SdlAudio, HeadlessOpensNoDeviceAndStillHandsOutIds) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    platform::SdlAudio audio(true);
    EXPECT_FALSE(audio.opening());
    const platform::SoundId id = audio.load(sound("death"));
    EXPECT_GT(id, 0);
    audio.play(id);
    audio.setMasterVolume(0);
    EXPECT_EQ(audio.masterVolume(), 0);
    EXPECT_FALSE(audio.poll());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "a headless run touches no sound device";
}

// The window shows before the device is ready: what the game loads and plays meanwhile waits
// for it, and plays once it is there.
TEST(SdlAudio, SoundsAskedForBeforeTheDeviceIsReadyPlayWhenItIs) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    platform::SdlAudio audio(false, [released] {
        released.wait();
        return platform::SdlAudio::openMixer();
    });
    const platform::SoundId start = audio.load(sound("startUpSound2"));
    const platform::SoundId button = audio.load(sound("buttonSfx1"));
    EXPECT_GT(start, 0);
    EXPECT_NE(start, button);
    audio.play(start);
    audio.play(button);
    audio.poll();
    EXPECT_TRUE(audio.opening()) << "the device is still on its way";
    EXPECT_FALSE(audio.open());

    release.set_value();
    ASSERT_TRUE(pollUntilOpened(audio)) << kStillOpening;
    ASSERT_TRUE(audio.open()) << "the tests run with SDL's dummy sound driver";
    EXPECT_EQ(Mix_Playing(-1), 2) << "both early sounds play once the device is there";
    Mix_HaltChannel(-1);
    // Later sounds play at once.
    audio.play(button);
    EXPECT_EQ(Mix_Playing(-1), 1);
}

TEST(SdlAudio, VolumeAndPauseSetWhileOpeningHoldOnceOpen) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    platform::SdlAudio audio(false, [released] {
        released.wait();
        return platform::SdlAudio::openMixer();
    });
    const platform::SoundId id = audio.load(sound("death"));
    audio.setMasterVolume(0);
    audio.setPaused(true);
    audio.play(id);
    release.set_value();
    ASSERT_TRUE(pollUntilOpened(audio)) << kStillOpening;
    ASSERT_TRUE(audio.open());
    EXPECT_EQ(Mix_MasterVolume(-1), 0);
    EXPECT_EQ(Mix_Paused(-1), 1) << "the early sound waits for the app to come back";
    audio.setPaused(false);
    EXPECT_EQ(Mix_Paused(-1), 0);
}

// A device that cannot be opened is said once, and what waited is dropped.
TEST(SdlAudio, ANoDeviceIsReportedOnce) {
    platform::SdlAudio audio(false, [] { return false; });
    audio.play(audio.load(sound("death")));
    EXPECT_TRUE(pollUntilOpened(audio, true)) << kStillOpening;
    EXPECT_FALSE(audio.poll());
    EXPECT_FALSE(audio.open());
}

// The browser ships each sound as MP3 only: the game's WAV names then play from the MP3; a
// build with both formats still says a missing WAV is missing.
TEST(SdlAudio, OneFormatBuildPlaysTheTwinOfAMissingSound) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("quillop-audio-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(platform::findAssetDir() + "/audio/sfx/death.mp3", dir / "death.mp3", fs::copy_options::overwrite_existing);
    for (bool oneFormat : {true, false}) {
        SCOPED_TRACE(oneFormat ? "one format" : "both formats");
        platform::SdlAudio audio(false);
        audio.otherFormatStandsIn = oneFormat;
        ASSERT_TRUE(pollUntilOpened(audio)) << kStillOpening;
        ASSERT_TRUE(audio.open()) << "the tests run with SDL's dummy sound driver";
        testing::internal::CaptureStderr();
        audio.play(audio.load((dir / "death.wav").string()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Mix_Playing(-1), oneFormat ? 1 : 0);
        EXPECT_EQ(err.find("death.wav") != std::string::npos, !oneFormat) << err;
        Mix_HaltChannel(-1);
    }
    fs::remove_all(dir);
}

// The browser holds sound back until the player's first touch: what is asked for meanwhile
// (the start jingle) is dropped, not played late at that touch; once sound runs, sounds play.
TEST(SdlAudio, SoundsAskedForWhileSoundIsHeldBackAreDropped) {
    platform::SdlAudio audio(false);
    ASSERT_TRUE(pollUntilOpened(audio));
    ASSERT_TRUE(audio.open()) << "the tests run with SDL's dummy sound driver";
    bool held = true;
    audio.heldBack = [&held] { return held; };
    const platform::SoundId start = audio.load(sound("startUpSound2"));
    Mix_HaltChannel(-1);
    audio.play(start);
    audio.play(start);
    EXPECT_EQ(Mix_Playing(-1), 0) << "nothing plays or waits while sound is held back";
    held = false;
    audio.poll();
    EXPECT_EQ(Mix_Playing(-1), 0) << "the dropped sounds stay dropped when sound starts";
    audio.play(start);
    EXPECT_EQ(Mix_Playing(-1), 1);
    Mix_HaltChannel(-1);
}

// The browser makes its sound context at the player's first touch: a device that waits to open
// is opened at the first poll once sound is let out, never before; a sound loaded meanwhile
// then plays, one asked for meanwhile stays dropped.
TEST(SdlAudio, DeviceThatWaitsToOpenOpensOnceSoundIsLetOut) {
    int opened = 0;
    platform::SdlAudio audio(false, [&opened] { ++opened; return platform::SdlAudio::openMixer(); }, true);
    bool held = true;
    audio.heldBack = [&held] { return held; };
    const platform::SoundId start = audio.load(sound("startUpSound2"));
    audio.play(start);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(audio.poll());
    EXPECT_EQ(opened, 0) << "no device is opened while sound is held back";
    EXPECT_TRUE(audio.opening());
    held = false;
    EXPECT_FALSE(audio.poll());
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(audio.opening());
    ASSERT_TRUE(audio.open()) << "the tests run with SDL's dummy sound driver";
    EXPECT_EQ(Mix_Playing(-1), 0) << "the sound asked for while held back stays dropped";
    audio.play(start);
    EXPECT_EQ(Mix_Playing(-1), 1) << "a sound loaded before the device opened plays";
    Mix_HaltChannel(-1);
}

// Where no device opens, the poll that tried says so once; the game plays silent.
TEST(SdlAudio, DeviceThatWaitsToOpenAndFindsNoneSaysSoOnce) {
    platform::SdlAudio audio(false, [] { return false; }, true);
    audio.heldBack = [] { return false; };
    EXPECT_TRUE(audio.poll());
    EXPECT_FALSE(audio.poll());
    EXPECT_FALSE(audio.open());
    EXPECT_FALSE(audio.opening());
}
