#include "platform/Backend.h"

#include "platform/desktop/CurlHttp.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/DesktopShare.h"

#include <cstdlib>
#include <string>

namespace platform {

std::unique_ptr<DesktopSystem> makeSystem() { return std::make_unique<DesktopSystem>(); }

std::unique_ptr<DesktopFiles> makeFiles(const std::string& root) { return std::make_unique<DesktopFiles>(root); }

// QUILLOP_TEST_CA lets the tests' own game reach a local server under a certificate they made.
std::unique_ptr<Http> makeNetworkHttp() {
    const char* ca = std::getenv("QUILLOP_TEST_CA");
    return std::make_unique<CurlHttp>(ca ? std::string(ca) : std::string());
}

std::function<bool(const std::string&)> missingAssetFetcher() { return {}; }

bool soundsInOneFormat() { return false; }

std::string pageOrigin() { return {}; }

std::function<bool()> soundHeldBack() { return {}; }

bool soundOpensWhenLetOut() { return false; }

std::unique_ptr<DesktopShareSheet> makeShareSheet(engine::Engine& e, NativeUI& ui, const std::string& font) {
    return std::make_unique<DesktopShareSheet>(e, ui, font);
}

std::unique_ptr<DesktopUI> makeUI(engine::Engine& e, const std::string& font) {
    return std::make_unique<DesktopUI>(e, font);
}

}  // namespace platform
