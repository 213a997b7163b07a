#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/task/FrameTask.h"
#include "engine/ui/Text.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

namespace pibo {

// The task guide: sends the child to one of the centres, and when the child is back from one
// decides whether that was the task (coins, health and a celebration) or a free visit.
class TaskGuideMgr : public engine::Component {
public:
    static const std::array<const char*, 5> TASKS;
    static const std::array<const char*, 3> OTHER_TASKS;
    static const std::array<engine::Vec3, 5> PLR_FIN_POS;
    static const std::array<engine::Vec3, 5> PLR_FIN_RO;

    std::weak_ptr<engine::GameObject> descBox;
    std::weak_ptr<engine::Text> desc;
    std::weak_ptr<engine::GameObject> iconRun;
    std::weak_ptr<engine::GameObject> iconFin;
    std::weak_ptr<engine::AudioSource> audioSource;
    std::shared_ptr<engine::AudioClip> challengeTaskClip;
    std::vector<std::shared_ptr<engine::AudioClip>> otherTaskClips;
    std::shared_ptr<engine::AudioClip> finMusic, firework, finTaskClip, papaClip;
    std::weak_ptr<engine::GameObject> jmpIconContainer;
    std::weak_ptr<engine::GameObject> taskSign;
    std::weak_ptr<engine::GameObject> menuSign;
    std::weak_ptr<engine::GameObject> updateEffect;

    // The scene's task guide (searched once, and again after it has gone).
    static TaskGuideMgr* getActiveInst();

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    void run();
    void startChallengeTask();
    void startOtherTask();
    void playTaskIconAnim(const std::string& task, bool play);
    void askForFinishTask(const std::string& task);
    void recoverTaskState();
    void updateTaskSign();
    void adjustPlayerPos(const std::string& task);
    void adjustPlayer(const std::string& task);
    void finTaskAnim();
    void finTaskBannerAnim();
    void startTaskAnim();
    void ChangeCamToCom();

    // "故事中心" and the others; "" for names that are no centre.
    static std::string getJMPCNName(const std::string& task);
    // "前往[" + Chinese name + "]".
    static std::string getTaskDesc(const std::string& task);
    // Index in TASKS, -1 when the name is not there.
    static int indexOf(const std::string& task);

private:
    engine::FrameTask finishTask(std::string task);
    engine::FrameTask finishFreeTask(std::string task);
    engine::FrameTask taskAnimIE(std::weak_ptr<engine::GameObject> borderRef,
                                 std::weak_ptr<engine::GameObject> lightRef);
    engine::FrameTask slideInIE(std::weak_ptr<engine::GameObject> imageRef);
    void setGoal(const std::string& text);
    void playOnce(const std::shared_ptr<engine::AudioClip>& clip);
    void setEffect(const char* name, bool on);
    engine::GameObject* effectObj(const char* name);
    static int randomBetween(int lo, int hi);
};

}  // namespace pibo
