#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/frame/MonoSington.h"
#include "engine/core/Resources.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace pibo {

// Panel helpers of the main screen and the "bubble" prompt.
class UIManager : public MonoSington<UIManager> {
public:
    struct QuesAreaInfo {
        float minX = 0, maxX = 0, minY = 0, maxY = 0;
    };

    int temUIOrder = 0;
    std::vector<std::string> icons;  // sprite names of the bubble prompt
    engine::Prefab bubble;
    std::weak_ptr<engine::GameObject> tem_bubble;
    QuesAreaInfo _quesAreaInfos;
    std::weak_ptr<engine::GameObject> quiryView;
    std::weak_ptr<engine::InputField> tuLinApi;  // the chat input field of the current turn

    void serialize(engine::FieldBinder& b) override;

    void SetCurUIToLast(int order);
    void SetCurUIRecover();
    void ShowBlackLayer(int pos);
    void NoShowBlackLayer();
    void DisableTouchListener();
    void AbleTouchListener();
    static int transLevel(int level);
    void UpdatePanelInfo(int oldValue, int newValue, engine::Text* text);
    void showIcon(int index);

    // The line and emotion of a bubble sprite; false for a sprite without one.
    static bool BubbleLine(const std::string& sprite, std::string& line, std::string& emotion);

private:
    void onBubbleClick(const std::string& sprite);
    engine::GameObject* blackLayer() const;
};

}  // namespace pibo
