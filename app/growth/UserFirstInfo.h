#pragma once
#include <functional>
#include <string>

#include "app/frame/BackendApi.h"
#include "app/frame/MonoSington.h"
#include "engine/task/FrameTask.h"

namespace pibo {

// The growth summary of the user-first record as numbers, and the fan-out to the growth widgets
// when it arrives at start-up.
class UserFirstInfo : public MonoSington<UserFirstInfo> {
public:
    int level = 1;         // "level"
    float pcoin = 0;       // "price"
    int energon = 0;       // "power": blocks owned
    int hasSignIn = 0;     // "qiandao": non-zero once signed in today
    float levelUp = 0;     // "levelUp": progress to the next level, percent
    int energonEat = 0;    // "powerEat": blocks eaten today
    bool arrived = false;  // a reply has filled the fields at least once

    void Init(const std::string& token);
    // onComplete runs only when the backend answered with code 200, after the fields are filled.
    engine::TaskHandle reqData(const std::string& token, std::function<void()> onComplete);
    void onGetUserFirstInfo();
    // The coin and block widgets show this record's balances.
    void showBalances() const;
    // The feeding widget shows, with this record's blocks and the day's count.
    void showFeeding() const;
    // Fills the fields from a reply's "data"; numbers are read from numbers or from text, and a
    // missing or unreadable value leaves its field as it was.
    void readData(const Json& data);

private:
    engine::FrameTask reqDataIE(std::string token, std::function<void()> onComplete);
};

}  // namespace pibo
