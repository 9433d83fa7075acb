// The language in force: resolution at start-up, normalisation and per-language sizes, the
// shared text lists, upper case and the catalogues themselves.
#include <algorithm>
#include <set>
#include <tuple>

#include "GameTestUtil.h"
#include "platform/sdl/SdlSystem.h"

using namespace gametest;

namespace {

// The locale pointer is only borrowed, so the string behind it must live until launch() returns.
struct Launch {
    const char* locale;
    std::optional<json> record;   // nothing: the first launch
};

// Starts a game on the device language and stored record given.
std::unique_ptr<Driver> launch(const Launch& l) {
    // Tests that go through launch() read language fields and saved records, not drawn output, so
    // they run without the canvas.
    DriverOptions o;
    o.locale = l.locale;
    o.canvas = false;
    auto d = std::make_unique<Driver>(o);
    // The record has to be in place before start(): callers read the resolved language straight
    // afterwards, with no virtual time advanced.
    if (l.record) storeRecord(*d, l.record->dump());
    d->start();
    return d;
}

// Builds a stored record in which the two inputs of language resolution vary on their own. An
// empty optional removes the language key altogether, which is a different case from a stored code
// the game does not know.
json playedRecord(std::optional<std::string> language, int totalGames) {
    json r = newRecord("0101", "en");
    if (language) r["language"] = *language;
    else r.erase("language");
    r["totalGames"] = totalGames;
    return r;
}

}  // namespace

// The desktop's system locale (language and country, as SDL reads LANG) reaches the game as a
// phone's language tag, and the game's own rules then pick the language.
TEST(LanguageResolution, DesktopSystemLocaleGivesTheTagAPhoneWould) {
    // Two steps are checked per row: the tag made from language and country, then the language the
    // game settles on for that tag. For pt, BR or no country gives plain pt, while PT and AO give
    // pt-PT; all of them end as pt-br. For zh, TW, HK and MO give zh-Hant and the rest zh-Hans,
    // yet both end as zh-hans.
    struct Case {
        const char* language;
        const char* country;
        const char* tag;
        const char* game;
    } cases[] = {
        {"de", "DE", "de", "de"},          {"fr", "CA", "fr", "fr"},            {"en", "", "en", "en"},
        {"pt", "BR", "pt", "pt-br"},       {"pt", "PT", "pt-PT", "pt-br"},      {"pt", "", "pt", "pt-br"},
        {"pt", "AO", "pt-PT", "pt-br"},    {"zh", "TW", "zh-Hant", "zh-hans"},  {"zh", "HK", "zh-Hant", "zh-hans"},
        {"zh", "MO", "zh-Hant", "zh-hans"}, {"zh", "CN", "zh-Hans", "zh-hans"}, {"zh", "SG", "zh-Hans", "zh-hans"},
        {"zh", "", "zh-Hans", "zh-hans"},  {"sv", "SE", "sv", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + "_" + c.country);
        // Kept in a named string because Launch below holds only a pointer into it.
        const std::string tag = platform::localeTag(c.language, c.country);
        EXPECT_EQ(tag, c.tag);
        auto d = launch({tag.c_str(), std::nullopt});
        EXPECT_EQ(gameOf(*d).myData.language, c.game);
    }
}

// With no stored record the device code decides alone. Matching is case-sensitive, so DE gives
// English, and a regional code such as fr-CA is not cut down to its language. The Chinese tags and
// pt or pt-PT are the ones mapped to a catalogue code of another spelling. An empty code also
// gives English.
TEST(LanguageResolution, NewPlayerGetsTheDeviceLanguageWhenTheCatalogueHasIt) {
    struct Case {
        const char* device;
        const char* language;
        // The ids follow the picker's order counted from 1, as listed in
        // PickerIndexSetsTheCodeOnly: de is fourth there and has id 4, pt is ninth and has id 9.
        int langId;
    } cases[] = {
        {"de", "de", 4},          {"en", "en", 1},          {"ja", "ja", 5},        {"ru", "ru", 8},
        {"sv", "en", 1},          {"pt-BR", "en", 1},       {"zh-TW", "en", 1},     {"", "en", 1},
        {"zh-Hant", "zh-hans", 2}, {"zh-Hans", "zh-hans", 2}, {"zh", "zh-hans", 2},
        {"pt", "pt-br", 9},       {"pt-PT", "pt-br", 9},    {"DE", "en", 1},
        {"fr-CA", "en", 1},   // the device code must be a catalogue code as it stands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        auto d = launch({c.device, std::nullopt});
        auto& m = gameOf(*d).myData;
        EXPECT_EQ(m.language, c.language);
        EXPECT_EQ(m.langId, c.langId);
        // The settings copy holds the mapped code too: a device on zh-Hant ends with zh-hans here,
        // not with the tag it reported.
        EXPECT_EQ(m.settings.language, c.language);
    }
}

// totalGames decides which source counts: at 0 the device language is used even if a language is
// stored, and from 1 upwards the stored one is. Stored codes are treated more leniently than
// device codes: a stored fr-CA becomes fr, where the same code from a device gives English. A
// played record with an unknown or missing language gives English and does not fall back to the
// device's German.
TEST(LanguageResolution, StoredLanguageWinsOnlyAfterACountedRun) {
    struct Case {
        const char* name;
        const char* device;
        json record;
        const char* language;
        int langId;
    } cases[] = {
        {"played: stored wins", "de", playedRecord("it", 3), "it", 3},
        {"played: stored English wins", "de", playedRecord("en", 1), "en", 1},
        {"not played: device wins", "de", playedRecord("it", 0), "de", 4},
        {"picked Portuguese, not played", "de", playedRecord("pt", 0), "de", 4},
        {"picked Portuguese, played", "de", playedRecord("pt", 2), "pt-br", 9},
        {"stored regional French", "en", playedRecord("fr-CA", 5), "fr", 7},
        {"stored unknown code", "de", playedRecord("xx", 5), "en", 1},
        {"played, no stored language", "de", playedRecord(std::nullopt, 4), "en", 1},
        {"not played, no stored language", "de", playedRecord(std::nullopt, 0), "de", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = launch({c.device, c.record});
        auto& m = gameOf(*d).myData;
        EXPECT_EQ(m.language, c.language);
        EXPECT_EQ(m.langId, c.langId);
        // The next save writes the language in force.
        d->advance(3400);
        // For the record that stored pt, this expects pt-br, so the normalised code replaces the
        // picked one on disk.
        EXPECT_EQ(savedRecord(*d)["language"], c.language);
    }
}

// A genuine count of 0 would let the device language win, so a count that was merely repaired to 0
// has to be told apart from it. The device is English and the record German, which makes a mix-up
// visible.
TEST(LanguageResolution, ARepairedPlayCountKeepsTheStoredLanguage) {
    // The count is reset as a repair; the player is not new for that.
    for (const json& stored : {json("42"), json(-5), json::parse("[[42]]"), json(nullptr), json(0.5)}) {
        // The values cover a string, a negative number, a nested array, null and a fraction; each
        // must end as a count of 0.
        SCOPED_TRACE(stored.dump());
        json record = playedRecord("de", 0);
        // Overwrites the 0 that playedRecord() put there, since its int parameter cannot carry
        // these malformed values.
        record["totalGames"] = stored;
        auto d = launch({"en", record});
        auto& m = gameOf(*d).myData;
        EXPECT_EQ(m.settings.totalGames, 0);
        EXPECT_EQ(m.language, "de");
        EXPECT_FALSE(gameOf(*d).damagedCopy.empty()) << "the stored file is kept beside the repair";
        d->advance(3400);
        EXPECT_EQ(savedRecord(*d)["language"], "de");
    }
}

// Below version 9 on iPhone OS the interface language is used, otherwise the locale code. Android
// 8.0 shows that the version alone does not decide. 10.3.1 shows that versions must be compared as
// numbers: as text, "10.3.1" sorts before "9.0" and would count as old.
TEST(LanguageResolution, OldIOSReadsTheInterfaceLanguage) {
    struct Case {
        const char* platform;
        const char* version;
        const char* language;
    } cases[] = {{"iPhone OS", "8.4", "ja"}, {"iPhone OS", "9.0", "ko"}, {"iPhone OS", "10.3.1", "ko"},
                 {"Android", "8.0", "ko"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.version);
        DriverOptions o;
        o.model = "iPhone7,2";
        o.canvas = false;
        // Built here rather than through launch(), because the fake system must be changed between
        // construction and start().
        Driver d(o);
        d.fakes.system.platform = c.platform;
        d.fakes.system.version = c.version;
        // The two sources name different languages, so the result shows which one was read.
        d.fakes.system.uiLang = "ja";
        d.fakes.system.localeCode = "ko";
        d.start();
        EXPECT_EQ(gameOf(d).myData.language, c.language);
    }
}

// Runs every code through one running game, so each call has to undo the previous language
// completely. Codes are normalised on the way: en-GB and en-AU lose their region, zh-Hant becomes
// zh-hans, both spellings of Portuguese become pt-br, and an unknown code such as sv becomes en.
TEST(UpdateTextSizes, NormalisesSetsLangIdAndResetsEveryValue) {
    struct Case {
        const char* code;
        const char* language;
        int langId;
        // Whole and half values are exact in a double, so the plain equality checks below need no
        // tolerance.
        double titleBest, yAlTitleBest, modeBuDiff, socialDiff, tuteTxt, pause;
        // Empty for ja and zh-hans, a single space for the others, Korean included.
        const char* justSpace;
    } cases[] = {
        // Each row follows one with other values, so anything left over shows.
        {"ja", "ja", 5, 28, 13, 0, 0, 32, 55, ""},
        {"en-GB", "en", 1, 28, 13, 0, 0, 38, 55, " "},
        {"de", "de", 4, 24, 15.5, 0, -8, 38, 50, " "},
        {"English", "en", 1, 28, 13, 0, 0, 38, 55, " "},
        {"it", "it", 3, 24, 15.5, 30, 0, 38, 55, " "},
        {"fr-CA", "fr", 7, 24, 15.5, 0, 0, 38, 55, " "},
        {"es", "es", 6, 26, 14, 0, -15, 38, 55, " "},
        {"zh-Hant", "zh-hans", 2, 28, 13, 0, 0, 38, 55, ""},
        {"tr", "tr", 10, 26, 14, 0, 0, 38, 40, " "},
        {"pt-Br", "pt-br", 9, 26, 14, 0, 0, 38, 55, " "},
        {"ru", "ru", 8, 26, 14, 0, 0, 38, 55, " "},
        {"nl", "nl", 12, 28, 13, 0, 0, 38, 55, " "},
        {"ko", "ko", 11, 28, 13, 0, 0, 38, 55, " "},
        {"pt", "pt-br", 9, 26, 14, 0, 0, 38, 55, " "},
        {"sv", "en", 1, 28, 13, 0, 0, 38, 55, " "},
        {"en-AU", "en", 1, 28, 13, 0, 0, 38, 55, " "},
    };
    Driver d;
    d.start();
    auto& g = gameOf(d);
    auto& m = g.myData;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The language field is both input and output: updateTextSizes() reads the raw code from
        // it and leaves the normalised one behind.
        m.language = c.code;
        g.loc.updateTextSizes();
        EXPECT_EQ(m.settings.language, c.code);   // stored as chosen, before normalising
        EXPECT_EQ(m.language, c.language);
        EXPECT_EQ(m.langId, c.langId);
        EXPECT_EQ(m.txt_sz_titleBest, c.titleBest);
        EXPECT_EQ(m.yAl_titleBest, c.yAlTitleBest);
        EXPECT_EQ(m.modeBuLangDiff, c.modeBuDiff);
        EXPECT_EQ(m.socialDiff, c.socialDiff);
        EXPECT_EQ(m.gpTuteTxtSize, c.tuteTxt);
        EXPECT_EQ(m.pauseSize, c.pause);
        EXPECT_EQ(m.justSpace, c.justSpace);
    }
}

// Every per-language value in every language: the default, and the languages that differ.
TEST(UpdateTextSizes, EveryPerLanguageValueInEveryLanguage) {
    using M = game::MyData;
    // The pointer to member lets one loop overwrite and check any of the double fields by name. A
    // language missing from `others` is expected to have the default, so a new per-language size
    // must be entered here as well.
    struct Row {
        const char* name;
        double M::*field;
        double byDefault;
        std::vector<std::pair<std::string, double>> others;
    };
    // For example, pauseSize is 50 in German, 40 in Turkish and 55 in the other languages.
    const Row rows[] = {
        {"txt_sz_titleBest", &M::txt_sz_titleBest, 28,
         {{"fr", 24}, {"de", 24}, {"it", 24}, {"es", 26}, {"tr", 26}, {"pt-br", 26}, {"ru", 26}}},
        {"yAl_titleBest", &M::yAl_titleBest, 13,
         {{"fr", 15.5}, {"de", 15.5}, {"it", 15.5}, {"es", 14}, {"tr", 14}, {"pt-br", 14}, {"ru", 14}}},
        {"modeBuLangDiff", &M::modeBuLangDiff, 0, {{"it", 30}}},
        {"txt_tap_gp", &M::txt_tap_gp, 18,
         {{"fr", 15}, {"de", 14.5}, {"it", 17}, {"es", 14}, {"tr", 16}, {"pt-br", 16}, {"ru", 15}}},
        {"shape_sz_tap_gp", &M::shape_sz_tap_gp, 30, {{"fr", 40}, {"de", 40}, {"ru", 36}, {"ja", 32}}},
        {"gpTuteTxtSize", &M::gpTuteTxtSize, 38, {{"ja", 32}}},
        {"txt_sz_item_set", &M::txt_sz_item_set, 18, {{"de", 16}, {"it", 15}, {"es", 17}, {"nl", 15}, {"tr", 15.5}}},
        {"txt_sz_tute_set", &M::txt_sz_tute_set, 22, {{"de", 20}, {"nl", 19}, {"ru", 20}, {"ja", 16.5}, {"ko", 20}}},
        {"txt_sz_close", &M::txt_sz_close, 20, {{"de", 18}, {"ru", 19}}},
        {"txt_sz_rate", &M::txt_sz_rate, 30,
         {{"fr", 28}, {"de", 26}, {"it", 22}, {"es", 27}, {"nl", 24}, {"tr", 23}, {"ru", 28}, {"ja", 22}, {"ko", 22}}},
        {"txt_sz_cont", &M::txt_sz_cont, 30,
         {{"fr", 22.5}, {"de", 25.5}, {"es", 27}, {"nl", 28}, {"ru", 25}, {"ja", 25}, {"ko", 28}}},
        {"pauseSize", &M::pauseSize, 55, {{"de", 50}, {"tr", 40}}},
        {"txt_sz_quit", &M::txt_sz_quit, 30, {{"ja", 26}, {"ko", 26}}},
        {"txt_sz_quit_title", &M::txt_sz_quit_title, 30,
         {{"fr", 28}, {"es", 18}, {"nl", 20}, {"ru", 25}, {"ja", 16}, {"ko", 25}}},
        {"txt_sz_modes", &M::txt_sz_modes, 24, {{"ru", 18}}},
        {"statsMode_sz", &M::statsMode_sz, 24, {{"ru", 16}}},
        {"contHighSize", &M::contHighSize, 19,
         {{"fr", 15}, {"de", 14}, {"es", 12}, {"tr", 12}, {"pt-br", 16}, {"ru", 13}}},
        {"socialBestTxtSz", &M::socialBestTxtSz, 48, {{"fr", 37}, {"de", 35}, {"it", 46}, {"es", 25}}},
        {"socialScoreTxtSz", &M::socialScoreTxtSz, 48, {{"fr", 37}, {"de", 35}, {"it", 46}, {"es", 25}}},
        {"socialDiff", &M::socialDiff, 0, {{"de", -8}, {"es", -15}}},
    };
    Driver d;
    d.start();
    auto& g = gameOf(d);
    auto& m = g.myData;
    // Each language follows one with other values, so a value left over from the last shows.
    for (const char* code : {"ja", "en", "de", "it", "fr", "es", "zh-hans", "tr", "pt-br", "ru", "nl", "ko", "fr"}) {
        SCOPED_TRACE(code);
        // No language uses -1000, so a field that updateTextSizes() leaves unwritten fails even
        // where two neighbouring languages share a value, as ja and en do with contHighSize 19.
        for (const Row& r : rows) m.*r.field = -1000;
        // The colour and the spacing text get the same treatment by hand, as they are not doubles
        // and cannot be in the table.
        m.cl_tap_gp = {1, 1, 1};
        m.justSpace = "?";
        m.language = code;
        g.loc.updateTextSizes();
        for (const Row& r : rows) {
            // Starts from the default and is replaced if the language is listed: txt_tap_gp starts
            // at 18 and becomes 14.5 for de, but stays 18 for ko.
            double want = r.byDefault;
            for (const auto& [lang, v] : r.others)
                if (lang == code) want = v;
            EXPECT_EQ(m.*r.field, want) << r.name;
        }
        // The extra parentheses keep the commas inside the braces from being taken as macro
        // argument separators.
        EXPECT_EQ(m.cl_tap_gp, (engine::Color{0, 0, 0}));
        // A std::string makes the comparison below compare text; two const char pointers would
        // compare addresses.
        const std::string c = code;
        EXPECT_EQ(m.justSpace, c == "ja" || c == "zh-hans" ? "" : " ");
    }
}

// The order inside each list is checked as well as the words. The statistics list is the mode list
// with the total appended, so the first three positions mean the same mode in both.
TEST(UpdateTextSizes, BuildsTheSharedListsInTheLanguage) {
    struct Case {
        const char* code;
        std::vector<std::string> modes, stats, headings, menu;
    } cases[] = {
        {"en",
         {"NORMAL", "REVERSE", "HARDCORE"},
         {"NORMAL", "REVERSE", "HARDCORE", "TOTAL"},
         {"HIGHSCORE", "AVERAGE SCORE", "GAMES PLAYED"},
         {"Language", "Rate Game"}},
        {"de",
         {"NORMAL", "KOPFÜBER", "HARDCORE"},
         {"NORMAL", "KOPFÜBER", "HARDCORE", "GESAMT"},
         {"HIGHSCORE", "PUNKTEDURCHSCHNITT", "GESPIELTE RUNDEN"},
         {"Sprache", "Spiel bewerten"}},
        {"ru",
         {"ОБЫЧНЫЙ", "ОБРАТНЫЙ", "ХАРДКОР"},
         {"ОБЫЧНЫЙ", "ОБРАТНЫЙ", "ХАРДКОР", "ВСЕГО"},
         {"РЕКОРД", "СРЕДНИЙ РЕЗУЛЬТАТ", "СЫГРАНО ИГР"},
         {"Язык", "Оценить игру"}},
        {"tr",
         {"NORMAL", "TERS", "ZORLU"},
         {"NORMAL", "TERS", "ZORLU", "TOPLAM"},
         {"EN YÜKSEK SKOR", "ORTALAMA SKOR", "OYNANAN OYUN"},
         {"Dil", "Oyunu puanla"}},
        {"ja",
         {"ノーマル", "リバース", "ハードコア"},
         {"ノーマル", "リバース", "ハードコア", "総合"},
         {"ハイスコア", "平均スコア", "総プレイ回数"},
         {"言語", "ゲームを評価"}},
    };
    Driver d;
    d.start();
    auto& g = gameOf(d);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        g.myData.language = c.code;
        // Must replace the lists, not add to them: the same game serves all the rows, and each
        // list is compared whole.
        g.loc.updateTextSizes();
        EXPECT_EQ(g.myData.modeSelTxtArray, c.modes);
        EXPECT_EQ(g.myData.statsModeArray, c.stats);
        EXPECT_EQ(g.myData.statsHeadingArray, c.headings);
        EXPECT_EQ(g.myData.menuTxtArray, c.menu);
    }
}

// changeLanguage() changes the language code and nothing that is derived from it. The ids and
// sizes follow when updateTextSizes() runs on the new code.
TEST(ChangeLanguage, PickerIndexSetsTheCodeOnly) {
    Driver d;
    d.start();
    auto& g = gameOf(d);
    // The picker counts from 1, hence the i - 1 below. Portuguese is set as pt, which
    // updateTextSizes() later turns into pt-br.
    const char* codes[] = {"en", "zh-hans", "it", "de", "ja", "es", "fr", "ru", "pt", "tr", "ko", "nl"};
    for (int i = 1; i <= 12; ++i) {
        g.loc.changeLanguage(i);
        EXPECT_EQ(g.myData.language, codes[i - 1]) << i;
        EXPECT_EQ(g.myData.langId, 1) << "langId waits for the title's rebuild";
    }
    // These lie just outside 1 to 12 or below zero. Each must be ignored, which leaves the nl set
    // by the last pass of the loop above.
    for (int bad : {0, 13, -1}) {
        g.loc.changeLanguage(bad);
        EXPECT_EQ(g.myData.language, "nl") << bad;
    }
    // The displayed names have to stay in the order of the codes above, since a position in this
    // list is the index given to changeLanguage().
    EXPECT_EQ(g.myData.langTxtArray,
              (std::vector<std::string>{"English", "简体中文", "Italiano", "Deutsch", "日本語", "Español", "Français",
                                        "Русский", "Português", "Türkçe", "한국어", "Nederlands"}));
}

// The key lists set a minimum for each catalogue, while the inner loops walk whatever entries it
// really has. An entry that is not listed here must therefore still be translated completely.
TEST(Catalogues, EveryKeyHasEveryLanguage) {
    Driver d;
    d.start();
    auto& loc = gameOf(d).loc;
    const std::set<std::string> codes = {"en", "fr", "de", "it", "es", "nl", "tr", "pt-br", "ru", "ja", "zh-hans", "ko"};
    const std::vector<std::string> mainKeys = {
        "Best", "Mode", "Normal", "Hardcore", "Highscore", "Average Score", "Games Played", "Today", "All-time",
        "Close", "Language", "Rate Game", "Tutorial", "Tap", "Tap2", "Paused", "Yes", "No", "Free Continue?",
        "Rate Quillop?", "Ok", "Cancel", "I just scored", "in #Quillop", "score", "Vantro"};
    const std::vector<std::string> secondKeys = {"Reverse", "Total", "Highest speed:", "Continues used:",
                                                 "Quit game?", "Quit to title?", "Quillop Updated"};
    // Both tuples must deduce to the same type for this braced range to compile. They hold
    // pointers, so neither catalogue nor key list is copied.
    for (const auto& [cat, keys, second] : {std::tuple{&loc.translations(), &mainKeys, false},
                                            std::tuple{&loc.translations_v2(), &secondKeys, true}}) {
        for (const auto& k : *keys) EXPECT_TRUE(cat->contains(k)) << k;
        ASSERT_TRUE(cat->is_object());
        for (auto it = cat->begin(); it != cat->end(); ++it) {
            SCOPED_TRACE(it.key());
            ASSERT_TRUE(it->is_object());
            std::set<std::string> have;
            for (auto t = it->begin(); t != it->end(); ++t) {
                have.insert(t.key());
                ASSERT_TRUE(t->is_string()) << t.key();
                // Only the tutorial's second line may be left empty.
                if (it.key() != "Tap2") {
                    EXPECT_FALSE(t->get<std::string>().empty()) << t.key();
                }
            }
            // Comparing whole sets catches a surplus or misspelt language code as well as a
            // missing one.
            EXPECT_EQ(have, codes);
            if (second) {
                EXPECT_EQ((*it)["en"], it.key()) << "the English text of the second catalogue is its key";
            }
        }
    }
}

TEST(ToUpper, LettersOfEveryScriptTheGameShows) {
    struct Case {
        // The rows with a stray byte split the literal after \xff, because b and B are hex digits
        // and would otherwise be read as part of the escape.
        const char* in;
        const char* language;
        const char* out;
    } cases[] = {
        {"score", "en", "SCORE"},
        {"straße", "de", "STRASSE"},
        {"éàü", "fr", "ÉÀÜ"},
        {"ñandú çöÿ", "es", "ÑANDÚ ÇÖŸ"},
        {"привет ёж", "ru", "ПРИВЕТ ЁЖ"},
        {"istanbul ılık", "tr", "İSTANBUL ILIK"},
        {"i", "en", "I"},
        {"i", "de", "I"},
        {"ı", "en", "I"},
        {"şğ", "tr", "ŞĞ"},
        {"ąęłńż", "en", "ĄĘŁŃŻ"},
        {"简体中文", "zh-hans", "简体中文"},
        {"ハイスコア", "ja", "ハイスコア"},
        {"한국어", "ko", "한국어"},
        {"Already UPPER 123 !?", "en", "ALREADY UPPER 123 !?"},
        {"", "en", ""},
        {"a\xff" "b", "en", "A\xff" "B"},   // a stray byte is kept, the rest still converts
        {"x\xc3", "en", "X\xc3"},           // cut-off sequence at the end
    };
    for (const auto& c : cases) EXPECT_EQ(game::toUpper(c.in, c.language), c.out) << c.in << " / " << c.language;
}
