#pragma once
#include <string>

#include "app/frame/MonoSington.h"

namespace pibo {

// The parent's daily time limit (an addition beside the maker's app): asks pibo-server for the
// time left today at start and every few minutes. When it is used up Pibo says good night, voice
// mode and idle interaction stop and stay off until the next day or until the limit is lifted.
// A failed or unreadable reply changes nothing.
class TimeLimitCtrl : public MonoSington<TimeLimitCtrl> {
public:
    static constexpr const char* kPath = "/apinew/TimeLeft";
    static constexpr double kAskEverySeconds = 180;
    // The first question waits for the start-up's greeting, which would cut a good-night line said
    // before it.
    static constexpr double kFirstAskAfterSeconds = 5;
    static constexpr const char* kGoodNight = "今天我们玩得真开心，Pibo要去睡觉啦，明天再来找我玩吧，晚安！";
    static constexpr const char* kNotice = "今天和Pibo玩的时间到了，明天再来吧";

    // The day's time is used up.
    bool reached = false;

    void start() override;
    void askTimeLeft();
    // For what the limit stops: true (and the child is told) while the time is used up.
    bool refuse();

private:
    engine::FrameTask AskTimeLeftIE();
    void reach();
    void lift();
};

}  // namespace pibo
