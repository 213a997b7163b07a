/*
 * Sends a line to the conversation UI through a replaceable hook; the default hook says nothing
 * when there is no UI.
 */
#include "app/growth/GrowthSeams.h"

#include "app/conversation/AIUIManager.h"
#include "engine/log/Log.h"

namespace pibo {

std::function<void(const std::string&)> GrowthSeams::sayLine = [](const std::string& text) {
    if (auto* ui = AIUIManager::Instance()) ui->PlayTuLinVoice(text, 2);
};

void GrowthSeams::SayLine(const std::string& text) {
    if (!sayLine) {
        engine::Log::error("GrowthSeams>>> no speech is wired; line not said: ", text);
        return;
    }
    sayLine(text);
}

}  // namespace pibo
