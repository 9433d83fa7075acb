#pragma once
// Score sharing: the share picture and the platform's share sheet.
#include <string>

namespace game {

class Game;

constexpr int kShareWidth = 800, kShareHeight = 400;
constexpr const char* kShareImage = "shareImage.png";

// Composes the share picture of the current mode's best and the last score and saves it
// as "shareImage.png" in the documents folder, 800 x 400 pixels on every screen.
void processShareImage(Game& g);
// Opens the platform's share sheet (the iOS or the Android path); releases the touch lock.
void shareActivity(Game& g);
// The desktop's share panel also saves the mode's best run as a replay file, when there is one.
void offerSaveReplay(Game& g);
void shareActivityIos(Game& g);
void shareActivityAndroid(Game& g);
// The share text of each platform, in the current language.
std::string shareTextIos(Game& g);
std::string shareTextAndroid(Game& g);

}  // namespace game
