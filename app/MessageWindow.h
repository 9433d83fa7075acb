#pragma once
// A sentence the player must see before the game stops, in a small window of its own: a copy
// started from a desktop menu has no terminal to read. The game's own alert, so it shows on
// any desktop (no dialog program or X core fonts needed); its button, Enter, Space, Escape
// and the window's close box end it.
#include <string>

namespace app {

// Returns once the player has dismissed it, or at once when no window can open.
void showMessageWindow(const std::string& title, const std::string& message);

}  // namespace app
