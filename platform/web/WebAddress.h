#pragma once
// The web address a browser can open for an address the game knows: web and mail addresses as
// they are, a store's app address as the store's web page; empty for an app's own scheme
// (fb://) that has no web page to go to.
#include <string>

namespace platform {

std::string webAddressFor(const std::string& url);

}  // namespace platform
