#pragma once
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/task/FrameTask.h"

namespace pibo {

// What homework, reading and exercise share: about 100 seconds of motions with props around
// Pibo, a status label, the main HUD hidden until the end. A stop ends it at once without
// calling onComplete; a completion restores the scene and then calls it.
class TimedActivityCtrl : public engine::Component {
public:
    static constexpr double kBudgetSeconds = 100;

    std::vector<std::weak_ptr<engine::GameObject>> expObjs;  // expression target of each level
    std::weak_ptr<engine::GameObject> UI;                    // holds "statedisplay/Text"
    int level = 1;
    std::weak_ptr<engine::GameObject> curPlr;
    std::string text;
    std::function<void()> onComplete;

    void serialize(engine::FieldBinder& b) override;

    void act(int level, std::string text, std::function<void()> onComplete);
    void doStop();
    bool running() const { return running_; }

    // Adds a step to the running sum; true when this step brings it to the budget, so that the
    // activity ends when the step's wait does.
    static bool addToBudget(double& sum, double stepSeconds);
    // For i from 0 to n-2, swaps entry n-i-1 with one drawn uniformly from 0..n-i-1.
    template <class T>
    static void shuffle(std::vector<T>& v, std::mt19937& rng) {
        const size_t n = v.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            const size_t last = n - i - 1;
            const size_t j = std::uniform_int_distribution<size_t>(0, last)(rng);
            std::swap(v[j], v[last]);
        }
    }

    std::mt19937 rng{std::random_device{}()};

protected:
    virtual const char* statusText() const = 0;
    virtual const char* completionLine() const = 0;
    // Homework and reading say `text` at the start; the exercise speaks its own lines.
    virtual bool saysText() const { return true; }
    // Runs in act before the task starts: props, sound.
    virtual void begin() {}
    virtual engine::FrameTask run() = 0;
    virtual void restoreAfterCompletion() = 0;
    virtual void restoreAfterStop() = 0;

    // The last thing run() does.
    void complete();
    // The tables have rows for levels 1 to 5; the custom model (6) takes row 5's.
    int row() const;
    engine::GameObject* model();
    engine::GameObject* expressionRig();
    engine::GameObject* bodyRig();
    void expression(const std::string& motion, float seconds);
    void body(const std::string& motion, float seconds);
    // Deactivates the expression rig and activates the body rig.
    void showBodyRig();
    void showExpressionRig();
    void setPiboPosition(engine::Vec3 p);
    void setPiboEuler(engine::Vec3 e);

private:
    void showStatus(bool on);
    void endCommon();

    bool running_ = false;
    engine::TaskHandle task_;
};

}  // namespace pibo
