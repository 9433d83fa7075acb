#pragma once
// Sound through SDL_mixer, its device opened on a thread of its own.
#include <SDL_mixer.h>
#include <SDL_thread.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Services.h"

namespace platform {

// The sound file to load for path: path itself, or where it is missing, the same sound in the
// other format (X.mp3 for X.wav and back) when that one is there.
std::string soundFile(const std::string& path);

class SdlAudio : public Audio {
public:
    // Opens the sound device; false leaves the game silent. The default is SDL_mixer's.
    using Opener = std::function<bool()>;
    static bool openMixer();

    // Headless runs open no device at all. A window opens it on a thread of its own, so the
    // first frame never waits for it: until it is ready, loads and plays are kept and done
    // when it is (poll), so no sound asked for early is lost. One that waits to open (the
    // browser's) opens at the first poll after heldBack lets sound out.
    explicit SdlAudio(bool headless = false, Opener opener = openMixer, bool waitToOpen = soundOpensWhenLetOut());
    ~SdlAudio() override;
    SoundId load(const std::string& path) override;
    void play(SoundId id) override;
    // A build that ships each sound in one format (the browser's) loads the other where the
    // asked one is missing (soundFile).
    bool otherFormatStandsIn = false;
    // True while the browser holds sound back: a sound asked for then is dropped, so that none
    // plays late at the first touch.
    std::function<bool()> heldBack;
    void stopAll() override;
    void setMasterVolume(double v) override;
    double masterVolume() const override { return volume_; }
    SoundId loadEvent(const std::string& path) override { return load(path); }
    void playEvent(SoundId id) override { play(id); }
    void setAmbientSession() override {}
    void setPaused(bool paused) override;
    // Called every step: once the device is ready, does what waited for it. True the one
    // time the opening ends without a device.
    bool poll();
    bool open() const { return open_; }
    bool opening() const { return thread_ != nullptr || waitsToOpen_; }

private:
    void ready();
    Mix_Chunk* decode(std::size_t i);
    bool open_ = false;
    bool paused_ = false;
    double volume_ = 1;
    std::vector<Mix_Chunk*> chunks_;
    std::vector<std::string> paths_;          // by id, decoded once the device is ready
    std::vector<std::string> bytes_;          // by id, the file's content; empty when unusable
    std::vector<SoundId> waiting_;            // plays asked for before it was
    Opener opener_;
    bool waitsToOpen_ = false;                // opened by poll once heldBack lets sound out
    SDL_Thread* thread_ = nullptr;            // an SDL thread: SDL frees what it kept for it
    std::atomic<int> openResult_{-1};         // -1 still opening, 0 no device, 1 open
};

}  // namespace platform
