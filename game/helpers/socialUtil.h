#pragma once
// Score sharing: the share picture and the platform's share sheet.
namespace game {
class Game;
// Draws and stores the share picture. The picture arrives with score sharing; for now nothing.
void processShareImage(Game& g);
// Opens the share sheet; releases the touch lock in every case.
void shareActivity(Game& g);
}  // namespace game
