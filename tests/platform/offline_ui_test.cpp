// A game started --offline opens no link: the desktop's browser and mail program are the
// network too. The game hears that the link could not be opened, and falls back as it does
// for a phone without the app (the support address in an alert, say).
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "platform/desktop/DesktopUI.h"

TEST(OfflineUI, OpensNoLinkAndSaysItCouldNot) {
    engine::Engine engine{320, 569};
    platform::DesktopUI ui{engine, "fluctuation_rg"};
    ui.offline = true;
    for (const char* url : {"https://quillop.app", "fb://profile/1", "mailto:support@quillop.app"})
        EXPECT_FALSE(ui.openURL(url)) << url;
    EXPECT_FALSE(ui.showMailForm("support@quillop.app", "s", "b"));
}
