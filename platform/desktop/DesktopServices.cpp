#include "platform/desktop/DesktopServices.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/Scenes.h"
#include "platform/desktop/Panels.h"
#include "platform/BoundedRead.h"
#include "platform/Url.h"

namespace platform {

// ---------------------------------------------------------------- system

std::string localeTag(const std::string& language, const std::string& country) {
    // A phone names the language alone, except where the region changes the written
    // language: Brazilian Portuguese is plain "pt" and every other Portuguese "pt-PT";
    // Chinese is named by its script, traditional in Taiwan, Hong Kong and Macau.
    if (language == "pt") return country.empty() || country == "BR" ? "pt" : "pt-PT";
    if (language == "zh") return country == "TW" || country == "HK" || country == "MO" ? "zh-Hant" : "zh-Hans";
    return language;
}

DesktopSystem::DesktopSystem() {
    utsname u{};
    if (uname(&u) == 0) version = u.release;
    if (SDL_Locale* l = SDL_GetPreferredLocales()) {
        if (l[0].language) localeCode = localeTag(l[0].language, l[0].country ? l[0].country : "");
        SDL_free(l);
    }
    if (localeCode.empty()) localeCode = "en";
}

LocalTime DesktopSystem::localTime() const {
    if (fixedTime) return fixed;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    lt.yearDay = tm.tm_yday + 1;
    return lt;
}

std::int64_t DesktopSystem::epochSeconds() const {
    if (fixedTime) return fixedEpoch;
    return static_cast<std::int64_t>(std::time(nullptr));
}

// ---------------------------------------------------------------- native UI

DesktopUI::DesktopUI(engine::Engine& e, std::string font) : engine_(e), font_(std::move(font)) {}

void DesktopUI::showAlert(const std::string& title, const std::string& message,
                          const std::vector<std::string>& buttons, std::function<void(int)> onChoice) {
    queue_.push_back({title, message, buttons.empty() ? std::vector<std::string>{"OK"} : buttons, std::move(onChoice)});
    if (!shown_) present();
}

void DesktopUI::present() {
    if (queue_.empty()) return;
    shown_ = std::make_unique<Pending>(std::move(queue_.front()));
    queue_.pop_front();
    const double W = engine_.contentW(), H = engine_.contentH();
    layer_ = engine::newGroup(engine_.topLayer());
    layer_->modal = true;
    auto dim = engine::newRect(layer_, W / 2, H / 2, W, H);
    dim->fill = {0, 0, 0};
    dim->alpha = 0.55;
    dim->onTap = [](const engine::TapEvent&) { return true; };
    const double pw = std::min(280.0, W - 30);
    auto lines = wrapText(engine_, font_, 15, shown_->message, pw - 30);
    double ph = 60 + 20.0 * static_cast<double>(lines.size()) + 50;
    double top = H / 2 - ph / 2;
    auto panel = engine::newRect(layer_, W / 2, H / 2, pw, ph);
    panel->fill = {0.96, 0.96, 0.96};
    panel->onTap = [](const engine::TapEvent&) { return true; };
    auto title = engine_.newText(layer_, shown_->title, W / 2, top + 25, font_, 18);
    title->fill = {0.1, 0.1, 0.1};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto t = engine_.newText(layer_, lines[i], W / 2, top + 55 + 20.0 * static_cast<double>(i), font_, 15);
        t->fill = {0.25, 0.25, 0.25};
    }
    const auto& b = shown_->buttons;
    double bw = pw / static_cast<double>(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        double cx = W / 2 - pw / 2 + bw * (static_cast<double>(i) + 0.5);
        auto hit = engine::newRect(layer_, cx, top + ph - 22, bw - 6, 36);
        hit->fill = {0.88, 0.88, 0.88};
        hit->name = "alertButton" + std::to_string(i + 1);
        hit->focusFirst = i + 1 == b.size();
        int index = static_cast<int>(i) + 1;
        hit->onTap = [this, index](const engine::TapEvent&) {
            choose(index);
            return true;
        };
        auto label = engine_.newText(layer_, b[i], cx, top + ph - 22, font_, 16);
        label->fill = {0.1, 0.35, 0.85};
    }
    // The alert takes the keyboard while it is up: Escape (back) picks the first button, as a
    // platform dialog would; Tab, the arrows, Enter and Space move and press its buttons as on
    // every screen, starting on the last one.
    keyListener_ = engine_.onKey([this](const engine::KeyEvent& k) {
        if (!shown_) return false;
        if (k.phase != "down") return true;
        if (k.name == "back") choose(1);
        else engine_.keyFocus().key(k.name);
        return true;
    });
}

void DesktopUI::showNotice(const std::string& text) {
    if (text == noticeText_) return;
    noticeText_ = text;
    if (noticeLayer_) noticeLayer_->removeSelf();
    noticeLayer_.reset();
    if (text.empty()) return;
    const double W = engine_.contentW();
    noticeLayer_ = engine::newGroup(engine_.topLayer());
    // White on near-black: far above 4.5:1, whatever the scene shows behind the strip.
    constexpr double kSize = 15, kLine = 19, kPad = 8;
    auto lines = wrapText(engine_, font_, kSize, text, W - 2 * kPad);
    const double h = kLine * static_cast<double>(lines.size()) + 2 * kPad;
    auto strip = engine::newRect(noticeLayer_, W / 2, h / 2, W, h);
    strip->fill = {0.1, 0.1, 0.1};
    strip->name = "notice";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto t = engine_.newText(noticeLayer_, lines[i], W / 2, kPad + kLine * (static_cast<double>(i) + 0.5), font_, kSize);
        t->fill = {1, 1, 1};
    }
}

void DesktopUI::choose(int button) {
    if (!shown_) return;
    auto done = std::move(shown_);
    if (layer_) layer_->removeSelf();
    layer_.reset();
    engine_.removeListener(keyListener_);
    if (done->onChoice) done->onChoice(button);
    if (!shown_) present();
}

bool DesktopUI::openURL(const std::string& url) {
    openedURLs.push_back(url);
    if (headless) return true;
    if (offline) return false;
#ifdef __EMSCRIPTEN__
    return SDL_OpenURL(url.c_str()) == 0;
#else
    return opener.open(url);
#endif
}

void DesktopUI::setClipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

void DesktopUI::showStorePopup(const StoreTarget& target) {
    // The desktop has no store sheet; the game's store page opens in the browser.
    if (!target.androidAppPackageName.empty())
        openURL("https://play.google.com/store/apps/details?id=" + target.androidAppPackageName);
    else if (!target.iOSAppId.empty())
        openURL("https://apps.apple.com/app/id" + target.iOSAppId);
}

std::string plainTextOf(const std::string& html) {
    std::string out;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<') {
            const auto end = html.find('>', i);
            if (end == std::string::npos) {
                out += html.substr(i);
                break;
            }
            std::string tag;
            for (char t : html.substr(i + 1, end - i - 1))
                if (t != '/' && t != ' ') tag += static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
            if (tag == "br") out += "\r\n";
            i = end;
        } else if (c == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}};
            bool known = false;
            for (auto [name, text] : entities)
                if (html.compare(i, std::strlen(name), name) == 0) {
                    out += text;
                    i += std::strlen(name) - 1;
                    known = true;
                    break;
                }
            if (!known) out += c;
        } else {
            out += c;
        }
    }
    return out;
}

bool DesktopUI::showMailForm(const std::string& to, const std::string& subject, const std::string& body) {
    if (offline) return false;
#ifdef __EMSCRIPTEN__
    if (!headless) return false;
#else
    // The desktop's mail form is its mail program, reached through a mail link: there must
    // be one.
    if (!headless && !opener.canOpen("mailto:")) return false;
#endif
    return openURL("mailto:" + urlEncode(to, "@") + "?subject=" + urlEncode(subject) +
                   "&body=" + urlEncode(plainTextOf(body)));
}

// ---------------------------------------------------------------- audio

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

SdlAudio::SdlAudio(bool headless, Opener opener) {
    if (headless || !opener) {
        openResult_ = 0;
        return;
    }
    // Opening a device takes about a tenth of a second: the window shows meanwhile.
    opener_ = std::move(opener);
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

// ---------------------------------------------------------------- analytics

void FileAnalytics::init(const std::string& apiKey) {
    // The key itself stays out of the log.
    append(nlohmann::json{{"init", true}, {"keyLength", apiKey.size()}}.dump());
}

void FileAnalytics::logEvent(const std::string& name) { append(nlohmann::json{{"event", name}}.dump()); }

void FileAnalytics::append(const std::string& body) {
    auto j = nlohmann::json::parse(body);
    j["time"] = static_cast<std::int64_t>(std::time(nullptr));
    j["t"] = clock_.now();
    writes_.append(Folder::Root, "analytics.log", j.dump() + "\n");
}

}  // namespace platform
