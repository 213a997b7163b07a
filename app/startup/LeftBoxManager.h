#pragma once
#include <memory>
#include <vector>

#include "app/frame/MonoSington.h"

namespace pibo {

// The left box of the main screen: a column of buttons that fold in and out.
class LeftBoxManager : public MonoSington<LeftBoxManager> {
public:
    std::vector<std::weak_ptr<engine::GameObject>> GOLists;

    void serialize(engine::FieldBinder& b) override;
    void start() override;
    void SwitchStatus(bool isOn);
    void TurnToVesk_HabitFunc();
};

}  // namespace pibo
