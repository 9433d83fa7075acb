#include "platform/Backend.h"

#include "platform/desktop/CurlHttp.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/DesktopShare.h"

namespace platform {

std::unique_ptr<DesktopSystem> makeSystem() { return std::make_unique<DesktopSystem>(); }

std::unique_ptr<DesktopFiles> makeFiles(const std::string& root) { return std::make_unique<DesktopFiles>(root); }

std::unique_ptr<Http> makeNetworkHttp() { return std::make_unique<CurlHttp>(); }

std::function<bool(const std::string&)> missingAssetFetcher() { return {}; }

bool soundsInOneFormat() { return false; }

std::function<bool()> soundHeldBack() { return {}; }

std::unique_ptr<DesktopShareSheet> makeShareSheet(engine::Engine& e, NativeUI& ui, const std::string& font) {
    return std::make_unique<DesktopShareSheet>(e, ui, font);
}

std::unique_ptr<DesktopUI> makeUI(engine::Engine& e, const std::string& font) {
    return std::make_unique<DesktopUI>(e, font);
}

}  // namespace platform
