#pragma once
// The native interface of an SDL build: alerts and notices drawn by the engine above every
// scene (so they work headless and in tests), SDL's clipboard; each side opens links its way.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/Services.h"

namespace platform {

// A mail link's body is plain text: the lines of an HTML body, with line breaks for its
// <br> tags and no other tag.
std::string plainTextOf(const std::string& html);

class SdlUI : public NativeUI {
public:
    SdlUI(engine::Engine& e, std::string font);
    void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   std::function<void(int)> onChoice) override;
    bool alertShown() const override { return shown_ != nullptr; }
    bool openURL(const std::string& url) override;
    void setClipboard(const std::string& text) override;
    void showStorePopup(const StoreTarget& target) override;
    bool showMailForm(const std::string& to, const std::string& subject, const std::string& body) override;
    void setStatusBarHidden(bool) override {}
    void setSystemBarMode(const std::string&) override {}
    void requestExit() override { exitRequested = true; }
    // A dark strip along the top, above every scene, that takes no taps.
    void showNotice(const std::string& text) override;
    const std::string& notice() const { return noticeText_; }

    void choose(int button);   // as if the player pressed that button (1-based)
    bool exitRequested = false;
    bool headless = false;     // no URL is opened; the request is only remembered
    bool offline = false;      // no URL is opened, and the game hears it could not be
    std::vector<std::string> openedURLs;

protected:
    // Hands a link to the system once openURL has let it through; SDL's opener by default,
    // which cannot say whether anything took it.
    virtual bool launch(const std::string& url);
    // Whether a mail form can be shown outside a headless run: SDL cannot tell, so not.
    virtual bool canMail() const { return false; }

private:
    struct Pending {
        std::string title, message;
        std::vector<std::string> buttons;
        std::function<void(int)> onChoice;
    };
    void present();
    engine::Engine& engine_;
    std::string font_;
    std::deque<Pending> queue_;
    std::unique_ptr<Pending> shown_;
    engine::Obj layer_;
    engine::ListenerId keyListener_ = 0;
    engine::Obj noticeLayer_;
    std::string noticeText_;
};

}  // namespace platform
