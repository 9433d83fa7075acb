#pragma once
// A name the player types: a field that takes the keyboard's text (composed by the system, so
// accents, kana and hangul arrive whole) and Backspace, and, for a controller or a touch
// screen, a keyboard of the game's own drawn under it whose keys the arrows and the
// controller's pad walk like any other control.
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace game {

class GameScene;

// Names are at most this many characters (the boards' own limit).
constexpr std::size_t kMaxNameChars = 16;

class NameField {
public:
    // A field w wide centred at (cx, y) in `parent`; its keys listen in the scene's scope.
    NameField(GameScene& s, const engine::Obj& parent, double cx, double y, double w, std::string initial);

    const std::string& text() const { return text_; }
    void setText(std::string t);
    // Typed text, Backspace and the letter keys (which must not work the screen behind);
    // true when taken.
    bool key(const engine::KeyEvent& ev);
    // The on-screen keyboard, below the field at `top`.
    void showKeyboard(double top);
    void hideKeyboard();
    bool keyboardShown() const { return keyboard_ != nullptr; }
    void setEnabled(bool on) { enabled_ = on; }

    std::function<void()> onChange;
    std::function<void()> onDone;   // the keyboard's OK
    engine::Obj box;   // the field itself: a tap opens the keyboard

private:
    void refresh();
    void type(const std::string& s);
    void erase();
    void buildKeys();

    GameScene& s_;
    engine::Obj parent_, label_, caret_, keyboard_;
    double cx_ = 0, w_ = 0, top_ = 0;
    std::string text_;
    bool upper_ = true, enabled_ = true;
};

// UTF-8 characters in s.
std::size_t charCount(const std::string& s);

}  // namespace game
