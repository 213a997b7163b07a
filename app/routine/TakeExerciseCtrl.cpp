/*
 * Runs the exercise activity as a timed sequence of motions with spoken lines. begin() picks the
 * motion list for the level and starts the props and music, and run() then plays shuffled motions
 * until the time budget is used up. The restore methods undo what begin() set up. run() works on
 * the `config` list, so begin() has to come first. Level 1 moves only the face, and the other
 * levels use the body rig.
 */
#include "app/routine/TakeExerciseCtrl.h"

#include "app/frame/LineSpeaker.h"
#include "app/frame/MusicManeger.h"
#include "app/routine/TakeExerciseMusVisCtrl.h"
#include "engine/anim/Animator.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace engine {
template <>
struct FieldTraits<pibo::TakeExerciseCtrl::ConfigItem> {
    // Both fields are checked before either is assigned, so a malformed entry gives a warning and
    // leaves `v` untouched instead of half filled.
    static void read(const Json& j, pibo::TakeExerciseCtrl::ConfigItem& v, FieldBinder& b) {
        if (!j.is_object() || !j.contains("animName") || !j["animName"].is_string() || !j.contains("dur") ||
            !j["dur"].is_number()) {
            b.warn("a motion entry is {\"animName\": text, \"dur\": seconds}");
            return;
        }
        v.animName = j["animName"].get<std::string>();
        v.dur = j["dur"].get<float>();
    }
    static void write(Json& j, const pibo::TakeExerciseCtrl::ConfigItem& v, FieldBinder&) {
        j = Json{{"animName", v.animName}, {"dur", v.dur}};
    }
};
}  // namespace engine

namespace pibo {

// Built-in motion lists and lines, with each duration in seconds. serialize() binds the same
// members by name. The durations set both how long a step is waited for and how much of the budget
// it uses, so a changed motion needs a matching duration.
TakeExerciseCtrl::TakeExerciseCtrl() {
    level1Config = {{"blink-Idle3", 3.801f},
                    {"blink-Angry2", 5.802f},
                    {"blink-Sad1", 7.464f},
                    {"happy-hello", 5.601f},
                    {"happy-Happy1", 7.8f}};
    level2Config = {{"Body2", 6.801f}, {"Foot2", 5.433f}, {"Foot4", 7.101f}, {"Foot3", 7.467f}};
    level3Config = {{"Body4", 5.433f}, {"Body3", 4.733f}, {"Hand1", 5.601f}, {"Foot2", 4.334f}, {"Foot3", 8.066f}};
    level4Config = {{"Body1", 12.367f}, {"Hand1", 4.867f}, {"Hand3", 5.8f},
                    {"Foot2", 6.334f},  {"Foot3", 4.934f}, {"Foot4", 7.333f}};
    level5Config = {{"Hand1", 12.6835f}, {"Foot1", 6.501f}, {"Foot3", 3}, {"Foot4", 8.833f}};
    startTexts = {"我锻炼,我健康,我快乐。", "现在是运动时间，一起来做运动哦~"};
    texts = {"动起来，动起来~", "一二三四五六七八，二二三四五六七八", "运动健康，快乐成长", "加强运动，增强体质",
             "坚持锻炼，身体健康"};
}

void TakeExerciseCtrl::serialize(engine::FieldBinder& b) {
    TimedActivityCtrl::serialize(b);
    b("takeExerciseObj", takeExerciseObj)("takeExerciseMusVisCtrl", takeExerciseMusVisCtrl);
    b("level1Config", level1Config)("level2Config", level2Config)("level3Config", level3Config)(
        "level4Config", level4Config)("level5Config", level5Config);
    b("startTexts", startTexts)("texts", texts);
}

void TakeExerciseCtrl::begin() {
    const std::vector<ConfigItem>* lists[] = {&level1Config, &level2Config, &level3Config, &level4Config,
                                              &level5Config};
    // row() must be within 1..5; row 1 selects lists[0], which is level1Config. The list is
    // copied, so the shuffling in run() does not disturb the bound lists.
    config = *lists[row() - 1];
    if (auto* props = engine::alive(takeExerciseObj))
        props->setActive(true);
    else
        engine::Log::error("TakeExerciseCtrl>>> no light-show props in the scene");
    if (auto* m = MusicManeger::Instance()) {
        m->PlayTakeExerciseMusic(true);
        m->toggleMusic(false);
    }
}

engine::FrameTask TakeExerciseCtrl::run() {
    shuffle(config, rng);
    shuffle(texts, rng);
    // config[step] below needs at least one entry. Calling complete() here still ends the activity
    // in the normal way when a list is empty.
    if (config.empty()) {
        engine::Log::error("TakeExerciseCtrl>>> no motions for level ", level);
        complete();
        co_return;
    }
    size_t step = 0, line = 0;
    double sum = 0;
    bool first = true;
    for (bool last = false; !last;) {
        // The entry is copied because the list may be reshuffled before the wait at the end of the
        // step. A reference could then point to another motion and give the wrong duration.
        const ConfigItem item = config[step];
        if (level == 1) {
            expression(item.animName, item.dur);
        } else {
            showBodyRig();
            body(item.animName, item.dur);
        }
        if (auto* ai = LineSpeaker::Current()) {
            if (first && !startTexts.empty())
                ai->PlayTuLinVoice(startTexts[std::uniform_int_distribution<size_t>(0, startTexts.size() - 1)(rng)],
                                   VoiceMode::WithFrame);
            else if (!first && line < texts.size())
                ai->PlayTuLinVoice(texts[line], VoiceMode::VoiceOnly);
            // Saying a line turns the background music back on; the exercise keeps it off.
            if (auto* m = MusicManeger::Instance()) m->toggleMusic(false);
        }
        first = false;
        // The text index moves on after every step, the first included.
        last = addToBudget(sum, item.dur);
        // The position is advanced only if another step follows. With the four motions of level 2,
        // step goes 0, 1, 2, 3; the next increment gives 4, so it returns to 0 and a new order is
        // drawn. A motion can therefore repeat across two rounds.
        if (!last) {
            if (++step >= config.size()) {
                step = 0;
                shuffle(config, rng);
            }
            // The lines have their own cycle, independent of the motions. Since the first step
            // also advances it, the second step speaks texts[1]. An empty list keeps `line` at 0,
            // and the bounds check above then skips speaking.
            if (++line >= texts.size()) {
                line = 0;
                shuffle(texts, rng);
            }
        }
        // The wait comes after the budget check, so the motion that uses up the budget still plays
        // for its full duration before complete() is called.
        co_await engine::seconds(item.dur);
    }
    complete();
}

void TakeExerciseCtrl::restoreAfterCompletion() {
    if (auto* m = MusicManeger::Instance()) {
        m->PlayTakeExerciseMusic(false);
        m->toggleMusic(true);
    }
    if (auto* vis = engine::alive(takeExerciseMusVisCtrl)) vis->doStop();
    if (auto* props = engine::alive(takeExerciseObj)) props->setActive(false);
}

// Stopping does the same clean-up as completion and also returns Pibo to idle, since a motion may
// be cut off midway. The level decides whether the face or the body rig is reset, matching the
// choice in run().
void TakeExerciseCtrl::restoreAfterStop() {
    restoreAfterCompletion();
    if (level == 1) {
        expression("blink-idle", 0);
    } else {
        showBodyRig();
        if (auto* b = bodyRig())
            if (auto* a = b->getComponent<engine::Animator>()) a->play("idle", 0);
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::TakeExerciseCtrl)
