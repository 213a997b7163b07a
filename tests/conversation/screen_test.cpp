/*
 * Drives the main screen through its scene objects. Each case starts the main scene, presses
 * buttons found by path or calls the manager behind them, lets time pass, and then checks objects,
 * host calls and server requests. Waiting is done with runFor for a fixed span or runUntil for a
 * condition, so moves and replies have finished before they are read. The recording cases write
 * the host's record file themselves before the hold ends, because the upload reads it, and remove
 * it at the end.
 */
#include "conversation/support/ServerFixture.h"

#include "app/routine/DoMagicMgr.h"
#include "app/routine/WaitInteractCtrl.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RectTransform.h"

using namespace convtest;
using engine::InProcessReply;

namespace {

class ScreenTest : public ServerFixture {
protected:
    engine::RectTransform* rect(const std::string& path) const {
        return obj(path)->getComponent<engine::RectTransform>();
    }
    // ASSERT macros need a void function and leave only this helper, so after a failed click the
    // calling test still goes on to its next line.
    void click(const std::string& path) {
        auto* b = obj(path)->getComponent<engine::Button>();
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(b->click()) << path;
    }
};

TEST_F(ScreenTest, TheColumnStartsUpAndThenToggles) {
    startMainScene();
    engine::GameObject* column = obj("MainCanvas/AIUI/ColumnDock/AIBG");
    EXPECT_FLOAT_EQ(column->transform.localPosition.y, 90);
    // The column starts at 90, so the presses take it down, up and down again. The 0.6 s run lets
    // each move finish before the position is read.
    for (float expected : {-150.0f, 90.0f, -150.0f}) {
        click("MainCanvas/AIUI/ColumnDock/AIBG/ColumnBtn");
        runFor(0.6);
        EXPECT_FLOAT_EQ(column->transform.localPosition.y, expected);
    }
}

TEST_F(ScreenTest, TheTextPanelChangesTheFrameLayoutAndBlocksIdleInteraction) {
    startMainScene();
    auto* viewport = rect("MainCanvas/AIUI/CallBack/Frame/viewport");
    auto* text = rect("MainCanvas/AIUI/CallBack/Frame/viewport/content/Text");
    auto* group = obj("MainCanvas/AIUI/AIWriteSpace")->getComponent<engine::CanvasGroup>();
    click("MainCanvas/AIUI/ColumnDock/AIBG/Icons/Write");
    runFor(0.6);
    EXPECT_TRUE(ui()->IsAIWriteOpening());
    EXPECT_FLOAT_EQ(group->alpha(), 1);
    EXPECT_TRUE(group->interactable());
    // Opening takes 162 off the height (489 to 327) and moves the viewport down by 81, exactly
    // half. With a centred pivot that keeps the bottom edge in place, so the two values belong
    // together.
    EXPECT_EQ(viewport->anchoredPosition(), (engine::Vec2{15, -91}));
    EXPECT_EQ(viewport->sizeDelta(), (engine::Vec2{956, 327}));
    EXPECT_FLOAT_EQ(text->sizeDelta().x, 812);
    EXPECT_TRUE(pibo::WaitInteractMgr::Instance()->block);

    click("MainCanvas/AIUI/ColumnDock/AIBG/Icons/Write");
    runFor(0.6);
    EXPECT_FALSE(ui()->IsAIWriteOpening());
    EXPECT_FLOAT_EQ(group->alpha(), 0);
    EXPECT_EQ(viewport->anchoredPosition(), (engine::Vec2{15, -10}));
    EXPECT_EQ(viewport->sizeDelta(), (engine::Vec2{956, 489}));
    EXPECT_FLOAT_EQ(text->sizeDelta().x, 950);
    EXPECT_FALSE(pibo::WaitInteractMgr::Instance()->block);
}

TEST_F(ScreenTest, ATypedQuestionIsAnsweredByTheStreamedChat) {
    startMainScene();
    click("MainCanvas/AIUI/ColumnDock/AIBG/Icons/Write");
    runFor(0.6);
    chatInput()->setText("你好");
    click("MainCanvas/AIUI/AIWriteSpace/Send");
    // The log request carries the finished answer, so its arrival shows that the streamed turn is
    // over.
    ASSERT_TRUE(runUntil([&] { return !net->to("/apinew/QuestionAisay").empty(); }, 60));
    // The result is deliberately unchecked here: this only gives playback and the reply frame up
    // to 30 s to end.
    runUntil([&] { return !talk()->isPlaying() && !frameShown(); }, 30);
    ASSERT_EQ(net->to("/v2/app/conversation/runs").size(), 1u);
    EXPECT_FALSE(said().empty());
    EXPECT_EQ(chatInput()->text(), "");
}

TEST_F(ScreenTest, TheHabitBadge) {
    startMainScene();
    engine::GameObject* dot = obj("MainCanvas/AIUI/ColumnDock/AIBG/Icons/Habit/dot");
    struct Case {
        int count;
        bool shown;
        const char* text;
    };
    // 99 is the last count shown as a number and 100 becomes 99+. Zero comes last, so it has to
    // hide a dot that is already showing; its text is then not checked.
    for (const Case& c : {Case{1, true, "1"}, Case{99, true, "99"}, Case{100, true, "99+"}, Case{0, false, nullptr}}) {
        ui()->setupHabitIcon(c.count);
        EXPECT_EQ(dot->activeSelf(), c.shown) << c.count;
        if (c.text) EXPECT_EQ(dot->find("Text")->getComponent<engine::Text>()->text(), c.text);
    }
}

TEST_F(ScreenTest, TheLoadingViewClosesByItsButton) {
    startMainScene();
    ui()->ShowLoading();
    engine::GameObject* view = ui()->LoadView();
    ASSERT_TRUE(view->activeSelf());
    // The caption is changed first, so the last check proves that closing puts the default text
    // back.
    view->getComponentInChildren<engine::Text>(true)->setText("稍等");
    ASSERT_TRUE(view->getComponentInChildren<engine::Button>(true)->click());
    EXPECT_FALSE(view->activeSelf());
    EXPECT_EQ(view->getComponentInChildren<engine::Text>(true)->text(), "加载中");
}

TEST_F(ScreenTest, HoldToTalkRecordsAndSendsTheRecording) {
    startMainScene();
    auto* music = engine::alive(pibo::MusicManeger::Instance()->sourceMusic);
    ui()->StartRecord();
    EXPECT_TRUE(obj("MainCanvas/AIUI/AITalkSpace")->activeSelf());
    EXPECT_EQ(host->count("com.kelvo.testmcro.CientBaiDuVoiceMainActivity.startRecording"), 1);
    EXPECT_FALSE(music->isPlaying());
    // The recorder wrote its file.
    std::ofstream(host->recordFile, std::ios::binary) << "RIFF";
    // Ending the hold stops the recorder and leads to the upload, so the file has to exist by this
    // point.
    ui()->EndRecord();
    EXPECT_FALSE(obj("MainCanvas/AIUI/AITalkSpace")->activeSelf());
    EXPECT_EQ(host->count("com.kelvo.testmcro.CientBaiDuVoiceMainActivity.stopRecording"), 1);
    ASSERT_TRUE(runUntil([&] { return !net->to("/speech/chat").empty(); }));
    EXPECT_TRUE(net->to("/speech/chat")[0]->fields()[1].binary);
    ASSERT_TRUE(runUntil([&] { return !said().empty(); }, 30));
    ASSERT_TRUE(runUntil(
        [&] { return host->count("com.kelvo.testmcro.CientBaiDuVoiceMainActivity.deleteAudioFile") == 1; }, 60));
    std::remove(host->recordFile.c_str());
}

TEST_F(ScreenTest, IdleInteractionWaitsForTheHoldAndTheWholeAnswer) {
    startMainScene();
    auto* idle = pibo::WaitInteractMgr::Instance();
    // An idle request can be pending at two stages, as a timer on the manager or as one on its
    // controller. Looking at only one would miss the other.
    auto armed = [&] { return idle->isInvoking("waitInteract") || idle->ctrl()->isInvoking("reqData"); };
    // A long answer: two segments of 12 s each.
    answer("/seg/1.mp3", InProcessReply::ok(toneMp3()));
    host->durations["/seg/"] = 12;
    // The same address is listed twice, so one route serves both segments. That makes 24 s of
    // speech, and the 20 s run after the answer starts ends about 8 s into the second segment.
    const std::string seg = server->baseUrl() + "/seg/1.mp3";
    answer("/speech/chat",
           InProcessReply::ok(
               Json{{"code", 200}, {"tts", "一个很长的回答"}, {"nlp", {seg, seg}}, {"token", "t"}, {"emotion", 0}}
                   .dump()));
    idle->askToInvokeWaitInteract(0);
    runFor(1);
    ASSERT_TRUE(armed());
    ui()->StartRecord();
    EXPECT_FALSE(armed()) << "the press cancels the pending idle request";
    EXPECT_TRUE(idle->block);
    std::ofstream(host->recordFile, std::ios::binary) << "RIFF";
    runFor(10);  // a hold longer than the idle delay
    ui()->EndRecord();
    ASSERT_TRUE(runUntil([&] { return !said().empty(); }, 30));
    runFor(20);  // the second segment is still being spoken
    EXPECT_FALSE(armed());
    EXPECT_TRUE(idle->block);
    // Checked at the network too, because a timer that had already fired would no longer show up
    // as armed.
    EXPECT_TRUE(net->to("/apinew/WaitInteract").empty());
    // Re-armed once the answer has been spoken.
    ASSERT_TRUE(runUntil([&] { return armed(); }, 60));
    EXPECT_FALSE(idle->block);
    EXPECT_EQ(said(), std::vector<std::string>{"一个很长的回答"});
    std::remove(host->recordFile.c_str());
}

TEST_F(ScreenTest, AMagicShowDuringAHoldSendsTheRecording) {
    startMainScene();
    auto* trigger = obj("MainCanvas/AIUI/ColumnDock/AIBG/Icons/Voice")->getComponent<engine::EventTrigger>();
    ASSERT_TRUE(trigger->pointerDown());
    std::ofstream(host->recordFile, std::ios::binary) << "RIFF";
    pibo::DoMagicMgr::Instance()->work();  // hides the icons, the record button among them
    ASSERT_TRUE(pibo::DoMagicMgr::Instance()->running());
    EXPECT_FALSE(trigger->pointerUp()) << "the hidden button gets no release";
    EXPECT_FALSE(obj("MainCanvas/AIUI/AITalkSpace")->activeSelf());
    // The show itself ends the hold, and the count of one proves that the later release does not
    // stop the recorder a second time.
    EXPECT_EQ(host->count("com.kelvo.testmcro.CientBaiDuVoiceMainActivity.stopRecording"), 1);
    ASSERT_TRUE(runUntil([&] { return !net->to("/speech/chat").empty(); }));
    EXPECT_TRUE(net->to("/speech/chat")[0]->fields()[1].binary);
    std::remove(host->recordFile.c_str());
}

TEST_F(ScreenTest, HostScreenButtons) {
    startMainScene();
    // Drops the calls made while the scene started, so only the two jumps below are collected.
    host->clear();
    ui()->SwitchInterface(3);
    ui()->TurnToVesk_HabitFunc();
    std::vector<int> screens;
    // calls and args run in parallel: entry i of one belongs to entry i of the other. Other host
    // calls are skipped by name, and the order of the jumps is kept.
    for (size_t i = 0; i < host->calls.size(); ++i)
        if (host->calls[i].find(".jumpMain") != std::string::npos) screens.push_back(host->args[i][0].asInt());
    EXPECT_EQ(screens, (std::vector<int>{3, 2}));
}

}  // namespace
