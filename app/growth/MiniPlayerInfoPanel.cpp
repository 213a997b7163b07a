/*
 * Copies the user record into the panel's widgets and loads the avatar in a separate task, so name
 * and bars show at once and the picture follows. Widgets are held weakly and checked at each use,
 * so one that is gone is skipped.
 */
#include "app/growth/MiniPlayerInfoPanel.h"

#include <algorithm>

#include "app/frame/BackendApi.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/net/HttpRequest.h"
#include "engine/ui/Button.h"
#include "engine/ui/Texture.h"

namespace pibo {

namespace {
// The slider runs to 1: 50 shows as 0.5, and 130 is cut from 1.3 to 1.
void showShare(const std::weak_ptr<engine::Slider>& slider, float value) {
    if (auto* s = engine::alive(slider)) s->setValue(std::min(value / 100.0f, 1.0f));
}

// Attribute texts that are not numbers leave their bar as it is.
void showAttribute(const std::weak_ptr<engine::Slider>& slider, const std::string& text) {
    if (auto v = engine::lenientNumber(engine::Json(text))) showShare(slider, static_cast<float>(*v));
}
}  // namespace

void MiniPlayerInfoPanel::serialize(engine::FieldBinder& b) {
    b("head", head)("userName", userName)("hp", hp)("mp", mp);
}

void MiniPlayerInfoPanel::updateHP(float value) { showShare(hp, value); }
void MiniPlayerInfoPanel::updateMP(float value) { showShare(mp, value); }

void MiniPlayerInfoPanel::updateView(const PlayerData& data) {
    if (auto* t = engine::alive(userName)) t->setText(data.realName);
    showAttribute(hp, data.hp);
    showAttribute(mp, data.mp);
    // Stopped first so that a slow download for an earlier record cannot land over the newer
    // picture. With an empty avatar the old task still ends and the shown picture stays.
    stopTask(avatarTask_);
    if (!data.avatar.empty()) avatarTask_ = loadAvatar(*this, head, data.avatar);
    if (auto* img = engine::alive(head))
        if (auto* btn = img->gameObject()->getComponent<engine::Button>()) btn->setInteractable(true);
}

engine::TaskHandle MiniPlayerInfoPanel::loadAvatar(engine::Component& host, std::weak_ptr<engine::Image> target,
                                                   const std::string& url) {
    return host.startTask(loadAvatarIE(std::move(target), url));
}

// Both arguments are taken by value because the coroutine outlives the call that started it; a
// reference to the caller's url could dangle.
engine::FrameTask MiniPlayerInfoPanel::loadAvatarIE(std::weak_ptr<engine::Image> target, std::string url) {
    auto req = BackendApi::Get(url, engine::ReplyKind::Audio);
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::warning("loadAvatar>>> ", req->error().empty() ? std::string("no picture") : req->error());
        co_return;
    }
    std::string why;
    auto picture = engine::Texture::decode(req->bytes(), &why);
    if (!picture) {
        engine::Log::warning("loadAvatar>>> ", why);
        co_return;
    }
    // The image is checked only now, since it may have been destroyed during the download.
    if (auto* img = engine::alive(target)) img->setTexture(std::move(picture), {0, 0});
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::MiniPlayerInfoPanel)
