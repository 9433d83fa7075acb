/*
 * Draws alerts and a notice strip with engine objects, and turns web, store and mail requests into
 * links. Alerts wait in a queue: showAlert adds one, present builds the front one, and choose
 * takes it down, reports the button and brings up the next. The notice has its own layer and text,
 * so it changes independently of the alerts. Store pages and mail forms both end in openURL, which
 * records the link before deciding whether launch gets it.
 */
#include "platform/sdl/SdlUI.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/Scenes.h"
#include "platform/standin/Panels.h"
#include "platform/Url.h"

namespace platform {

SdlUI::SdlUI(engine::Engine& e, std::string font) : engine_(e), font_(std::move(font)) {}

void SdlUI::showAlert(const std::string& title, const std::string& message,
                          const std::vector<std::string>& buttons, std::function<void(int)> onChoice) {
    // An empty button list becomes a single "OK", so present can divide the panel's width by the
    // button count and the player has a way out.
    queue_.push_back({title, message, buttons.empty() ? std::vector<std::string>{"OK"} : buttons, std::move(onChoice)});
    if (!shown_) present();
}

void SdlUI::present() {
    if (queue_.empty()) return;
    // Moved out of the queue first, because shown_ marks an alert as up: while it is set,
    // showAlert only queues.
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
    // 60 units hold the title, 20 each line and 50 the buttons. Two lines give 150; with H at 480
    // the panel's top is 165, the title sits at 190, the lines at 220 and 240, and the buttons at
    // 293.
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
    // Buttons share the width equally: two in a 280 panel get 140 each, centred 70 either side of
    // the middle and drawn 134 wide to leave a gap.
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
        // Other phases are consumed too, so a key's release doesn't pass on as unhandled while the
        // alert is up.
        if (k.phase != "down") return true;
        if (k.name == "back") choose(1);
        else engine_.keyFocus().key(k.name);
        return true;
    });
}

void SdlUI::showNotice(const std::string& text) {
    // Repeating the current text keeps the strip as it is; an empty text takes it down.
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
    // Two lines make a strip of 19 * 2 + 16 = 54 units, with their centres at 17.5 and 36.5.
    const double h = kLine * static_cast<double>(lines.size()) + 2 * kPad;
    auto strip = engine::newRect(noticeLayer_, W / 2, h / 2, W, h);
    strip->fill = {0.1, 0.1, 0.1};
    strip->name = "notice";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto t = engine_.newText(noticeLayer_, lines[i], W / 2, kPad + kLine * (static_cast<double>(i) + 0.5), font_, kSize);
        t->fill = {1, 1, 1};
    }
}

void SdlUI::choose(int button) {
    if (!shown_) return;
    // Taking the alert out of shown_ before the callback makes a second choose do nothing, and
    // lets the callback show a new alert at once.
    auto done = std::move(shown_);
    if (layer_) layer_->removeSelf();
    layer_.reset();
    engine_.removeListener(keyListener_);
    if (done->onChoice) done->onChoice(button);
    // The callback may already have brought up an alert through showAlert; presenting again would
    // replace it.
    if (!shown_) present();
}

bool SdlUI::openURL(const std::string& url) {
    openedURLs.push_back(url);
    // Headless is tested before offline, so a run with both set reports success.
    if (headless) return true;
    if (offline) return false;
    return launch(url);
}

bool SdlUI::launch(const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; }

void SdlUI::setClipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

void SdlUI::showStorePopup(const StoreTarget& target) {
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
                // An unclosed "<" is no tag: the rest is kept as written, entities included.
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
                    // Stops on the entity's last character, since the loop steps once more. Output
                    // is not scanned again, so "&amp;lt;" becomes "&lt;", not "<".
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

bool SdlUI::showMailForm(const std::string& to, const std::string& subject, const std::string& body) {
    // Tested before openURL, so a refused mail form leaves nothing in openedURLs.
    if (offline) return false;
    if (!headless && !canMail()) return false;
    return openURL("mailto:" + urlEncode(to, "@") + "?subject=" + urlEncode(subject) +
                   "&body=" + urlEncode(plainTextOf(body)));
}

}  // namespace platform
