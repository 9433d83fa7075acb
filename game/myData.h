#pragma once
// The shared state of the game: the player record and the run-time values several modules
// share. One instance per Game; modules reach it through the game they belong to.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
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
    bool symbolsOn = false;   // a shape on every block and gate half that names its colour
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

    // The best score of a mode (1 normal, 2 reverse, 3 hardcore; anything else counts as normal).
    std::int64_t& best(std::int64_t m) { return m == 2 ? revBestScore : m == 3 ? hcBestScore : bestScore; }
    std::int64_t best(std::int64_t m) const { return const_cast<Settings*>(this)->best(m); }
};

// One record field: its name and where it lives.
// Counts and sums stop here, on load and in play alike: nothing beyond it is real play, and
// a count kept below it never has to be repaired at the next start.
inline constexpr std::int64_t kMaxCount = 2'000'000'000;
inline void countUp(std::int64_t& field, std::int64_t by = 1) {
    if (by > 0) field = field >= kMaxCount - by ? std::max(field, kMaxCount) : field + by;
}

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

using ColorPair = std::array<engine::Color, 2>;

// The palette and the fixed colour tables.
namespace palette {
constexpr double kDim = 73.0 / 255.0;
constexpr engine::Color cyan{0, 1, 1}, magenta{1, 0, 1}, yellow{1, 1, 0}, blue{0, 0, 1}, red{1, 0, 0}, green{0, 1, 0},
    white{1, 1, 1}, darkCyan{0, kDim, kDim}, darkMagenta{kDim, 0, kDim}, darkYellow{kDim, kDim, 0},
    darkGreen{0, kDim, 0}, darkRed{kDim, 0, 0};
inline std::vector<engine::Color> standardColors() { return {cyan, magenta, yellow, blue, red, green}; }
constexpr ColorPair colorsSet1{cyan, magenta}, colorsSet2{red, green}, colorsSet3{green, red}, colorsSet4{yellow, blue},
    colorsSet5{blue, yellow}, colorsSet6{green, yellow}, colorsSet9{cyan, green}, colorsSet10{red, green},
    colorsSet12{magenta, cyan}, colorsSet13{red, magenta};
constexpr ColorPair revCol1{green, yellow}, revCol2{cyan, red}, revCol3{red, cyan}, revCol4{magenta, green},
    revCol5{green, magenta}, revCol6{yellow, green};
constexpr ColorPair hcCol1{red, magenta}, hcCol2{cyan, blue}, hcCol3{blue, cyan}, hcCol4{yellow, green},
    hcCol5{green, yellow}, hcCol6{magenta, red};
// The shape that names a colour on the board, the same everywhere: one per saturated colour,
// none (an empty path) for any other.
std::string symbolImage(const engine::Color& c);
// Title block colours by mode (1..3).
const std::array<std::array<ColorPair, 6>, 3>& titleColors();
const std::array<engine::Color, 6>& hsTitleColArray();
const std::array<engine::Color, 6>& hsColorArray();
const std::array<engine::Color, 4>& hsColors();
constexpr std::int64_t hsAniSpeed = 250, flashyDel = 100;
const std::array<engine::Color, 3>& modesColorsArray();
const std::array<engine::Color, 3>& modesTxtColorsArray();
const std::array<engine::Color, 5>& txtColorsArray();
const std::array<engine::Color, 4>& menuTxtFillArray();
const std::array<std::array<engine::Color, 3>, 4>& statsColorsArray();
const std::array<engine::Color, 4>& highestSpeedColors();
const std::array<engine::Color, 4>& contColors();
const std::array<engine::Color, 3>& statsColors();
// Channels (0..3) in which two colours agree.
int agreement(const engine::Color& a, const engine::Color& b);
}  // namespace palette

// The state of the run on the board: everything a run reads and changes as it plays, and
// nothing else. One value, so that a recorded run played in between keeps it aside and puts
// it back whole, and a field added here goes with the rest.
struct Run {
    std::int64_t score = 0;
    bool hasTriggeredBest = false;
    bool titleBestSeq = false;
    std::vector<std::string> achievesMade;
    std::optional<bool> resetStats;
    bool allowTap = false;
    bool gateTimerStarted = false;

    // Caterpillar geometry, set by setDeviceSpecific as each run's board is built.
    double blockStartY = 0, blockEndY = 0, blockSpeed = 1000, tailEndY = 0, gateStartY = 0;

    // Run colour state (index 1 is the first entry of each list; entry 0 is unused).
    std::vector<ColorPair> colorSetArray;
    int numColors = 0, gateColorCount = 1, triggerCount = 0;
    ColorPair colors{};
    std::vector<ColorPair> tuteColors;
    std::vector<engine::Color> tempColors = palette::standardColors();
    ColorPair referencePair{};

    // Gate generator and waves.
    double gateSpeed = 200;
    std::int64_t gateInterval = 1000;
    int waveCount = 1, waveCounter = 0, gateCounter = 0;
    int changeInterval = 0, changeColorsInterval = 5, cycleCount = 0;
    int oneSeqMin = 1, oneSeqMax = 2;

    int startColor = 1;   // shared cursor of the colour-cycling effect, 1..4

    // The run's end and the continue: this run's offer, and the rhythm of offers over runs.
    bool hasOffered = false, offerContinue = false;
    int consecGames = 0, randomOffer = 2;

    // The board's own draws (colour pairs and gates); each run seeds it afresh.
    std::mt19937 boardRng;

    bool operator==(const Run&) const = default;
};

struct MyData : Run {
    // Date stamp of today, local time: "DD", "MM" and "MMDD".
    std::string dayOfMonthIs, monthIs, concatTimeStamp;
    const std::int64_t thisVersion = 1;
    std::optional<json> loadedSettings;
    // The stored `totalGames` was there but unusable and was reset: the player is not new,
    // whatever the repaired count says.
    bool totalGamesRepaired = false;
    Settings settings;

    // Run-time values shared by several modules.
    std::string language = "en";
    int langId = 1;
    std::array<std::int64_t, 3> gamesInSession{0, 0, 0};
    engine::Obj fakeFocusObj;
    std::string myFont = "fluctuation_rg", kimb = "fluctuation_rg", future = "FutureMillennium";
    bool isSimulator = false;
    int iOSVersion = 0, androidVersion = 0;

    const double blockSize = 30;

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

    // Gate generator and waves.
    const int numWaves = 6, scoreNum = 1;
    const std::int64_t tuteGateInterval = 1300;
    const std::array<int, 3> wavelimit{20, 20, 10};
    const std::array<double, 6> normSpeed{200, 220, 240, 260, 280, 290}, hcSpeed{280, 290, 295, 300, 310, 320};
    const std::array<std::int64_t, 6> normInterval{1000, 925, 850, 775, 700, 662}, hcInterval{700, 662, 650, 640, 620, 600};
    const std::array<int, 6> oneSeqMinArray{1, 1, 2, 3, 5, 7}, oneSeqMaxArray{2, 2, 4, 6, 7, 15},
        oneSeqMinArrayHC{3, 6, 10, 13, 13, 13}, oneSeqMaxArrayHC{5, 9, 13, 16, 16, 16};
    // The mode's tables, for waves 1..6 (mode 3 hardcore; anything else the normal ones).
    double speedFor(int mode, int wave) const;
    std::int64_t intervalFor(int mode, int wave) const;
    int seqMinFor(int mode, int wave) const;
    int seqMaxFor(int mode, int wave) const;

    bool firstLoad = true;   // from start-up until the title hides for the first time

    // The run's end and the continue.
    double continueFrequency = 2;
    double continueTrigger = 2;   // any number the configuration gives: 1.5 is 1.5
    std::int64_t contTimer = 30000, contThreshold = 10;
    // Not the run's: the engine's timer sets it contTimer after a continue, whatever plays
    // then, and that must stand after a replay.
    bool contTimerAllow = true;
    std::int64_t rateThreshold = 25;
    const std::array<std::int64_t, 10> rateResetArray{100, 300, 500, 700, 900, 1100, 1300, 1500, 1700, 1900};
    std::int64_t sceneSwapTime = 1500;

    // Rewarded video: which network each of five shows prefers (1 AppLovin, 2 Vungle), and
    // whether the close of each network's current video has been announced.
    std::array<int, 5> rewardedPool{1, 1, 1, 2, 2};
    bool applovinEndTrigger = false, vungleEndTrigger = false;
    std::string applovinId, vungleId;

    // The remote configuration in effect and the values applied from it.
    std::string configURL;
    json configData = json::object();
    std::vector<json> rewardedRatioData;   // AppLovin's, then Vungle's, as the document holds them
    std::map<std::string, double> adRatios;   // the seven ratios of the applied section
    // Where the game is available (the share picture shows a store only when it is).
    bool appleOnline = true, androidOnline = false;
    bool showAds = true, showBanners = true;
    double adFrequency = 5;
};

class Game;

// The record's operations.
namespace mydata {
void load(Game& g);                              // read, create or upgrade, then save
void newSettings(Game& g);
MergeReport mergeSettings(Game& g, const json& stored);
// A save that fails is said at once (one line, and the platform's notice) and tried again
// every kSaveRetryMs, never during a run, until one lands; `recordUnsaved` tells meanwhile.
void save(Game& g);
constexpr std::int64_t kSaveRetryMs = 5000;
// The notice of an unsaved record in the language in force (or none once it is saved).
void showUnsavedNotice(Game& g);
void firstEverLoad(Game& g);                     // the install report
bool checkDate(Game& g);                         // true when the day's statistics roll over
int chooseContinue(Game& g);                     // counting runs to wait before the next offer
bool continueWorkout(Game& g);                   // the run's score makes an offer worth it
void rollOverDay(Settings& s);                   // the day's statistics back to 0
void computeDateStamp(Game& g);
void setDeviceSpecific(Game& g);
// The mode of the run on the board: the record's, or the replay's while one plays.
std::int64_t runMode(const Game& g);
// Where an unreadable record was kept, when the last load found one (for the log and tests).
const std::string& lastDamagedCopy(Game& g);
// Colour sets of a run.
void resetColors(Game& g);
void chooseFirstColor(Game& g);
void changeColor(Game& g);
ColorPair drawPair(Game& g);

}  // namespace mydata

}  // namespace game
