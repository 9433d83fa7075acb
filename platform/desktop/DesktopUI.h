#pragma once
// The desktop's native interface: links and mail forms go through the desktop's own opener,
// which says whether anything took them.
#include <string>

#include "platform/desktop/UrlOpener.h"
#include "platform/sdl/SdlUI.h"

namespace platform {

class DesktopUI : public SdlUI {
public:
    using SdlUI::SdlUI;
    UrlOpener opener;   // the desktop's; tests point it at opener scripts of their own

protected:
    bool launch(const std::string& url) override { return opener.open(url); }
    // The desktop's mail form is its mail program, reached through a mail link: there must be one.
    bool canMail() const override { return opener.canOpen("mailto:"); }
};

}  // namespace platform
