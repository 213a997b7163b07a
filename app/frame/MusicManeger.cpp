/*
 * Drives one audio source per kind of sound, so that each can be started or stopped without
 * touching the others. The sources and clip lists are bound by serialize, and callers choose
 * effects and music by index into those lists. Sources are held weakly and looked up on each call;
 * when one is gone, the call does nothing. Init returns the shared sources to a known state.
 */
#include "app/frame/MusicManeger.h"

#include <random>

#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

using engine::AudioSource;

void MusicManeger::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("effectClips", effectClips)("musicClips", musicClips)("exerciseMusicClips", exerciseMusicClips);
    b("sourceMusic", sourceMusic)("talkMusic", talkMusic)("effectMusic", effectMusic)(
        "takeExerciseMusic", takeExerciseMusic)("storyMusic", storyMusic)("keyboardSound", keyboardSound);
}

std::shared_ptr<engine::AudioClip> MusicManeger::at(const std::vector<std::shared_ptr<engine::AudioClip>>& v, int i,
                                                    const char* list) {
    // An index outside the list and an empty slot are treated alike: with 3 clips, index 3 logs a
    // warning and gives null, on which the callers return.
    if (i < 0 || size_t(i) >= v.size() || !v[size_t(i)]) {
        engine::Log::warning("MusicManeger>>> no clip ", i, " in ", list);
        return nullptr;
    }
    return v[size_t(i)];
}

void MusicManeger::Init() {
    ChangeMusicVolume(MUSIC_DEFAULT_VOLUME);
    // These sources outlive a reload of the main scene; the activities that played on them and
    // the conversation that paused the music do not.
    PlayTakeExerciseMusic(false);
    stopStory();
    playKeyboardSound(false);
    // Undoes a pause left by toggleMusic(false); it picks no clip, which is up to PlayMusicClip.
    toggleMusic(true);
}

void MusicManeger::PlayMusicClip(int i) {
    auto* s = engine::alive(sourceMusic);
    auto clip = at(musicClips, i, "musicClips");
    if (!s || !clip) return;
    s->setClip(clip);
    s->setLoop(true);
    s->play();
}

void MusicManeger::ChangeMusicVolume(float v) {
    if (auto* s = engine::alive(sourceMusic)) s->setVolume(v);
}

void MusicManeger::toggleMusic(bool on) {
    auto* s = engine::alive(sourceMusic);
    if (!s) return;
    if (on)
        s->unPause();
    else
        s->pause();
}

void MusicManeger::PlayEffectClip(int i) {
    auto* s = engine::alive(effectMusic);
    auto clip = at(effectClips, i, "effectClips");
    if (!s || !clip) return;
    // This replaces the clip on the source that PlayOneShot also uses; PlayOneShot leaves the set
    // clip and loop flag as they are.
    s->setClip(clip);
    s->setLoop(false);
    s->play();
}

void MusicManeger::PlayOneShot(int i, float volume) {
    auto* s = engine::alive(effectMusic);
    auto clip = at(effectClips, i, "effectClips");
    if (s && clip) s->playOneShot(clip, volume);
}

void MusicManeger::PlayTakeExerciseMusic(bool on) {
    auto* s = engine::alive(takeExerciseMusic);
    if (!s) return;
    // Stopping comes before the list check, so it works even with no exercise clips.
    if (!on) {
        s->stop();
        return;
    }
    // With an empty list, size() - 1 would wrap round to the largest size_t and the pick would
    // index past the end.
    if (exerciseMusicClips.empty()) return;
    static std::mt19937 rng{std::random_device{}()};
    // Both bounds are inclusive: 3 clips give 0 to 2.
    std::uniform_int_distribution<size_t> pick(0, exerciseMusicClips.size() - 1);
    s->setClip(exerciseMusicClips[pick(rng)]);
    s->setLoop(true);
    s->play();
}

void MusicManeger::playStory(const std::shared_ptr<engine::AudioClip>& clip) {
    auto* s = engine::alive(storyMusic);
    if (!s || !clip) return;
    // The loop flag is not set here, so the source's own setting decides whether a story repeats.
    s->setClip(clip);
    s->play();
}

void MusicManeger::stopStory() {
    if (auto* s = engine::alive(storyMusic)) s->stop();
}

void MusicManeger::playKeyboardSound(bool on) {
    auto* s = engine::alive(keyboardSound);
    if (!s) return;
    if (on) {
        s->setLoop(true);
        s->play();
    } else {
        s->stop();
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::MusicManeger)
