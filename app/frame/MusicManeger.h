#pragma once
#include <memory>
#include <vector>

#include "app/frame/MonoSington.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

namespace pibo {

// The app's sound outputs: background music, Pibo's voice, effects, exercise music, stories and
// the typing loop. Others play through it by clip index or use its sources directly.
class MusicManeger : public MonoSington<MusicManeger> {
public:
    static constexpr float MUSIC_DEFAULT_VOLUME = 0.05f;

    std::vector<std::shared_ptr<engine::AudioClip>> effectClips;
    std::vector<std::shared_ptr<engine::AudioClip>> musicClips;
    std::vector<std::shared_ptr<engine::AudioClip>> exerciseMusicClips;
    std::weak_ptr<engine::AudioSource> sourceMusic;
    std::weak_ptr<engine::AudioSource> talkMusic;  // the one voice channel
    std::weak_ptr<engine::AudioSource> effectMusic;
    std::weak_ptr<engine::AudioSource> takeExerciseMusic;
    std::weak_ptr<engine::AudioSource> storyMusic;
    std::weak_ptr<engine::AudioSource> keyboardSound;

    void serialize(engine::FieldBinder& b) override;
    void Init();
    void PlayMusicClip(int i);
    void ChangeMusicVolume(float v);
    void toggleMusic(bool on);
    void PlayEffectClip(int i);
    void PlayOneShot(int i, float volume);
    void PlayTakeExerciseMusic(bool on);
    void playStory(const std::shared_ptr<engine::AudioClip>& clip);
    void stopStory();
    void playKeyboardSound(bool on);

private:
    static std::shared_ptr<engine::AudioClip> at(const std::vector<std::shared_ptr<engine::AudioClip>>& v, int i,
                                                 const char* list);
};

}  // namespace pibo
