/*
 * Holds the spoken guide's wording: the main guide's opening, its seven steps and its closing
 * line, and one hint for each feature key.
 */
#pragma once
#include <array>
#include <map>
#include <string>

namespace pibo {

// The guide's texts.
struct NoviceGuideLang {
    static constexpr const char* MAIN_START =
        "欢迎来到我的Pibo世界！接下来我将引导你了解一下我的Pibo世界中的一些主要功能哦！";
    // NoviceGuideMain picks these by the same index as the rows of NoviceGuideConfig::mainConfig,
    // so both must keep the same order, and a row added there needs a text here.
    static constexpr std::array<const char*, 7> MAIN_STEPS = {
        "这个是用户信息区域，用来显示用户的基本信息，点击头像还可以显示详细用户信息哦~",
        "这个是虚拟摇杆，拖动它控制Pibo进行移动，这样你就可以探索我的Pibo世界啦~",
        "这个是文字输入，点击后会出现对话框，在框中输入你的问题，点击发送，就可以得到来自Pibo的回复喔~",
        "这个是录音，长按开始录音，说出你想说的话，放开/松开后稍等片刻，同样可以得到来自Pibo的回复喔~",
        "这个是重播，如果刚才没有听清Pibo在讲什么的话，点击这里就可以重听上一次Pibo说过的话喔~",
        "这个是小地图，通过它你可以看到你当前在场景中的哪个位置，这样你就不会迷路喽!",
        "这个是左边的菜单栏，在这里有换装系统、成长系统、任务系统等着你去探索呢~",
    };
    static constexpr const char* MAIN_END = "好啦，到这里，通过你的努力，你已经完成了新手引导，接下来开始你的探索吧！";

    // The hint text of a feature key ("" for a key without one).
    static std::string BRANCH(const std::string& fun) {
        // Built on the first call and then reused. The keys must match the FUN_ constants of
        // NoviceGuideConfig letter for letter, or the lookup gives an empty text.
        static const std::map<std::string, std::string> texts = {
            {"funEquipSys",
             "这里是换装系统，你获得的装备会在这里出现，你选中它后点返回按钮就能使用它了，不过，当Pibo升级到第九阶段后"
             "才可使用装备，加油！"},
            {"funGrowSys",
             "这里是成长系统，在这里可以让Pibo得到成长和升级喔~"
             "成长之后的Pibo会有所变化！当然一定要有足够的P币才可以升级喔"},
            {"funTaskSys", "这里是任务系统，在这里可以查看今天哪些任务完成，哪些没完成喔~赚P币的方式都在这里喔~"},
            {"funDEye",
             "注意，你已经进入维尔兰之眼的范围，它会发现你并攻击你！维尔兰之眼是我的Pibo世界中的邪恶和神秘的存在，对它"
             "要保持警惕啊！"},
            {"funJMP",
             "Pibo走到了体验中心的区域喔~点击这个发亮的按钮选择你想进入的内容吧~"
             "这样的区域还有好多呢，比如测评，故事，课程中心，能量宝库等剩下的就交给最聪明的你去探索吧！~"},
        };
        auto it = texts.find(fun);
        return it == texts.end() ? std::string() : it->second;
    }
};

}  // namespace pibo
