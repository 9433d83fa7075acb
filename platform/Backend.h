#pragma once
// The few pieces that differ between the desktop and the browser. The build links one side:
// platform/desktop/DesktopBackend.cpp or platform/web/WebBackend.cpp.
#include <functional>
#include <memory>
#include <string>

#include "platform/Http.h"

namespace engine {
class Engine;
}

namespace platform {

class SdlSystem;
class FolderFiles;
class SdlUI;
class StandInShareSheet;
class NativeUI;

// Before SDL's video starts: the side's own choice of video driver (the desktop leaves
// Wayland's probe out of a session that is not Wayland's; the browser has its one driver).
void chooseVideoDriver();
// The system information, with the side's own model, platform and language.
std::unique_ptr<SdlSystem> makeSystem();
// Documents, caches and temporary folders under root; in the browser every change is also
// written through to the browser's storage.
std::unique_ptr<FolderFiles> makeFiles(const std::string& root);
// HTTP that reaches the network: libcurl, or the browser's fetch.
std::unique_ptr<Http> makeNetworkHttp();
// Alerts drawn by the engine; mail links and the clipboard are the side's own.
std::unique_ptr<SdlUI> makeUI(engine::Engine& e, const std::string& font);
// Puts a missing asset file in place where the side can (the browser fetches its rare fonts
// on demand): true when the file is there now. Empty on the desktop, which has them all.
std::function<bool(const std::string& path)> missingAssetFetcher();
// The page's own origin ("https://host:port") in the browser, whose server also answers the
// online boards; empty on the desktop.
std::string pageOrigin();
// Whether the build ships each sound in one format only (the browser's, for a small download).
bool soundsInOneFormat();
// True while the side holds sound back (the browser, until the player's first touch): a sound
// asked for then is dropped, not played late. Empty where sound is never held back.
std::function<bool()> soundHeldBack();
// Whether the sound device waits for the side to let sound out (soundHeldBack) before it is
// opened at all: the browser's, whose sound context is made at the player's first touch.
bool soundOpensWhenLetOut();
// The share panel: the desktop's opens the picture in its viewer, the browser's shares it
// through the browser's share sheet or downloads it, and downloads a saved replay.
std::unique_ptr<StandInShareSheet> makeShareSheet(engine::Engine& e, NativeUI& ui, const std::string& font);

}  // namespace platform
