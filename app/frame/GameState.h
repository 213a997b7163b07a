#pragma once

namespace pibo {

// NORMAL: ordinary play. WAKEUP: voice wake-up is listening (or a panel that needs it is open).
enum class GameState { NORMAL = 0, WAKEUP = 1 };

}  // namespace pibo
