#pragma once
// The language in force, the text catalogues and the per-language text sizes.
#include <string>

#include <nlohmann/json.hpp>

namespace game {

class Game;

class LocalizationUtil {
public:
    explicit LocalizationUtil(Game& g) : g_(g) {}

    // Reads data/translations.json and data/translations_v2.json; false when either is missing.
    // False, with one line naming the file, when a catalogue cannot be read: a game without
    // its texts cannot be played.
    bool loadCatalogues(const std::string& assetDir, std::string& error);
    static bool readCatalogues(const std::string& assetDir, nlohmann::json& main, nlohmann::json& second,
                               std::string& error);
    void init();
    void updateTextSizes();
    void changeLanguage(int pickerIndex);

    // The text of a key in the language in force (the key itself when the catalogue lacks it,
    // so a missing text shows as English instead of nothing).
    std::string text(const std::string& key) const;    // main catalogue
    std::string text2(const std::string& key) const;   // second catalogue
    std::string upperText(const std::string& key) const;
    std::string upperText2(const std::string& key) const;
    // A text of the platform's own screens (the desktop's stand-ins): from the second
    // catalogue, else the main one; empty when neither holds the key.
    std::string platformText(const std::string& key) const;

    const nlohmann::json& translations() const { return translations_; }
    const nlohmann::json& translations_v2() const { return translations_v2_; }

private:
    std::string lookup(const nlohmann::json& cat, const std::string& key) const;
    Game& g_;
    nlohmann::json translations_ = nlohmann::json::object();
    nlohmann::json translations_v2_ = nlohmann::json::object();
};

// Upper case that is right for accented Latin letters, Cyrillic, Greek and Turkish
// (with language "tr", i becomes İ and ı becomes I); CJK texts have no case.
std::string toUpper(const std::string& utf8, const std::string& language);

}  // namespace game
