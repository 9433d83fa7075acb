#pragma once
// The shared state of the game: the player record and the run-time values several modules
// share. One instance per Game; modules reach it through the game they belong to.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Display.h"

namespace game {

using json = nlohmann::json;

// The player record, saved as "settings.json". Members the game does not know are kept in
// `extra` and written back unchanged.
struct Settings {
    std::int64_t version = 1;
    std::int64_t mode = 1;
    bool sfxOn = true;
    bool loadTute = true;
    std::string language = "en";
    bool pushShown = false;
    std::string resetStatsDate;

    std::int64_t totalGames = 0, normalGames = 0, reverseGames = 0, hcGames = 0;
    std::int64_t lastScore = 0;
    std::int64_t bestScore = 0, revBestScore = 0, hcBestScore = 0;
    std::int64_t totalScores = 0, totalScoresRev = 0, totalScoresHc = 0;
    std::int64_t continueCount = 0, continueCountRev = 0, continueCountHc = 0;
    std::string highestSpeed = "S1", highestSpeedRev = "S1", highestSpeedHc = "S1";

    std::int64_t totalGamesToday = 0, totalGamesTodayNorm = 0, totalGamesTodayRev = 0, totalGamesTodayHc = 0;
    std::int64_t bestScoreToday = 0, bestScoreTodayRev = 0, bestScoreTodayHc = 0;
    std::int64_t totalScoresToday = 0, totalScoresTodayRev = 0, totalScoresTodayHc = 0;

    std::int64_t rateCount = 0;
    bool hasRated = false;

    std::vector<bool> playsBooleans = std::vector<bool>(8, false);
    std::vector<bool> pointsBooleans = std::vector<bool>(6, false);
    std::vector<bool> pointsBooleansRev = std::vector<bool>(6, false);
    std::vector<bool> pointsBooleansHc = std::vector<bool>(6, false);
    std::vector<bool> speedBooleans = std::vector<bool>(6, false);
    std::vector<bool> speedBooleansRev = std::vector<bool>(6, false);
    std::vector<bool> speedBooleansHc = std::vector<bool>(6, false);
    std::vector<bool> continueBooleans = std::vector<bool>(6, false);

    json extra = json::object();
};

// One record field: its name and where it lives.
struct SettingsField {
    const char* name;
    std::variant<std::int64_t Settings::*, bool Settings::*, std::string Settings::*, std::vector<bool> Settings::*>
        member;
};
const std::vector<SettingsField>& settingsFields();

// What a stored record turned into when it was read.
struct MergeReport {
    std::vector<std::string> filled;     // absent members given their new-record value
    std::vector<std::string> repaired;   // members of the wrong type or out of range, reset or clamped
};

// Fills `s` from a stored JSON object: present members keep their value; absent ones get
// the new-record value. A member of the wrong type cannot be used and gets the new-record
// value too; whole numbers are clamped to 0 and above.
MergeReport mergeInto(Settings& s, const json& stored);
json toJson(const Settings& s);

struct BuildConfig {
    std::string analyticsKeyApple, analyticsKeyAndroid;
    std::string pushAppId, androidSenderId;
    std::string qlAppStoreId, androidPackage;
    std::string supportEmail, webSite, socialPage, socialPageWeb, shareLink;
    std::string settingsDocumentURL, promotionServiceURL, promotionGameId;
    json all = json::object();   // every value of the file, for the modules that name more
};

struct MyData {
    // Date stamp of today, local time: "DD", "MM" and "MMDD".
    std::string dayOfMonthIs, monthIs, concatTimeStamp;
    const std::int64_t thisVersion = 1;
    std::optional<json> loadedSettings;
    Settings settings;

    // Run-time values shared by several modules.
    std::string language = "en";
    int langId = 1;
    std::int64_t score = 0;
    std::array<std::int64_t, 3> gamesInSession{0, 0, 0};
    bool hasTriggeredBest = false;
    bool titleBestSeq = false;
    std::vector<std::string> achievesMade;
    engine::Obj fakeFocusObj;
    std::string myFont = "fluctuation_rg", kimb = "fluctuation_rg", future = "FutureMillennium";
    bool isSimulator = false;
    int iOSVersion = 0, androidVersion = 0;
    std::optional<bool> resetStats;
    bool allowTap = false;
    bool gateTimerStarted = false;

    // Caterpillar geometry, set by setDeviceSpecific.
    const double blockSize = 30;
    double blockStartY = 0, blockEndY = 0, blockSpeed = 1000, tailEndY = 0, gateStartY = 0;

    // Localization: picker names, codes, per-language sizes and the shared text lists.
    std::vector<std::string> langTxtArray, languageCodes;
    double txt_sz_titleBest = 28, yAl_titleBest = 13, modeBuLangDiff = 0, txt_tap_gp = 18;
    engine::Color cl_tap_gp{0, 0, 0};
    double shape_sz_tap_gp = 30, gpTuteTxtSize = 38, txt_sz_item_set = 18, txt_sz_tute_set = 22,
           txt_sz_close = 20, txt_sz_rate = 30, txt_sz_cont = 30, pauseSize = 55, txt_sz_quit = 30,
           txt_sz_quit_title = 30, txt_sz_modes = 24, statsMode_sz = 24, contHighSize = 19,
           socialBestTxtSz = 48, socialScoreTxtSz = 48, socialDiff = 0;
    std::string justSpace = " ";
    std::vector<std::string> modeSelTxtArray, statsModeArray, statsHeadingArray, menuTxtArray;

    BuildConfig config;
};

class Game;

// The record's operations.
namespace mydata {
void load(Game& g);                              // read, create or upgrade, then save
void newSettings(Game& g);
MergeReport mergeSettings(Game& g, const json& stored);
void save(Game& g);                              // the storage's success flag is ignored
void firstEverLoad(Game& g);                     // the install report
bool checkDate(Game& g);                         // true when the day's statistics roll over
void rollOverDay(Settings& s);                   // the day's statistics back to 0
void computeDateStamp(Game& g);
void setDeviceSpecific(Game& g);
// Where an unreadable record was kept, when the last load found one (for the log and tests).
const std::string& lastDamagedCopy(Game& g);
}  // namespace mydata

}  // namespace game
