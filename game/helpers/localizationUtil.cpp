/*
 * Chooses the player's language, looks texts up in two JSON catalogues, sets the text sizes that
 * depend on the language and converts UTF-8 text to upper case. The code in myData.language is
 * shared state that the lookups read. The catalogues must be loaded before init, which tests the
 * device language against them. updateTextSizes then normalises the code and refreshes the sizes
 * and the prepared text arrays. It must also follow changeLanguage, which sets nothing but the
 * code.
 */
#include "game/helpers/localizationUtil.h"

#include "game/Game.h"
#include "game/helpers/device.h"
#include "platform/Json.h"

namespace game {

namespace {

// Names and codes run in parallel, and position + 1 is both the index changeLanguage takes and the
// langId in langRows: Deutsch is at position 3 and has langId 4. Keep all three in step.
const char* const kNames[12] = {"English", "简体中文", "Italiano", "Deutsch", "日本語", "Español",
                                "Français", "Русский", "Português", "Türkçe", "한국어", "Nederlands"};
const char* const kCodes[12] = {"en", "zh-hans", "it", "de", "ja", "es", "fr", "ru", "pt", "tr", "ko", "nl"};

// One text size or offset of MyData: the member it sets, its default, and the languages that
// differ from it.
struct SizeRow {
    double MyData::*field;
    double def;
    std::vector<std::pair<const char*, double>> values;
};

const std::vector<SizeRow>& sizeRows() {
    using M = MyData;
    // The codes here must be the normalised ones, "pt-br" rather than "pt", because they are
    // compared after langRows has been applied.
    static const std::vector<SizeRow> rows = {
        {&M::txt_sz_titleBest, 28, {{"fr", 24}, {"de", 24}, {"it", 24}, {"es", 26}, {"tr", 26}, {"pt-br", 26}, {"ru", 26}}},
        {&M::yAl_titleBest, 13, {{"fr", 15.5}, {"de", 15.5}, {"it", 15.5}, {"es", 14}, {"tr", 14}, {"pt-br", 14}, {"ru", 14}}},
        {&M::modeBuLangDiff, 0, {{"it", 30}}},
        {&M::txt_tap_gp, 18, {{"fr", 15}, {"de", 14.5}, {"it", 17}, {"es", 14}, {"tr", 16}, {"pt-br", 16}, {"ru", 15}}},
        {&M::shape_sz_tap_gp, 30, {{"fr", 40}, {"de", 40}, {"ru", 36}, {"ja", 32}}},
        {&M::gpTuteTxtSize, 38, {{"ja", 32}}},
        {&M::txt_sz_item_set, 18, {{"de", 16}, {"it", 15}, {"es", 17}, {"nl", 15}, {"tr", 15.5}}},
        {&M::txt_sz_tute_set, 22, {{"de", 20}, {"nl", 19}, {"ru", 20}, {"ja", 16.5}, {"ko", 20}}},
        {&M::txt_sz_close, 20, {{"de", 18}, {"ru", 19}}},
        {&M::txt_sz_rate, 30, {{"fr", 28}, {"de", 26}, {"it", 22}, {"es", 27}, {"nl", 24}, {"tr", 23}, {"ru", 28}, {"ja", 22}, {"ko", 22}}},
        {&M::txt_sz_cont, 30, {{"fr", 22.5}, {"de", 25.5}, {"es", 27}, {"nl", 28}, {"ru", 25}, {"ja", 25}, {"ko", 28}}},
        {&M::pauseSize, 55, {{"de", 50}, {"tr", 40}}},
        {&M::txt_sz_quit, 30, {{"ja", 26}, {"ko", 26}}},
        {&M::txt_sz_quit_title, 30, {{"fr", 28}, {"es", 18}, {"nl", 20}, {"ru", 25}, {"ja", 16}, {"ko", 25}}},
        {&M::txt_sz_modes, 24, {{"ru", 18}}},
        {&M::statsMode_sz, 24, {{"ru", 16}}},
        {&M::contHighSize, 19, {{"fr", 15}, {"de", 14}, {"es", 12}, {"tr", 12}, {"pt-br", 16}, {"ru", 13}}},
        {&M::socialBestTxtSz, 48, {{"fr", 37}, {"de", 35}, {"it", 46}, {"es", 25}}},
        {&M::socialScoreTxtSz, 48, {{"fr", 37}, {"de", 35}, {"it", 46}, {"es", 25}}},
        {&M::socialDiff, 0, {{"de", -8}, {"es", -15}}},
    };
    return rows;
}

// Spellings of one language, its number, and the code that replaces them where the catalogues use
// a single form.
struct LangRow {
    std::vector<const char*> codes;
    int langId;
    const char* becomes;   // nullptr: unchanged
};

const std::vector<LangRow>& langRows() {
    static const std::vector<LangRow> rows = {
        {{"en", "en-AU", "en-GB", "en-CA", "en-IN", "English"}, 1, "en"},
        {{"fr", "fr-CA"}, 7, "fr"},
        {{"de"}, 4, nullptr},
        {{"it"}, 3, nullptr},
        {{"es"}, 6, nullptr},
        {{"nl"}, 12, nullptr},
        {{"tr"}, 10, nullptr},
        {{"pt", "pt-br", "pt-Br"}, 9, "pt-br"},
        {{"ru"}, 8, nullptr},
        {{"ja"}, 5, nullptr},
        {{"zh-hans", "zh", "zh-Hant", "zh-Hans"}, 2, "zh-hans"},
        {{"ko"}, 11, nullptr},
    };
    return rows;
}

}  // namespace

bool LocalizationUtil::readCatalogues(const std::string& assetDir, nlohmann::json& main, nlohmann::json& second,
                                      std::string& error) {
    // Writes to out only when the file holds an object. An empty reason means the file was read
    // but holds some other JSON type.
    auto load = [&](const char* name, nlohmann::json& out) {
        const std::string path = assetDir + "/data/" + name;
        std::string why;
        auto j = platform::readJsonFile(path, platform::FileKind::Catalogue, &why);
        if (j && j->is_object()) {
            out = std::move(*j);
            return true;
        }
        error = "text catalogue " + path + " is " + (why.empty() ? "not a JSON object" : why);
        return false;
    };
    // The second file is not read when the first fails, so the error names the first failure. If
    // only the second fails, main has already been replaced.
    return load("translations.json", main) && load("translations_v2.json", second);
}

bool LocalizationUtil::loadCatalogues(const std::string& assetDir, std::string& error) {
    return readCatalogues(assetDir, translations_, translations_v2_, error);
}

void LocalizationUtil::init() {
    MyData& d = g_.myData;
    d.langTxtArray.assign(std::begin(kNames), std::end(kNames));
    d.languageCodes.assign(std::begin(kCodes), std::end(kCodes));
    const platform::SystemInfo* sys = g_.services.system;
    std::string lang = "en";
    if (sys) {
        // iOS before 9 is asked for its interface language, other systems for their locale. A
        // version without leading digits gives 0 and so counts as old.
        bool oldIOS = sys->platformName() == "iPhone OS" && majorVersion(sys->platformVersion()) < 9;
        lang = oldIOS ? sys->uiLanguage() : sys->locale();
    }
    // Variant spellings are merged before the catalogue test below, which needs an exact key.
    if (lang == "zh" || lang == "zh-hans" || lang == "zh-Hant" || lang == "zh-Hans") lang = "zh-hans";
    if (lang == "pt" || lang == "pt-PT") lang = "pt-br";
    d.language = lang;
    // This entry serves as the list of supported languages: a device language it does not hold
    // becomes English.
    auto v = translations_.find("Vantro");
    if (v == translations_.end() || !v->is_object() || !v->contains(d.language)) d.language = "en";
    // A new player takes the device language; a repaired count is not a new player.
    if (d.settings.totalGames == 0 && !d.totalGamesRepaired)
        d.settings.language = d.language;
    else
        d.language = d.settings.language;
}

void LocalizationUtil::updateTextSizes() {
    MyData& d = g_.myData;
    // Stored before the code is normalised, so the picker's "pt" is saved as "pt" while the
    // language in force becomes "pt-br". A later start restores "pt" and maps it again here.
    d.settings.language = d.language;
    // All defaults go in first, or a switch from German to English would keep the German sizes.
    for (const auto& r : sizeRows()) d.*(r.field) = r.def;
    d.cl_tap_gp = {0, 0, 0};
    d.justSpace = " ";
    const LangRow* match = nullptr;
    for (const auto& row : langRows())
        for (const char* c : row.codes)
            if (!match && d.language == c) match = &row;
    if (match) {
        d.langId = match->langId;
        if (match->becomes) d.language = match->becomes;
    } else {
        // A code that no row knows is shown as English.
        d.langId = 1;
        d.language = "en";
    }
    // Runs after normalising, so "fr-CA" has become "fr" and gets the title size 24 instead of 28.
    for (const auto& r : sizeRows())
        for (const auto& [code, value] : r.values)
            if (d.language == code) d.*(r.field) = value;
    // Japanese and Chinese are written without spaces between words.
    if (d.language == "ja" || d.language == "zh-hans") d.justSpace = "";

    // These copies are made in the language in force and do not follow it by themselves, so they
    // are built last, once the code is final.
    d.modeSelTxtArray = {upperText("Normal"), upperText2("Reverse"), upperText("Hardcore")};
    d.statsModeArray = d.modeSelTxtArray;
    d.statsModeArray.push_back(upperText2("Total"));
    d.statsHeadingArray = {upperText("Highscore"), upperText("Average Score"), upperText("Games Played")};
    d.menuTxtArray = {text("Language"), text("Rate Game")};
}

// The index counts from 1; one outside the list leaves the language as it was.
void LocalizationUtil::changeLanguage(int index) {
    MyData& d = g_.myData;
    if (index >= 1 && static_cast<std::size_t>(index) <= d.languageCodes.size())
        d.language = d.languageCodes[static_cast<std::size_t>(index) - 1];
}

// Falls back to the key at each step: no entry, an entry that is not an object, or no string for
// the language.
std::string LocalizationUtil::lookup(const nlohmann::json& cat, const std::string& key) const {
    auto e = cat.find(key);
    if (e == cat.end() || !e->is_object()) return key;
    auto t = e->find(g_.myData.language);
    if (t == e->end() || !t->is_string()) return key;
    return t->get<std::string>();
}

std::string LocalizationUtil::text(const std::string& key) const { return lookup(translations_, key); }
std::string LocalizationUtil::text2(const std::string& key) const { return lookup(translations_v2_, key); }
std::string LocalizationUtil::upperText(const std::string& key) const { return toUpper(text(key), g_.myData.language); }
std::string LocalizationUtil::platformText(const std::string& key) const {
    // The first catalogue holding the key decides. If its entry lacks the language, the key itself
    // is returned and the main catalogue is not tried.
    for (const nlohmann::json* cat : {&translations_v2_, &translations_})
        if (cat->contains(key)) return lookup(*cat, key);
    return {};
}
std::string LocalizationUtil::upperText2(const std::string& key) const { return toUpper(text2(key), g_.myData.language); }

// ---------------------------------------------------------------- upper case

namespace {

// Writes one code point as one to four bytes, six bits in each continuation byte: 0x130 becomes C4
// B0.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Maps one code point to one capital and returns anything without a rule unchanged. The order
// matters, as single exceptions stand before the ranges that contain them.
char32_t upperOf(char32_t c, bool turkish) {
    if (c >= 'a' && c <= 'z') return (turkish && c == 'i') ? 0x130 : c - 32;
    if (c == 0xB5) return 0x39C;                                         // micro sign
    // 0xF7 is the division sign, which has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;             // à..þ
    if (c == 0xFF) return 0x178;                                         // ÿ
    // Must precede the next range, where the odd value 0x131 would become 0x130, the dotted
    // capital.
    if (c == 0x131) return 'I';                                          // dotless ı
    if (c >= 0x100 && c <= 0x137) return (c % 2) ? c - 1 : c;           // Ā..ķ pairs
    // The parity is reversed here: capitals are odd, so 0x13A becomes 0x139.
    if (c >= 0x139 && c <= 0x148) return (c % 2) ? c : c - 1;           // Ĺ..ň pairs
    if (c >= 0x14A && c <= 0x177) return (c % 2) ? c - 1 : c;           // Ŋ..ŷ pairs
    if (c >= 0x179 && c <= 0x17E) return (c % 2) ? c : c - 1;           // Ź..ž pairs
    if (c == 0x17F) return 'S';                                          // long s
    // Must precede the Greek range, since subtracting 32 would give 0x3A2, which is no letter.
    if (c == 0x3C2) return 0x3A3;                                        // final sigma
    if (c >= 0x3B1 && c <= 0x3C9) return c - 32;                        // Greek
    if (c >= 0x3AC && c <= 0x3AF) return c == 0x3AC ? 0x386 : c - 37;   // ά έ ή ί
    if (c >= 0x430 && c <= 0x44F) return c - 32;                        // а..я
    if (c >= 0x450 && c <= 0x45F) return c - 80;                        // ѐ..џ
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
        return (c % 2) ? c - 1 : c;                                      // other Cyrillic pairs
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2) ? c : c - 1;
    if (c >= 0x1EA0 && c <= 0x1EFF) return (c % 2) ? c - 1 : c;         // Vietnamese Latin
    return c;
}

}  // namespace

// Decodes each UTF-8 sequence, maps it and encodes it again: é is C3 A9, decodes to 0xE9, becomes
// 0xC9 and is written as C3 89.
std::string toUpper(const std::string& s, const std::string& language) {
    const bool turkish = language == "tr";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length; 0 marks a stray continuation byte or an impossible lead.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) {
            // Not UTF-8: keep the byte as it is.
            out += s[i++];
            continue;
        }
        // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three
        // and 0x07 for four.
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        bool valid = true;
        for (int k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc >> 6) != 2) valid = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!valid) {
            // Only the lead byte is copied, so the bytes after it are examined afresh and a valid
            // character among them is still converted.
            out += s[i++];
            continue;
        }
        i += static_cast<std::size_t>(n);
        // Handled here because upperOf can return only one code point.
        if (cp == 0xDF) {   // ß has no single capital in common use
            out += "SS";
            continue;
        }
        appendUtf8(out, upperOf(cp, turkish));
    }
    return out;
}

}  // namespace game
