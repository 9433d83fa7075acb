/*
 * Edits a short UTF-8 name and draws it, with an optional on-screen keyboard. The system's text,
 * the drawn keys and setText() all go through type(), which drops control characters and enforces
 * the length limit, while erase() takes one character off the end. Changes from either end in
 * refresh(), which redraws the label, moves the caret and calls onChange. While enabled_ is false,
 * key() and the drawn keys do nothing, though setText() still works.
 */
#include "game/scenes/nameField.h"

#include <algorithm>

#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/scenes/scenes.h"

namespace game {

namespace {
constexpr engine::Color kField{0.12, 0.12, 0.13}, kKey{0.33, 0.33, 0.35}, kKeyWide{0.25, 0.25, 0.27};
constexpr double kKeyW = 28, kKeyH = 30, kGap = 2;
const char* const kRows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
}  // namespace

std::size_t charCount(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts as 1,
    // not 2.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

NameField::NameField(GameScene& s, const engine::Obj& parent, double cx, double y, double w, std::string initial)
    : s_(s), parent_(parent), cx_(cx), w_(w) {
    box = engine::newRect(parent, cx, y, w, 40);
    box->fill = kField;
    box->name = "nameField";
    label_ = s.engine.newText(parent, "", cx, y, s.game.myData.myFont, 20);
    label_->name = "nameFieldTxt";
    caret_ = engine::newRect(parent, cx, y, 2, 24);
    caret_->name = "nameCaret";
    // Comes last because it ends in refresh(), which needs label_ and caret_. onChange is still
    // unset here, so the initial name is not announced.
    setText(std::move(initial));
}

void NameField::setText(std::string t) {
    text_.clear();
    type(t);
}

void NameField::refresh() {
    engine::Engine& e = s_.engine;
    // Back to full size first: a longer name may have been shrunk to fit, and the text must grow
    // again after an erase.
    label_->fontSize = 20;
    engine::setText(label_, e.textMetrics(), text_);
    engine::fitText(label_, e.textMetrics(), w_ - 20);
    caret_->x = label_->x + label_->width / 2 + 3;
    if (onChange) onChange();
}

void NameField::type(const std::string& s) {
    std::string kept;
    // One character at a time, so a long paste stops at the limit on a whole character.
    for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        const std::string ch = s.substr(i, j - i);
        i = j;
        const unsigned char c = static_cast<unsigned char>(ch[0]);
        if (c < 0x20 || c == 0x7f) continue;
        // kept is not in text_ yet, so both count: with 14 characters held, a paste of 5 adds 2
        // and drops the rest.
        if (charCount(text_) + charCount(kept) >= kMaxNameChars) break;
        kept += ch;
    }
    text_ += kept;
    refresh();
}

void NameField::erase() {
    if (text_.empty()) return;
    // Steps back over continuation bytes to the lead byte, so the whole character goes: for "aé",
    // at moves from 2 to 1 and "a" stays.
    std::size_t at = text_.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) --at;
    text_.resize(at);
    refresh();
}

bool NameField::key(const engine::KeyEvent& ev) {
    if (!enabled_) return false;
    if (ev.name == "text") {
        if (ev.phase == "down") type(ev.text);
        return true;
    }
    if (ev.name == "backspace") {
        if (ev.phase == "down") erase();
        return true;
    }
    // A letter, a digit or Space also arrives as text: as a key it must not press a button
    // or go back.
    return ev.name == "space" || (ev.name.size() == 1 && ev.name[0] > ' ');
}

void NameField::showKeyboard(double top) {
    top_ = top;
    buildKeys();
}

void NameField::hideKeyboard() {
    if (keyboard_) keyboard_->removeSelf();
    keyboard_.reset();
}

void NameField::buildKeys() {
    // Removing the old group first keeps at most one keyboard, however often this is called.
    hideKeyboard();
    engine::Engine& e = s_.engine;
    const std::string& font = s_.game.myData.myFont;
    keyboard_ = engine::newGroup(parent_);
    keyboard_->name = "nameKeyboard";
    auto key = [&](const std::string& label, double x, double y, double w, engine::Color c, const std::string& name,
                   std::function<void()> act) {
        auto k = engine::newRect(keyboard_, x, y, w, kKeyH);
        k->fill = c;
        k->name = name;
        auto t = e.newText(keyboard_, label, x, y, font, 15);
        t->name = name + "Txt";
        engine::fitText(t, e.textMetrics(), w - 4);
        k->onTap = [this, act = std::move(act)](const engine::TapEvent&) {
            if (!enabled_) return false;
            playSfx(s_.game, "buttonSound");
            act();
            return true;
        };
        return k;
    };
    double y = top_ + kKeyH / 2;
    for (const char* row : kRows) {
        const std::string r = row;
        // No gap follows the last key: 10 keys take 10 * 30 - 2 = 298, which puts the first key's
        // centre at cx_ - 135.
        const double rowW = static_cast<double>(r.size()) * (kKeyW + kGap) - kGap;
        double x = cx_ - rowW / 2 + kKeyW / 2;
        for (char c : r) {
            // Digits sort below 'A' and stay as they are; only letters are lowered. The case is
            // fixed into each key, which is why shift rebuilds them all.
            std::string ch(1, upper_ || c < 'A' ? c : static_cast<char>(c - 'A' + 'a'));
            auto k = key(ch, x, y, kKeyW, kKey, "key_" + ch, [this, ch] { type(ch); });
            if (ch == "Q" || ch == "q") k->focusFirst = true;
            x += kKeyW + kGap;
        }
        y += kKeyH + kGap;
    }
    // Shift, Space, Backspace and OK share the last row.
    const double rowW = 10 * (kKeyW + kGap) - kGap, left = cx_ - rowW / 2;
    // Wide keys also cover the gaps they span, so this row is as wide as the top one: 58 + 118 +
    // 58 + 58 and three gaps of 2 make 298.
    const double shiftW = 2 * kKeyW + kGap, spaceW = 4 * kKeyW + 3 * kGap, backW = 2 * kKeyW + kGap, okW = 2 * kKeyW + kGap;
    double x = left;
    key(upper_ ? "abc" : "ABC", x + shiftW / 2, y, shiftW, kKeyWide, "key_shift", [this] {
        upper_ = !upper_;
        // Built anew after this tap has been handled: the key tapped is gone with its group.
        s_.scope.after(0, [this] { buildKeys(); });
    });
    x += shiftW + kGap;
    key("___", x + spaceW / 2, y, spaceW, kKeyWide, "key_space", [this] { type(" "); });
    x += spaceW + kGap;
    key("<", x + backW / 2, y, backW, kKeyWide, "key_back", [this] { erase(); });
    x += backW + kGap;
    key("OK", x + okW / 2, y, okW, kKeyWide, "key_ok", [this] {
        if (onDone) onDone();
    });
}

}  // namespace game
