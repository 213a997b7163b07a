#pragma once

namespace pibo {

// The kinds of input that end in the body-reaction controller.
enum class AdvInputType {
    NOTHING = 0,           // a single tap on Pibo
    SHAKE = 1,             // the phone was shaken
    CON_TAP = 2,           // a triple tap anywhere
    SWIPE_HORIZONTAL = 3,  // a swipe to the left or right
    SWIPE_UP = 4,          // a swipe upwards
    LONG_PRESS = 5,        // a long press anywhere
};

// The enum name, for log lines ("UNKNOWN" for other values).
inline const char* AdvInputTypeName(AdvInputType t) {
    switch (t) {
    case AdvInputType::NOTHING: return "NOTHING";
    case AdvInputType::SHAKE: return "SHAKE";
    case AdvInputType::CON_TAP: return "CON_TAP";
    case AdvInputType::SWIPE_HORIZONTAL: return "SWIPE_HORIZONTAL";
    case AdvInputType::SWIPE_UP: return "SWIPE_UP";
    case AdvInputType::LONG_PRESS: return "LONG_PRESS";
    }
    return "UNKNOWN";
}

}  // namespace pibo
