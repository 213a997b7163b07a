#pragma once
#include <string>
#include <vector>

#include "app/frame/AppConfig.h"

namespace pibo {

// Index of each request in `apiUrls`.
enum class UrlKey {
    GetToken = 0,
    UserInfo = 1,
    UpdatePcoin = 2,
    UpdateAttr = 3,
    TaskInfo = 4,
    UpdateTaskInfo = 5,
    EquipInfo = 6,
    GetNoviceGuide = 7,
    SetNoviceGuide = 8,
    KechengList = 9,
    KechengInfo = 10,
    AddBehavior = 11,
    FavKechengList = 12,
    BuyKechengList = 13,
    StoryList = 14,
    FavStoryList = 15,
    ChallengeList = 16,
    AddChallengeTask = 17,
    CheckChallengeState = 18,
    UserChallengeInfo = 19,
    AddChallengeClock = 20,
    UserChallengeHistory = 21,
    Customschool = 22,
    SetBackground = 23,
};

// Index of each request in `apiNewUrls`.
enum class NewUrlKey {
    QuestionLibrary = 0,
    QuestionSearch = 1,
    QuestionSubmit = 2,
    QuestionOneday = 3,
    QuestionAisay = 4,
    UserGetUserFirst = 5,
    SignIn = 6,
    Eat = 7,
    GetUserDaoju = 8,
    BuyPower = 9,
    Touched = 10,
    WaitInteract = 11,
    AddBehavior = 12,
    RecordGame = 13,
    GetLoginFreq = 14,
    RecordPsyQueWriteNum = 15,
    GetInteract = 16,
};

// Index in `appUrls`.
enum class AppKey {
    ExpCenter = 0,
    ChallengeCenter = 1,
    LessonCenter = 2,
    StoryCenter = 3,
    StoreCenter = 4,
    EvaCenter = 5
};

// Index in `ExpUrls`.
enum class ExpKey {
    RunGame = 0,
    BasketballGame = 1,
    SchulteGame = 2,
    PaintingGame = 3,
    ClimbGame = 4,
    MemoryGame = 5,
    OndrawGame = 6,
    GobangGame = 7,
};

// The URL lists of the configuration; every backend address is taken from them by enum value.
class UrlData {
public:
    std::vector<std::string> appUrls, ExpUrls, apiUrls, apiNewUrls;

    static UrlData fromConfig(const AppConfig& cfg);
    // "" (and logged) when the list has no entry at that index.
    std::string Get(UrlKey k) const;
    std::string Get(NewUrlKey k) const;
    std::string Get(AppKey k) const;
    std::string Get(ExpKey k) const;
};

}  // namespace pibo
