#pragma once
#include <string>

#include "app/frame/GameState.h"
#include "app/frame/Sington.h"

namespace pibo {

// Process-wide switches, the login token and the interaction state.
class GlobalConfig : public Sington<GlobalConfig> {
public:
    // The switches start from their defaults; isUseASLogin comes from the configuration.
    GlobalConfig();

    bool isUseASLogin = true;
    bool isUpdatable = true;
    bool isSwitchWithMusic = false;
    std::string Ttoken;
    int SUPER_TALK = 0;
    GameState _gameState = GameState::NORMAL;

    // The settings store key "token" is the source of truth: read again on every call.
    std::string GetToken();
    // Writes the store only when the value changes, so reading the token costs no write.
    void SetToken(const std::string& token);
    GameState gameState() const { return _gameState; }
    void changeGameState(GameState s) { _gameState = s; }
};

}  // namespace pibo
