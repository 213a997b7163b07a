#pragma once
#include <map>
#include <memory>
#include <string>

#include "app/frame/MonoSington.h"

namespace pibo {

// The popup layer above everything, its dimming mask and the one toast line.
class PopupManager : public MonoSington<PopupManager> {
public:
    enum class MaskDisplayMode { NORMAL = 0, TRANSPARENT = 1 };
    static constexpr double kToastSeconds = 3.5;

    std::weak_ptr<engine::GameObject> PopupCanvas;
    std::weak_ptr<engine::GameObject> PopupMaskCanvas;  // its first child is the mask
    std::map<std::string, std::weak_ptr<engine::GameObject>> temParentList;
    std::map<std::string, std::weak_ptr<engine::GameObject>> temGOList;
    engine::TaskHandle toastTask;
    std::weak_ptr<engine::GameObject> toastGO;

    void serialize(engine::FieldBinder& b) override;
    void Init();
    void AddUIInPopup(engine::GameObject* panel);
    void RemoveUIInPopup(engine::GameObject* panel, bool isDestroy);
    // Takes a panel out like RemoveUIInPopup, but back to the place it had in its parent when it
    // was first added: a menu that opens and closes again and again then opens in one place.
    void ReturnUIFromPopup(engine::GameObject* panel);
    void changeMaskDisplay(MaskDisplayMode mode);
    void ToastMsg(const std::string& msg);

private:
    std::map<std::string, engine::Vec3> homePositions_;  // local position before the first add
    engine::GameObject* mask() const;
    void hideMaskWhenEmpty();
    engine::FrameTask ToastIE(std::string msg);
};

}  // namespace pibo
