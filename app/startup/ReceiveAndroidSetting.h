#pragma once
#include <string>

#include "app/startup/BaseReceiveAndroid.h"

namespace pibo {

// Handles the host's messages: the login token, habit refresh, Spark replies, audio length.
class ReceiveAndroidSetting : public BaseReceiveAndroid<ReceiveAndroidSetting> {
public:
    void HostMethod(const std::string& token) override;
    void UpdateXgdk(const std::string& active) override;
    void XFYunMsg(const std::string& content) override;
    void CallbackSendAudioLength(const std::string& result);

private:
    static engine::FrameTask RefreshHabitIE();
    static engine::FrameTask RefreshPcoinIE();
};

}  // namespace pibo
