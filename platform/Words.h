#pragma once
// The words of the platform's own screens (the desktop's stand-ins for a video network, a
// game network and a share sheet) in the player's language. The game answers from its text
// catalogue at the moment of asking, so a screen opened after a language change speaks the
// new language; a screen with no game behind it speaks the English keys.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct Words {
    // The text of a key ("Close", "{n} of {total} unlocked"); empty answer: the key itself.
    std::function<std::string(const std::string& key)> text;
    // The same in capitals, as the game writes its buttons ("CLOSE"); empty: the key in capitals.
    std::function<std::string(const std::string& key)> upperText;
    // The name of an achievement or a board as the player reads it; empty: `fallback`.
    std::function<std::string(const std::string& id)> name;

    std::string operator()(const std::string& key) const {
        std::string t = text ? text(key) : std::string();
        return t.empty() ? key : t;
    }
    std::string upper(const std::string& key) const {
        std::string t = upperText ? upperText(key) : std::string();
        if (!t.empty()) return t;
        for (char& c : t = key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return t;
    }
    std::string nameOf(const std::string& id, const std::string& fallback) const {
        std::string n = name ? name(id) : std::string();
        return n.empty() ? fallback : n;
    }
};

// A catalogue text with its "{field}" parts filled in: fill("{n} of {total}", {{"n", "3"}, ...}).
inline std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [field, value] : values) {
        const std::string mark = "{" + field + "}";
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

// The words of a screen that has none given: the English keys.
inline const Words& englishWords() {
    static const Words none;
    return none;
}

}  // namespace platform
