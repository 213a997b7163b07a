// The web mini-games and the questionnaire in the main scene against pibo-server on loopback:
// the pages are fetched from its web host, a page that asks to close stays, the close buttons
// end them, and the coin and the questionnaire report meet the server's faults.
#include <set>

#include "app/frame/MusicManeger.h"
#include "app/growth/PlayerInfo.h"
#include "app/routine/PsychQueCtrl.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/routine/WebGameCtrl.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/EventLog.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/web/WebViewObject.h"
#include "tests/support/StartupFixture.h"

using namespace pibo;
using nlohmann::json;

namespace {

// The account whose balance the tests set over the admin interface. The no-coins case works only
// if this is the account the app itself is logged in with.
const char* kDemo = "13800000000";

// Runs the app frame by frame against the loopback server. Tests inject a reply with offer() or
// interact(), press buttons with click(), and then let frames pass before checking the scene, the
// recorded requests and the log. Most helpers read the live scene on each call, so no object
// pointer has to survive a close.
class WebGameTest : public StartupFixture {
protected:
    // URLs of GET requests in the order they were sent; form posts are left out. It is not emptied
    // after startup, so count one particular URL rather than the size.
    std::vector<std::string> gets;
    std::vector<std::pair<std::string, bool>> said;  // text, with the reply frame

    void SetUp() override {
        StartupFixture::SetUp();
        // Both hooks are set before the app starts, so they also see what startup sends and says.
        // They capture this, which ties them to the life of the fixture.
        eng->http().onSend = [this](const engine::HttpRequest& r) {
            if (r.method() == engine::HttpMethod::Get) gets.push_back(r.url());
        };
        eng->events().onRecord = [this](const engine::Json& rec) {
            if (rec.value("kind", "") == "say") said.emplace_back(rec.value("text", ""), rec.value("frame", false));
        };
        // A fatal assertion inside a helper returns only from that helper. This wrapper makes
        // SetUp stop as well, instead of going on with an app that did not start.
        ASSERT_NO_FATAL_FAILURE(startWithoutIdle());
        said.clear();
        // The page cache is reached through static calls and so is shared by the tests of one
        // process. Without this, a page cached by an earlier test would spoil the exact
        // cachedPages() counts.
        engine::WebViewObject::clearCache();
    }

    // Faults set earlier are cleared first, so a case meets only its own fault. A drop is set with
    // 8 where the other kinds get 1.
    void failNext(const std::string& path, const std::string& kind) {
        admin("fault/clear", json::object());
        fault(path, kind, kind == std::string("drop") ? 8 : 1);
    }
    // Advances in fixed steps of 1/60 s. Adding 0.5 before the cast rounds to the nearest frame:
    // 0.1 s gives int(6.5) = 6 ticks, and a product just under 6 would still give 6.
    void advance(double seconds) {
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) eng->tick(1.0 / 60);
    }
    // Lets engine time pass through runUntilReplied() instead of bare ticks. The end time is
    // reached by adding up many fractions, so 1e-9 of tolerance avoids waiting for one more frame.
    void advanceReplied(double seconds) {
        const double end = eng->time() + seconds;
        runUntilReplied([&] { return eng->time() >= end - 1e-9; }, 30);
    }
    WaitInteractMgr& idle() { return *WaitInteractMgr::Instance(); }
    // Idle interaction has two pending stages, a timer on the manager and a request on its
    // controller. Either one counts as armed, so false means that neither is scheduled.
    bool idleArmed() { return idle().isInvoking("waitInteract") || idle().ctrl()->isInvoking("reqData"); }
    engine::GameObject* obj(const std::string& path) const { return eng->scenes().find(path); }
    // False for a missing object as well as a hidden one. An object that is active itself still
    // counts as hidden when one of its parents is inactive.
    bool shown(const std::string& path) const {
        auto* o = obj(path);
        return o && o->activeInHierarchy();
    }
    // Passing true lets the search reach inactive labels too, so a match does not prove that the
    // text is visible. A missing object or label gives an empty string.
    std::string textOf(const std::string& path) const {
        auto* o = obj(path);
        auto* t = o ? o->getComponentInChildren<engine::Text>(true) : nullptr;
        return t ? t->text() : "";
    }
    // Dereferenced without a check, like que() below, so the manager objects must already be in
    // the scene, which holds once SetUp has started the app.
    WebGameCtrl& game() { return *obj("Managers/WebGameCtrl")->getComponent<WebGameCtrl>(); }
    PsychQueCtrl& que() { return *obj("Managers/PsychQueCtrl")->getComponent<PsychQueCtrl>(); }
    // Null when no web view object exists. Tests use this to tell a closed page from one that
    // refused to close.
    engine::WebViewObject* view() const {
        auto* o = obj("webviewobj");
        return o ? o->getComponent<engine::WebViewObject>() : nullptr;
    }
    // Hands the idle manager a type 4 reply directly, without waiting for its timer or a request.
    // The page address points at the test server, so the later fetch still goes over real HTTP.
    void offer(const std::string& condition, const std::string& page) {
        idle().interact(
            json{{"code", 200},
                 {"data", {{"type", 4}, {"details", {{"condition", condition}, {"url", server->baseUrl() + page}}}}}});
    }
    // Goes through the button, so a disabled one fails the test instead of being bypassed. The
    // object and its Button must exist, and a failed assertion here leaves only this helper, not
    // the calling test.
    void click(const std::string& path) {
        auto* b = obj(path)->getComponent<engine::Button>();
        ASSERT_TRUE(b->click()) << path << " takes no input";
    }
    // The balance is kept as text on the client; stoi throws if it is not a number, which fails
    // the test.
    int coins() { return std::stoi(PlayerInfo::Instance()->playerData()->pcoin); }
    bool musicPlaying() const {
        auto* s = engine::alive(MusicManeger::Instance()->sourceMusic);
        return s && s->isPlaying();
    }
};

const char* kDialog = "PopupCanvas/WebGameInquiry";

// Follows one game from the offer to its end. The order matters: yes starts the page load, the
// coin is spent only once the page is in, and then the panel replaces the dialog and the HUD.
TEST_F(WebGameTest, AGameIsOfferedPlayedForOneCoinRefusesToCloseItselfAndEndsWithItsCloseButton) {
    const int before = coins();
    offer("4_3", "/minigames/onedraw/");
    EXPECT_TRUE(game().running());
    ASSERT_TRUE(shown(kDialog));
    EXPECT_EQ(textOf(std::string(kDialog) + "/Text"), "玩一笔画游戏吗？");
    auto* rt = obj(kDialog)->getComponent<engine::RectTransform>();
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 0);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 340);
    // Speech arrives some frames after the dialog. SetUp emptied said, so entry 0 is the first
    // thing spoken since startup.
    ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }));
    EXPECT_EQ(said[0], std::make_pair(std::string("玩一笔画游戏吗？"), false)) << "asked in voice only";

    click(std::string(kDialog) + "/btn_yes");
    EXPECT_FALSE(obj(std::string(kDialog) + "/btn_yes")->getComponent<engine::Button>()->interactable())
        << "one coin at a time";
    ASSERT_TRUE(runUntilReplied([&] { return shown("MainCanvas/WebGameUI/webgame"); }));
    ASSERT_TRUE(view() && view()->pageLoaded()) << "the page is in before the coin is spent";
    EXPECT_FALSE(obj("WebGameCtrl") && shown(kDialog));
    EXPECT_EQ(coins(), before - 1);
    EXPECT_EQ(textOf("MainCanvas/HUD/PcoinCtrl"), std::to_string(before - 1));
    EXPECT_TRUE(shown("MainCanvas/WebGameUI/statedisplay"));
    EXPECT_EQ(textOf("MainCanvas/WebGameUI/statedisplay"), "玩一笔画中");
    EXPECT_TRUE(shown("MainCanvas/WebGameUI/webgame"));
    EXPECT_FALSE(shown("MainCanvas/HUD/EnergonCtrl")) << "the HUD is hidden while playing";
    EXPECT_FALSE(musicPlaying());
    // The page is the reply's address on the backend's web host, fetched over HTTP.
    EXPECT_EQ(view()->url(), server->baseUrl() + "/minigames/onedraw/");
    // Exactly one fetch: loading the page before paying must not lead to a second load when the
    // panel opens.
    EXPECT_EQ(std::count(gets.begin(), gets.end(), server->baseUrl() + "/minigames/onedraw/"), 1);
    EXPECT_EQ(view()->title(), "一笔画");
    EXPECT_TRUE(logs->contains("webview OnPageFinished>>>"));
    EXPECT_TRUE(logs->contains("Screen.width=1080, Screen.height=1920"));
    EXPECT_FALSE(view()->edgeTransition());
    // The records are held in a local copy, so the iterator found below stays valid while later
    // frames add more events.
    auto shownRec = eng->events().ofKind("webview");
    auto show =
        std::find_if(shownRec.begin(), shownRec.end(), [](const engine::Json& e) { return e["what"] == "show"; });
    ASSERT_NE(show, shownRec.end());
    EXPECT_DOUBLE_EQ((*show)["fade"].get<double>(), 0.4);
    // Half a second is 30 ticks, enough to finish the 0.4 s fade, so the view must be fully opaque
    // afterwards.
    advance(0.5);
    EXPECT_TRUE(logs->contains("webview completionHandler>>>"));
    EXPECT_FLOAT_EQ(view()->alpha(), 1);
    const auto frame = view()->frame();
    const auto area = engine::RectTransform::canvasRectOf(*obj("MainCanvas/WebGameUI/webgame/rect"));
    EXPECT_FLOAT_EQ(frame.width, area.max.x - area.min.x) << "anchored to the panel's area";
    EXPECT_FLOAT_EQ(frame.width, 1080 - 40);

    // The page asks to close: refused, its cache cleared, the game goes on.
    ASSERT_EQ(engine::WebViewObject::cachedPages(), 1u);
    view()->requestClose();
    advance(0.1);
    EXPECT_TRUE(logs->contains("webview OnShouldClose"));
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(engine::WebViewObject::cachedPages(), 0u);
    EXPECT_TRUE(game().running());
    EXPECT_FALSE(idleArmed());

    // The app's close button ends it.
    click("MainCanvas/WebGameUI/webgame/closebtn");
    advance(0.1);
    EXPECT_EQ(view(), nullptr);
    EXPECT_FALSE(game().running());
    EXPECT_FALSE(shown("MainCanvas/WebGameUI/webgame"));
    EXPECT_FALSE(shown("MainCanvas/WebGameUI/statedisplay"));
    EXPECT_TRUE(shown("MainCanvas/HUD/EnergonCtrl"));
    EXPECT_TRUE(musicPlaying());
    EXPECT_TRUE(idleArmed());
    // The request carries the change, -1, and not the new balance. A single entry also shows that
    // neither the refused close nor the real one charged again.
    json spent = requests("/api/UpdatePcoin");
    ASSERT_EQ(spent.size(), 1u);
    EXPECT_EQ(spent[0]["fields"][1], json({{"name", "pcoin"}, {"value", "-1"}}));
}

// The row order carries the test. 4_9 is an unknown condition placed straight after 4_2, so it
// must repeat that game's question; 4_3 then shows that the name can still change.
TEST_F(WebGameTest, EachGameHasItsNameAndAnyOtherConditionKeepsThePreviousOne) {
    struct Case {
        const char* condition;
        const char* ask;
    } cases[] = {{"4_2", "玩Pibo跳天梯游戏吗？"}, {"4_9", "玩Pibo跳天梯游戏吗？"}, {"4_3", "玩一笔画游戏吗？"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.condition);
        game().work(json{{"condition", c.condition}, {"url", server->baseUrl() + "/minigames/climb/"}});
        EXPECT_EQ(textOf(std::string(kDialog) + "/Text"), c.ask);
        click(std::string(kDialog) + "/btn_no");
        EXPECT_FALSE(shown(kDialog));
        EXPECT_FALSE(game().running());
        EXPECT_TRUE(idleArmed()) << "no re-arms at once";
        // Disarms idle interaction so that the next round's idleArmed() check proves a new arming
        // and not a leftover one.
        idle().cancelWaitInteractFun();
    }
    EXPECT_TRUE(requests("/api/UpdatePcoin").empty()) << "saying no costs nothing";
}

// Here the page itself loads and only the payment fails, by refusal, server error, lost connection
// or unreadable reply. In each case the loaded page has to be dropped again and the yes button
// released.
TEST_F(WebGameTest, ACoinThatCannotBeSpentShowsThePromptAndTheDialogStays) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {{"no coins",
                  [&] {
                      // Sets the balance held by the server to 0, where a change of -1 is refused.
                      admin("account", {{"mobile", kDemo}, {"pcoin", 0}});
                  }},
                 {"http500", [&] { failNext("/api/UpdatePcoin", "http500"); }},
                 {"drop", [&] { failNext("/api/UpdatePcoin", "drop"); }},
                 {"garbage", [&] { failNext("/api/UpdatePcoin", "garbage"); }}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        offer("4_2", "/minigames/climb/");
        click(std::string(kDialog) + "/btn_yes");
        auto* yes = obj(std::string(kDialog) + "/btn_yes")->getComponent<engine::Button>();
        ASSERT_TRUE(runUntilReplied([&] { return shown(std::string(kDialog) + "/prompt"); }, 10));
        EXPECT_TRUE(yes->interactable()) << "the child may try again";
        EXPECT_TRUE(shown(kDialog));
        EXPECT_EQ(view(), nullptr);
        EXPECT_FALSE(shown("MainCanvas/WebGameUI/webgame"));
        // The prompt belongs to the dialog, so it is closed first and the dialog is then left with
        // no.
        click(std::string(kDialog) + "/prompt/btn_close");
        EXPECT_FALSE(shown(std::string(kDialog) + "/prompt"));
        click(std::string(kDialog) + "/btn_no");
        idle().cancelWaitInteractFun();
        // Removes what is left of the fault and refills the account, so that the next case fails
        // only for its own reason.
        admin("fault/clear", json::object());
        admin("account", {{"mobile", kDemo}, {"pcoin", 20}});
    }
}

// The counterpart to a failed payment: the load fails first, so the flow must stop before any coin
// request is sent.
TEST_F(WebGameTest, APageThatCannotBeLoadedCostsNoCoinAndOpensNoFrame) {
    const int before = coins();
    for (const char* kind : {"http500", "drop"}) {
        SCOPED_TRACE(kind);
        logs->clear();
        failNext("/minigames/climb/", kind);
        offer("4_2", "/minigames/climb/");
        click(std::string(kDialog) + "/btn_yes");
        ASSERT_TRUE(runUntilReplied([&] { return shown(std::string(kDialog) + "/prompt"); }, 10));
        EXPECT_TRUE(obj(std::string(kDialog) + "/btn_yes")->getComponent<engine::Button>()->interactable());
        // A few more frames give a late view or panel the chance to appear before the checks that
        // there is none.
        advance(0.1);
        EXPECT_EQ(view(), nullptr);
        EXPECT_FALSE(shown("MainCanvas/WebGameUI/webgame"));
        EXPECT_FALSE(shown("MainCanvas/WebGameUI/statedisplay"));
        EXPECT_TRUE(musicPlaying());
        EXPECT_TRUE(requests("/api/UpdatePcoin").empty());
        EXPECT_EQ(coins(), before);
        click(std::string(kDialog) + "/prompt/btn_close");
        click(std::string(kDialog) + "/btn_no");
        idle().cancelWaitInteractFun();
    }
    // Once the page is there again the game goes on as usual.
    admin("fault/clear", json::object());
    offer("4_2", "/minigames/climb/");
    click(std::string(kDialog) + "/btn_yes");
    ASSERT_TRUE(runUntilReplied([&] { return shown("MainCanvas/WebGameUI/webgame"); }));
    EXPECT_EQ(coins(), before - 1);
}

// Opens the questionnaire twice and ends it in two ways. Both stops report the qid, but only the
// close button arms idle interaction again.
TEST_F(WebGameTest, TheQuestionnaireOpensWithTheTokenRefusesToCloseItselfAndIsReportedOnEveryStop) {
    // The address already has a query, so the token is expected behind an ampersand and not a
    // question mark.
    const std::string page = server->baseUrl() + "/questionnaire/index.html?qid=psy-1";
    idle().interact(json{
        {"code", 200}, {"data", {{"type", 0}, {"details", {{"condition", "0_2"}, {"text", page}, {"qid", "psy-1"}}}}}});
    EXPECT_TRUE(idle().psychQueRunning());
    ASSERT_TRUE(shown("PopupCanvas/PsychQueFrame"));
    ASSERT_TRUE(runUntilReplied([&] { return view() && view()->pageLoaded(); }));
    EXPECT_EQ(view()->url(), page + "&token=pibo-demo-token");
    EXPECT_EQ(view()->title(), "心情小问卷");
    for (auto& e : eng->events().ofKind("webview"))
        EXPECT_EQ(e.dump().find("pibo-demo-token"), std::string::npos) << "the token is masked: " << e.dump();
    const auto frame = view()->frame();
    const auto area = engine::RectTransform::canvasRectOf(*obj("PopupCanvas/PsychQueFrame/rect"));
    EXPECT_FLOAT_EQ(frame.height, area.max.y - area.min.y);

    view()->requestClose();
    advance(0.1);
    ASSERT_NE(view(), nullptr) << "only the app's close button closes it";
    EXPECT_EQ(engine::WebViewObject::cachedPages(), 0u);
    EXPECT_TRUE(idle().psychQueRunning());
    EXPECT_TRUE(requests("/apinew/RecordPsyQueWriteNum").empty());

    click("PopupCanvas/PsychQueFrame/closebtn");
    advance(0.1);
    EXPECT_EQ(view(), nullptr);
    // The frame must be gone from both canvases, not just hidden: obj() has to find nothing under
    // either path.
    EXPECT_EQ(obj("PopupCanvas/PsychQueFrame"), nullptr);
    EXPECT_EQ(obj("MainCanvas/PsychQueFrame"), nullptr);
    EXPECT_FALSE(idle().psychQueRunning());
    EXPECT_TRUE(idleArmed());
    // Idle interaction is cancelled once its arming is proven, so it cannot start something new
    // while the test waits for the report.
    idle().cancelWaitInteractFun();
    ASSERT_TRUE(runUntilReplied([&] { return logs->contains("recordPsyQuestionWriteNUm接口返回:"); }));
    json reports = requests("/apinew/RecordPsyQueWriteNum");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["fields"][1], json({{"name", "qid"}, {"value", "psy-1"}}));

    // Stopped by a voice-triggered interaction: reported, but idle interaction is not re-armed.
    idle().interact(json{
        {"code", 200}, {"data", {{"type", 0}, {"details", {{"condition", "0_2"}, {"text", page}, {"qid", "psy-2"}}}}}});
    ASSERT_TRUE(idle().psychQueRunning());
    // Another interaction arriving while the questionnaire is open stops it. The stop itself is
    // immediate; the report needs the frames that follow.
    idle().interact(json{{"code", 200}, {"data", {{"type", 3}, {"details", {{"condition", "3_4"}}}}}});
    EXPECT_FALSE(idle().psychQueRunning());
    advanceReplied(0.5);
    EXPECT_FALSE(idleArmed());
    EXPECT_EQ(view(), nullptr);
    reports = requests("/apinew/RecordPsyQueWriteNum");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["fields"][1]["value"], "psy-2");
}

// Calls the handler directly, since there is no frame with a button to press. One second leaves
// time for a wrongly sent report to show up.
TEST_F(WebGameTest, TheCloseButtonWithNoQuestionnaireOpenReportsNothing) {
    ASSERT_FALSE(que().running());
    que().onCloseClick();
    advanceReplied(1);
    EXPECT_TRUE(requests("/apinew/RecordPsyQueWriteNum").empty());
    EXPECT_FALSE(logs->contains("recordPsyQuestionWriteNUm接口返回:"));
}

TEST_F(WebGameTest, AFailedQuestionnaireReportIsOnlyLogged) {
    const std::string page = server->baseUrl() + "/questionnaire/index.html?qid=psy-9";
    for (const char* kind : {"http500", "drop"}) {
        SCOPED_TRACE(kind);
        logs->clear();
        failNext("/apinew/RecordPsyQueWriteNum", kind);
        que().work(page, "psy-9");
        // True asks for idle interaction to be armed again after the stop, which the check below
        // expects even though the report fails.
        que().doStop(true);
        ASSERT_TRUE(runUntilReplied([&] { return logs->contains("recordPsyQuestionWriteNUm接口返回:"); }));
        // Looks for a line that starts with the report text and has error level; rfind with
        // position 0 matches only at the start. One such line among the others is enough.
        bool asError = false;
        for (auto& l : logs->lines())
            asError |= l.text.rfind("recordPsyQuestionWriteNUm接口返回:", 0) == 0 && l.level == engine::LogLevel::Error;
        EXPECT_TRUE(asError);
        EXPECT_FALSE(que().running());
        EXPECT_TRUE(idleArmed());
        idle().cancelWaitInteractFun();
    }
}

}  // namespace
