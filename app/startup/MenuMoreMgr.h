#pragma once
#include <memory>
#include <vector>

#include "app/frame/MonoSington.h"
#include "engine/ui/Toggle.h"

namespace pibo {

// The "more" menu: entries that hand over to the host's screens.
class MenuMoreMgr : public MonoSington<MenuMoreMgr> {
public:
    std::weak_ptr<engine::GameObject> content;
    std::vector<std::weak_ptr<engine::GameObject>> loginContents;
    std::weak_ptr<engine::Toggle> toggleBtn;

    void serialize(engine::FieldBinder& b) override;
    void SwitchReLoginStatus(bool isOn);
    void onClose();
    void SwitchInterface(int pos);
};

}  // namespace pibo
