#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace pibo {

// The hint panel: explains one feature the first time the child opens it, then closes by itself.
class NoviceGuideBranch : public engine::Component {
public:
    std::vector<std::shared_ptr<engine::AudioClip>> clips;  // equip, grow, task, deye, jmp
    std::string fun;                                        // the feature shown

    void serialize(engine::FieldBinder& b) override;
    void awake() override;
    void onEnable() override;

    void show(const std::string& feature);
    void hide();

private:
    void finished();
    std::weak_ptr<engine::GameObject> txtbox_, text_;
};

}  // namespace pibo
