/*
 * Downloads the clip at the address VoiceLine last stored and plays it on the component's own
 * source, lowering the "Music" object's volume until the wait is over. Nothing is sent when there
 * is no player or no address yet.
 */
#include "app/conversation/WordToVoice.h"

#include "app/conversation/AIImplement.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"

namespace pibo {

void WordToVoice::serialize(engine::FieldBinder& b) { b("player", player); }

void WordToVoice::sendWordToBD() {
    if (!engine::alive(player) || AIImplement::recordVoiceUrl.empty()) return;
    startTask(replay(AIImplement::recordVoiceUrl));
}

// The address is a copy, so a new line spoken during the download does not change what is
// replayed.
engine::FrameTask WordToVoice::replay(std::string url) {
    auto req = engine::Engine::current().http().send(engine::HttpRequest::get(url, engine::ReplyKind::Audio));
    co_await engine::waitFor(req);
    std::string err;
    auto clip = req->succeeded() ? engine::AudioClip::fromMp3(url, req->bytes(), &err) : nullptr;
    auto* src = engine::alive(player);
    if (!clip || !src) {
        engine::Log::error("WordToVoice>>> cannot replay ", url, " ", req->error(), err);
        co_return;
    }
    // Looked up afresh each time, since the object may be gone after the wait.
    auto musicSource = [] {
        engine::GameObject* m = engine::Engine::current().scenes().find("Music");
        return m ? m->getComponent<engine::AudioSource>() : nullptr;
    };
    if (auto* m = musicSource()) m->setVolume(0.05f);
    src->setClip(clip);
    src->play();
    // A clip of 4 seconds keeps the music low for 6.
    co_await engine::seconds(1.5 * clip->length());
    if (auto* m = musicSource()) m->setVolume(0.164f);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::WordToVoice)
ENGINE_HANDLER(pibo::WordToVoice, sendWordToBD)
