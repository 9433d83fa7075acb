#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/BoundedRead.h"

namespace platform {

bool SdlAudio::openMixer() {
    // The sound libraries print a screenful when the machine has no sound device; the game
    // falls back to silence and its runner says so in one line.
    const int savedErr = dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedErr >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
    bool ok = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) ok = true;
        else SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (savedErr >= 0 && devNull >= 0) dup2(savedErr, STDERR_FILENO);
    if (devNull >= 0) close(devNull);
    if (savedErr >= 0) close(savedErr);
    return ok;
}

SdlAudio::SdlAudio(bool headless, Opener opener, bool waitToOpen) {
    if (headless || !opener) {
        openResult_ = 0;
        return;
    }
    // Opening a device takes about a tenth of a second: the window shows meanwhile.
    opener_ = std::move(opener);
    if (waitToOpen) {
        waitsToOpen_ = true;
        return;
    }
    thread_ = SDL_CreateThread(
        [](void* self) {
            auto* a = static_cast<SdlAudio*>(self);
            a->openResult_ = a->opener_() ? 1 : 0;
            return 0;
        },
        "quillop-audio", this);
    if (!thread_) openResult_ = opener_() ? 1 : 0;
    if (!thread_ && openResult_ == 1) ready();
}

SdlAudio::~SdlAudio() {
    if (thread_) SDL_WaitThread(thread_, nullptr);
    if (openResult_ != 1) return;
    if (open_) {
        Mix_HaltChannel(-1);
        for (auto* c : chunks_)
            if (c) Mix_FreeChunk(c);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::poll() {
    if (waitsToOpen_) {
        if (heldBack && heldBack()) return false;
        waitsToOpen_ = false;
        openResult_ = opener_() ? 1 : 0;
        if (openResult_ == 1) ready();
        return openResult_ == 0;
    }
    if (!thread_ || openResult_ < 0) return false;
    SDL_WaitThread(thread_, nullptr);
    thread_ = nullptr;
    if (openResult_ == 1) {
        ready();
        return false;
    }
    waiting_.clear();
    return true;
}

// The device is there: the sounds are loaded and the plays that waited are played.
void SdlAudio::ready() {
    open_ = true;
    Mix_AllocateChannels(16);
    for (std::size_t i = 0; i < paths_.size(); ++i) chunks_[i] = decode(i);
    Mix_MasterVolume(static_cast<int>(volume_ * MIX_MAX_VOLUME));
    for (SoundId id : waiting_) play(id);
    waiting_.clear();
    if (paused_) Mix_Pause(-1);
}

std::string soundFile(const std::string& path) {
    // The browser ships each sound in one format only: the same sound in the other one stands in.
    std::error_code ec;
    if (path.size() < 4 || std::filesystem::exists(path, ec)) return path;
    const std::string stem = path.substr(0, path.size() - 4), ext = path.substr(path.size() - 4);
    std::string other = ext == ".wav" ? stem + ".mp3" : ext == ".mp3" ? stem + ".wav" : path;
    return std::filesystem::exists(other, ec) ? other : path;
}

// The file is read (bounded) and checked at once, device or not, so a missing or damaged
// sound says so even in a silent run; the mixer decodes the bytes once the device is there.
SoundId SdlAudio::load(const std::string& path) {
    std::string why;
    auto bytes = readBounded(otherFormatStandsIn ? soundFile(path) : path, FileKind::Sound, &why);
    // Without a device only a WAV can be tried (SDL decodes it alone); the mixer tries the rest.
    if (bytes && bytes->compare(0, 4, "RIFF") == 0) {
        SDL_AudioSpec spec;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        if (rw && SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) {
            SDL_FreeWAV(buf);
        } else {
            bytes.reset();
            why = "not a sound it can decode";
        }
    }
    if (!bytes) std::fprintf(stderr, "quillop: sound %s is %s; it stays silent\n", path.c_str(), why.c_str());
    chunks_.push_back(nullptr);
    paths_.push_back(path);
    bytes_.push_back(bytes ? std::move(*bytes) : std::string());
    // Until the device is there (or without one) the game still gets ids, so its logic runs
    // the same.
    if (!open_) return static_cast<SoundId>(chunks_.size());
    chunks_.back() = decode(chunks_.size() - 1);
    return static_cast<SoundId>(chunks_.size());
}

Mix_Chunk* SdlAudio::decode(std::size_t i) {
    const std::string& b = bytes_[i];
    if (b.empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(b.data(), static_cast<int>(b.size()));
    Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!c) std::fprintf(stderr, "quillop: sound %s is not a sound it can decode; it stays silent\n", paths_[i].c_str());
    return c;
}

void SdlAudio::play(SoundId id) {
    if (id <= 0 || static_cast<std::size_t>(id) > chunks_.size()) return;
    if (heldBack && heldBack()) return;
    if (!open_) {
        // Kept for the device that is on its way; a few are enough for the first moments.
        if (thread_ && waiting_.size() < 32) waiting_.push_back(id);
        return;
    }
    if (Mix_Chunk* c = chunks_[static_cast<std::size_t>(id) - 1]) Mix_PlayChannel(-1, c, 0);
}

void SdlAudio::stopAll() {
    waiting_.clear();
    if (open_) Mix_HaltChannel(-1);
}

void SdlAudio::setPaused(bool paused) {
    paused_ = paused;
    if (!open_) return;
    if (paused) Mix_Pause(-1);
    else Mix_Resume(-1);
}

void SdlAudio::setMasterVolume(double v) {
    volume_ = std::clamp(v, 0.0, 1.0);
    if (open_) Mix_MasterVolume(static_cast<int>(volume_ * MIX_MAX_VOLUME));
}

}  // namespace platform
