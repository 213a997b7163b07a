#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Resources.h"
#include "engine/json/Json.h"
#include "engine/tween/Sequence.h"

namespace engine {
class GameObject;
}

namespace pibo {

// What every magic trick shares: the start (HUD hidden, the status shown, the popup mask
// transparent), the end (all of it restored, the music back, idle interaction re-armed) and the
// stop at once. A trick builds its props and its timeline in effect(); the times of its steps
// come from its authored `timetable`, seconds from the start of the effect.
class MagicTrick : public engine::Component {
public:
    std::weak_ptr<engine::GameObject> container3D;  // props fly into it
    std::weak_ptr<engine::GameObject> UI;           // holds "statedisplay"
    engine::Json timetable;                         // step name -> seconds

    int level = 1;
    bool running = false;
    engine::Sequence seq;

    void serialize(engine::FieldBinder& b) override;

    void work();
    // Stops at once: the same as the end but idle interaction is not re-armed.
    void doStop();
    // Seconds of a step of the timetable (0, logged, when the table lacks it).
    double at(const char* step) const;

protected:
    virtual void effect() = 0;
    // The flower keeps the music's volume at its end.
    virtual bool keepsMusicVolume() const { return false; }
    virtual void onStopped() {}

    // Ends the trick: the last step of every timeline.
    void finish();
    // A prop from `tpl` under `parent`, destroyed when the trick ends; one that `endsItself`
    // (a bird still flying) is left to finish at the end and destroyed only by a stop.
    engine::GameObject* prop(const engine::Prefab& tpl, engine::GameObject* parent, bool endsItself = false);
    // Moves a prop into the 3D container where it is now.
    void toContainer(engine::GameObject* o);
    // Flies `o` along its forward direction by `distance` over `seconds`.
    void flyForward(engine::GameObject* o, float distance, double seconds, bool destroyOnArrival);
    // A fresh timeline owned by this trick's object (the one before it is killed).
    void newSequence();
    // `fn` runs on the timeline at the time the timetable gives step `name`.
    void step(const char* name, std::function<void()> fn);

    static void sound(int i, float volume);
    static void say(const std::string& line);
    // A music clip, at `volume` unless it is negative (the volume is left as it is).
    static void playMusic(int clip, float volume);
    // The current model with the body rig (1) or expression rig (0) shown; the rig or null.
    static engine::GameObject* rig(int isHead);
    static void bodyMotion(const std::string& motion);
    static engine::GameObject* rHand(int level);
    static engine::GameObject* lHand(int level);
    static engine::GameObject* head(int level);
    template <class T>
    static T byLevel(const std::vector<T>& table, int level, T def) {
        if (table.empty()) return def;
        const int i = level < 1 ? 0 : level > int(table.size()) ? int(table.size()) - 1 : level - 1;
        return table[size_t(i)];
    }

private:
    void restore(bool rearm);
    void destroyProps(bool all);

    struct Prop {
        std::weak_ptr<engine::GameObject> obj;
        bool endsItself;
    };
    std::vector<Prop> props_;
};

}  // namespace pibo
