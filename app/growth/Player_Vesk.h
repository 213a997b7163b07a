#pragma once
#include <string>

#include "app/growth/PlayerData.h"

namespace pibo {

// The user-info reply as a whole.
struct Player_Vesk {
    std::string msg;
    int code = 0;
    PlayerData data;

    template <class V>
    void fields(V& v) {
        v("msg", msg);
        v("code", code);
        v("data", data);
    }
};

}  // namespace pibo
