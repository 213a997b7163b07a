#pragma once
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/frame/BackendApi.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/MonoSington.h"
#include "engine/anim/Material.h"
#include "engine/core/Math.h"
#include "engine/core/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace pibo {

// The energy-block widget: blocks owned, the day's bar of blocks eaten, and feeding Pibo with
// its effects: the flying block, the glow, Pibo's act, the rising number and the face cover.
class EnergonCtrl : public MonoSington<EnergonCtrl> {
public:
    // Blocks that can be eaten per day; the day bar fills by 1/5 per block.
    static constexpr int MAX_COUNT = 5;

    // Seconds of the effects.
    static constexpr double kJumpSeconds = 1;
    static constexpr double kGlowPeakSeconds = 0.5;  // the power effect shows
    static constexpr double kFreezeSeconds = 1.5;    // levels 4 and 5 hold their pose
    static constexpr double kActEndSeconds = 2;      // glow restored, the second motion, widget back
    static constexpr double kNumberSeconds = 3.5;

    // The widget: a button with children "icon_bar", "icon_lightning", "icon_cover", "num/Text".
    std::weak_ptr<engine::GameObject> view;
    engine::Prefab EnergonFB;           // the flying block
    engine::Prefab ExpNumFB;            // the rising number
    std::vector<std::string> coverTex;  // face-cover emission textures; 0, 1, 2 and 5 are used

    std::weak_ptr<engine::GameObject> curPlr;  // the current level model
    Json jd;                                   // the last feeding reply
    bool up = false;                           // the last feeding raised the level

    void serialize(engine::FieldBinder& b) override;

    // The widget's button: feed one block.
    void onIconClick();
    void showUI(bool b);
    // Shows the number of blocks owned.
    void updateNum(int n);
    // Fills the day bar to n / 5 in half a second; a full bar lights the lightning icon.
    void updateNumEat(int n);
    // Pibo's face cover follows the blocks eaten today.
    void updateFaceCoverByNumEat();

    engine::Text* numTxt();
    engine::Image* iconBar();
    engine::GameObject* iconLightning();
    engine::Button* iconBtn();

    static engine::Vec3 energonEndPos(int level);
    static engine::Vec3 powerEffectPos(int level);
    static engine::Vec3 expNumPos(int level);

private:
    struct Glow {
        std::shared_ptr<engine::Material> mat;
        engine::Color color;
        std::string texture;
    };

    engine::FrameTask reqEatIE();
    void onEaten(const Json& reply);
    void flyBlock(int level);
    engine::FrameTask landBlockIE(std::weak_ptr<engine::GameObject> blockRef, int level);
    void startEffects(int level);
    engine::FrameTask glowAndActIE(int level);
    void numberEffect(int level);
    void afterNumber();
    void refuse(int level);

    void glowOn(int level);
    void glowOff();
    void act(int level, int step);
    void setButton(bool on);
    void say(const std::string& line, VoiceMode mode);
    int pick(int from, int to);
    engine::GameObject* model();
    engine::GameObject* powerEffect();

    std::vector<Glow> glow_;  // the materials the glow changed, with what to restore
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace pibo
