#pragma once
// What the settings' support button sends.
namespace game {

class Game;

extern const char* const kSupportSubject;
extern const char* const kSupportBody;

// Opens the platform's e-mail form to the support address; where it has none, an alert
// shows the address with a button that copies it.
void sendSupportMail(Game& g);

}  // namespace game
