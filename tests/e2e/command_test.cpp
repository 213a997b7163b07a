// The player's command lines: what each verb takes and what it refuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/Command.h"

using pibo::player::Command;
using K = Command::Kind;

// Feeds single lines to Command::parse and looks at what comes back: the return value, the kind,
// the args, the numeric fields and the error text. Accepted lines and refused lines have a test
// each, and both loops give every line a fresh Command and error string, so nothing carries over
// from the line before. The accepted table compares only kind and args; numbers that a verb stores
// outside args are checked on separate lines after the loop.
TEST(Command, ParsesEveryVerb) {
    struct Case {
        std::string line;
        K kind;
        // Compared whole, so order, count and inner spaces matter. Numbers need not show up here:
        // accel leaves the list empty and stick keeps only its side, while hold keeps its seconds
        // as text too.
        std::vector<std::string> args;
    };
    // A trailing # comment is cut for most verbs, but host and speak take the rest of the line as
    // it stands: "UpdateXgdk  1 # x" has two spaces, one separates and the other stays, giving " 1
    // # x". A left-out last argument still fills its slot: press and a bare webpage give an empty
    // string, and "interact 5" gives "5_1". The quotes around a set value are kept.
    const std::vector<Case> cases = {
        {"", K::None, {}},
        {"   # only a comment", K::None, {}},
        {"wait 2.5", K::Wait, {"2.5"}},
        {"wait 1 # settle", K::Wait, {"1"}},
        {"host BaiduWakeUp.WakeupResult wp.data&{\"errorCode\":0}",
         K::Host,
         {"BaiduWakeUp.WakeupResult", "wp.data&{\"errorCode\":0}"}},
        {"host ReceiveAndroidSetting.UpdateXgdk  1 # x", K::Host, {"ReceiveAndroidSetting.UpdateXgdk", " 1 # x"}},
        {"host ReceiveAndroidSetting.XFYunMsg", K::Host, {"ReceiveAndroidSetting.XFYunMsg", ""}},
        {"tap part:head", K::Tap, {"part:head"}},
        {"triple_tap player1-5/P1", K::TripleTap, {"player1-5/P1"}},
        {"long_press field:UIManager.tuLinApi", K::LongPress, {"field:UIManager.tuLinApi"}},
        {"swipe left", K::Swipe, {"left"}},
        {"shake", K::Shake, {}},
        {"click MainCanvas/Menu/More", K::Click, {"MainCanvas/Menu/More"}},
        {"toggle Settings/Music off", K::Toggle, {"Settings/Music", "off"}},
        {"type field:UIManager.tuLinApi 讲个 故事", K::Type, {"field:UIManager.tuLinApi", "讲个 故事"}},
        {"press AIUIManager.OnWriteBtnClick", K::Press, {"AIUIManager.OnWriteBtnClick", ""}},
        {"press SignInCtrl.onBqClick 2", K::Press, {"SignInCtrl.onBqClick", "2"}},
        {"speak 今天 天气 # 好", K::Speak, {"今天 天气 # 好"}},
        {"wake", K::Wake, {}},
        {"interact 4 4_1", K::Interact, {"4", "4_1"}},
        {"interact 5", K::Interact, {"5", "5_1"}},
        {"set token \"abc def\"", K::Set, {"token", "\"abc def\""}},
        {"accel 0.1 -2 3", K::Accel, {}},
        {"mic voice/hello.wav", K::Mic, {"voice/hello.wav"}},
        {"mic my clip.wav # the child", K::Mic, {"my clip.wav"}},
        {"hold MainCanvas/MicButton/Mic 3", K::Hold, {"MainCanvas/MicButton/Mic", "3"}},
        {"hold field:AIUIManager.AITalkSpace 0.5 # short", K::Hold, {"field:AIUIManager.AITalkSpace", "0.5"}},
        {"activity exercise", K::Activity, {"exercise"}},
        {"activity story # a tale", K::Activity, {"story"}},
        {"activity magic cube", K::Activity, {"magic cube"}},
        {"stars", K::Stars, {}},
        {"stats # now", K::Stats, {}},
        {"webpage", K::WebPage, {""}},
        {"webpage close", K::WebPage, {"close"}},
        {"webpage browser # system", K::WebPage, {"browser"}},
        {"stick left 0 1 3", K::Stick, {"left"}},
        {"stick right -0.5 0.25 1.5 # turn", K::Stick, {"right"}},
        {"visit ChallengeCenter", K::Visit, {"ChallengeCenter"}},
        {"quit", K::Quit, {}},
    };
    for (const auto& c : cases) {
        Command cmd;
        std::string error;
        // A refused line ends the test here, since its kind and args would mean nothing; the
        // mismatches below are only recorded and the loop goes on.
        ASSERT_TRUE(Command::parse(c.line, cmd, error)) << c.line << ": " << error;
        EXPECT_EQ(cmd.kind, c.kind) << c.line;
        EXPECT_EQ(cmd.args, c.args) << c.line;
    }
    // The table's accel row expects empty args, so these checks are what would catch a lost or
    // swapped axis.
    Command accel;
    std::string error;
    ASSERT_TRUE(Command::parse("accel 0.1 -2 3", accel, error));
    EXPECT_DOUBLE_EQ(accel.xyz[0], 0.1);
    EXPECT_DOUBLE_EQ(accel.xyz[1], -2);
    EXPECT_DOUBLE_EQ(accel.xyz[2], 3);
    // The table sees the seconds only as text; this checks the converted value.
    Command hold;
    ASSERT_TRUE(Command::parse("hold X 2.25", hold, error));
    EXPECT_DOUBLE_EQ(hold.number, 2.25);
    // X and Y share xyz with accel, while the duration goes to number, as it does for hold.
    Command stick;
    ASSERT_TRUE(Command::parse("stick right -0.5 0.25 1.5", stick, error));
    EXPECT_DOUBLE_EQ(stick.xyz[0], -0.5);
    EXPECT_DOUBLE_EQ(stick.xyz[1], 0.25);
    EXPECT_DOUBLE_EQ(stick.number, 1.5);
    // The help is matched by exact substrings, so rewording one of these entries means changing
    // the test with it.
    EXPECT_NE(std::string(Command::help()).find("stick left|right X Y SECONDS"), std::string::npos);
    EXPECT_NE(std::string(Command::help()).find("visit PLACE"), std::string::npos);
    EXPECT_NE(std::string(Command::help()).find("mic FILE"), std::string::npos);
    EXPECT_NE(std::string(Command::help()).find("hold TARGET SECONDS"), std::string::npos);
    EXPECT_NE(std::string(Command::help()).find("webpage browser"), std::string::npos);
    EXPECT_NE(std::string(Command::help()).find("stars"), std::string::npos);
    EXPECT_NE(std::string(Command::help()).find("interact 4 4_1"), std::string::npos);
    EXPECT_NE(std::string(Command::help()).find("tap field:ReceiveBallGame.curBall"), std::string::npos);
    EXPECT_NE(std::string(Command::help()).find("interact 5"), std::string::npos);
}

TEST(Command, RefusesMalformedLines) {
    // Many entries sit one step from an accepted line: "stick left 2 0 1" is out of range where 1
    // passes, "activity magic" lacks the second word of "magic cube", and "wait 1s" has a number
    // with text after it. Verbs without arguments refuse extra words, as in "quit now".
    const std::vector<std::string> bad = {
        "dance",
        "wait",
        "wait -1",
        "wait 1s",
        "wait nan",
        "host NoMethod x",
        "host .M x",
        "tap",
        "tap a b",
        "swipe sideways",
        "shake hard",
        "toggle X maybe",
        "toggle X",
        "type",
        "press nodot",
        "press A.",
        "speak",
        "set KEY",
        "accel 1 2",
        "accel 1 2 3 4",
        "accel 1 x 3",
        "quit now",
        "mic",
        "hold X",
        "hold X -1",
        "hold X 2s",
        "hold 3",
        "wake up",
        "activity",
        "activity dance",
        "activity story now",
        "activity magic",
        "activity magic hat",
        "stars 2",
        "stats all",
        "webpage open",
        "webpage close now",
        "hold X 2s",
        "hold 3",
        "wake up",
        "stick up 0 0 1",
        "stick left 2 0 1",
        "stick left 0 0",
        "stick left 0 0 -1",
        "stick left 0 0 1 2",
        "visit",
        "visit a b",
        "hold X 2s",
        "hold 3",
        "wake up",
        "interact",
        "interact 3",
        "interact 6 6_1",
        "interact x 4_1",
        "interact 4 4_1 more",
        "interact 4.5 4_1",
    };
    for (const auto& line : bad) {
        Command cmd;
        std::string error;
        // Not fatal, so one run names every line that was wrongly accepted.
        EXPECT_FALSE(Command::parse(line, cmd, error)) << line;
        // A refusal must come with a reason; its wording is left open.
        EXPECT_FALSE(error.empty()) << line;
    }
}
