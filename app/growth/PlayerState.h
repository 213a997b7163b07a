#pragma once

namespace pibo {

// What has hit the roaming character; read by the movement controller.
enum class PlayerState { NORMAL = 0, DEYE_HIT = 1, CYCLONE_HIT = 2 };

}  // namespace pibo
