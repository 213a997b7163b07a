/*
 * Switches the scene's background: a skybox material, the music clip with the same index, and the
 * remembered index and sky type. Load() collects the materials and shows the saved background. The
 * one-argument SwitchBG() changes sky and music, while the two-argument one takes its sky from the
 * type materials and also passes the choice on through UpdateBG().
 */
#include "app/routine/SwitchBGController.h"

#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/routine/SwitchBGImplement.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/log/Log.h"
#include "engine/store/SettingsStore.h"

namespace pibo {

// A stored index outside 0 to kBackgroundCount - 1, such as -1, falls back to 0, as does a setting
// that was never stored.
int SwitchBGController::SavedIndex() {
    int i = engine::Engine::current().settings().getInt(SwitchBGImplement::kIndexKey, 0);
    return i >= 0 && i < kBackgroundCount ? i : 0;
}

void SwitchBGController::Load() {
    index_ = 0;
    type = 0;
    BGMaterials.clear();
    BGTypeMaterials.clear();
    auto& library = engine::AnimationSystem::current().materials();
    for (int i = 0; i < kBackgroundCount; ++i)
        BGMaterials.push_back(library.get("Materials/SwitchBG/" + std::to_string(i)));
    for (int i = 0; i < kTypeCount; ++i)
        BGTypeMaterials.push_back(library.get("Materials/SwitchBG/type/" + std::to_string(i)));
    int saved = SavedIndex();
    // The time-of-day background needs a sky type, which is not known here, so background 0 is
    // shown until a two-argument call supplies one.
    SwitchBG(saved == kTimeOfDayIndex ? 0 : saved);
}

void SwitchBGController::SwitchBG(int bgIndex) {
    if (bgIndex < 0 || bgIndex >= kBackgroundCount) {
        engine::Log::error("SwitchBGController>>>no background ", bgIndex);
        return;
    }
    showSky(BGMaterials[size_t(bgIndex)]);
    playMusic(bgIndex);
    index_ = bgIndex;
}

// Sky types count from 1 and their materials from 0, so type 3 uses BGTypeMaterials[2]. A pair out
// of range changes nothing.
void SwitchBGController::SwitchBG(int bgIndex, int skyType) {
    if (bgIndex < 0 || bgIndex >= kBackgroundCount || skyType < 1 || skyType > kTypeCount) {
        engine::Log::error("SwitchBGController>>>no background ", bgIndex, " of sky type ", skyType);
        return;
    }
    // Before Load() the materials are not there; the choice still counts and is saved.
    if (size_t(skyType) <= BGTypeMaterials.size() && BGTypeMaterials[size_t(skyType - 1)])
        showSky(BGTypeMaterials[size_t(skyType - 1)]);
    else
        engine::Log::error("SwitchBGController>>>no sky material of type ", skyType);
    playMusic(bgIndex);
    index_ = bgIndex;
    type = skyType;
    UpdateBG();
}

void SwitchBGController::UpdateBG() { SwitchBGImplement::Instance()->UpdateBG(index_, type); }

void SwitchBGController::showSky(const std::shared_ptr<engine::Material>& material) {
    engine::AnimationSystem::current().setSkybox(material);
}

void SwitchBGController::playMusic(int bgIndex) {
    // With the setting off, the music is left as it is.
    if (!GlobalConfig::Instance()->isSwitchWithMusic) return;
    if (auto* music = MusicManeger::Instance())
        music->PlayMusicClip(bgIndex);
    else
        engine::Log::error("SwitchBGController>>>no MusicManeger in the scene for the music of background ", bgIndex);
}

}  // namespace pibo
