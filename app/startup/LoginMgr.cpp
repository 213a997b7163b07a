/*
 * Sends the typed account to the backend, stores the token it returns and moves on to "LoadScene".
 * Login() reads the fields and starts LoginIE(), which blocks input, waits for the reply and
 * branches on its marker. Only the two refusals unblock the panel, so that the user can try again.
 */
#include "app/startup/LoginMgr.h"

#include "app/frame/BackendApi.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/SoDataManager.h"
#include "app/startup/LoadMgr.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace pibo {

void LoginMgr::serialize(engine::FieldBinder& b) {
    b("username", username)("password", password)("tint", tint)("panel", panel);
}

void LoginMgr::setTint(const std::string& t) {
    if (auto* x = engine::alive(tint)) x->setText(t);
}

void LoginMgr::setBlocking(bool on) {
    if (auto* p = engine::alive(panel)) p->setEnabled(on);
}

void LoginMgr::Login() {
    auto* u = engine::alive(username);
    auto* p = engine::alive(password);
    // The texts are passed by value, so the task keeps what was typed at the press even if the
    // fields change or vanish. A missing field counts as an empty string.
    startTask(LoginIE(u ? u->text() : std::string(), p ? p->text() : std::string()));
}

engine::FrameTask LoginMgr::LoginIE(std::string user, std::string pass) {
    setBlocking(true);
    std::string url = SoDataManager::Url(UrlKey::GetToken);
    auto req = BackendApi::Post(url, {{"mobile", user}, {"password", pass}});
    co_await engine::waitFor(req);
    const std::string text = req->text();
    switch (BackendApi::ReadMarker(text)) {
    case RawMarker::Success: {
        engine::Log::log("登录成功，即将跳转");
        setTint("登录成功，正在跳转");
        co_await engine::seconds(1.0);
        BackendReply reply = BackendReply::parse(text);
        // A reply without a string token leaves the stored token as it was, and the scene change
        // still follows.
        if (reply.data.is_object())
            if (auto t = reply.data.find("token"); t != reply.data.end() && t->is_string())
                GlobalConfig::Instance()->SetToken(t->get<std::string>());
        // The loading canvas is optional: without a LoadMgr the scene is loaded directly. The
        // panel stays blocked on both ways, so no second login can be pressed during the change.
        if (auto* l = LoadMgr::Instance())
            l->ShowLoadProcess("LoadScene");
        else
            engine::Engine::current().scenes().loadScene("LoadScene");
        break;
    }
    case RawMarker::TokenInvalid:
        engine::Log::log("Login>>>", text);
        setTint("请重新登录");
        setBlocking(false);
        break;
    case RawMarker::BadAccount:
        engine::Log::log("Login>>>", text);
        setTint("帐号或密码错误");
        setBlocking(false);
        break;
    case RawMarker::Other:
        // No marker: the blocking image stays on, as for a login still under way; the hint
        // tells why nothing goes on.
        engine::Log::warning("Login>>> no answer: ", req->error());
        setTint("网络异常,请重试");
        break;
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::LoginMgr)
ENGINE_HANDLER(pibo::LoginMgr, Login)
