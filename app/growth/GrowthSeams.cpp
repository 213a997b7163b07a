#include "app/growth/GrowthSeams.h"

#include "engine/log/Log.h"

namespace pibo {

std::function<void(const std::string&)> GrowthSeams::sayLine;

void GrowthSeams::SayLine(const std::string& text) {
    if (!sayLine) {
        engine::Log::error("GrowthSeams>>> no speech is wired; line not said: ", text);
        return;
    }
    sayLine(text);
}

}  // namespace pibo
