/*
 * Chooses what Pibo says for the current time of day and shows it as typed text with a voice clip.
 * run() starts a coroutine that asks the calendar service first for the time, then for the kind of
 * that day; the answer selects the school-day or the holiday table. A random line of the matching
 * slot goes to the text box, and when the show is over doNext() may start the task guide.
 * `canExplore_` links the two ends: the slot choice sets it and doNext() reads it seconds later.
 * If either request gives no usable answer, the intro line is shown instead.
 */
#include "app/routine/OneDayMgr.h"

#include <ctime>
#include <random>

#include "app/frame/AppConfig.h"
#include "app/frame/BackendApi.h"
#include "app/frame/BoxTweens.h"
#include "app/routine/TaskGuideMgr.h"
#include "app/routine/TaskInfoExtra.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Text.h"

namespace pibo {

namespace {

// A weak reference, so the cache does not keep a manager alive after its scene has gone.
std::weak_ptr<OneDayMgr>& registered() {
    static std::weak_ptr<OneDayMgr> s;
    return s;
}

constexpr long long kChinaOffset = 8 * 3600;

// "yyyyMMdd" of the day `unixSeconds` falls on in UTC+8, the day the schedule speaks about.
std::string chinaDate(long long unixSeconds) {
    // The shift comes before a UTC conversion, so the device's own time zone plays no part. For
    // 57600, which is 16:00 UTC on 1 January 1970, the sum is 86400 and the result "19700102".
    std::time_t t = static_cast<std::time_t>(unixSeconds + kChinaOffset);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

// Accepts the flag as a string or an integer, so "1" and 1 both come back as "1". Any other shape
// gives an empty string, which callers treat as failure.
std::string successOf(const Json& j) {
    if (!j.is_object()) return {};
    auto it = j.find("success");
    if (it == j.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return {};
}

// Reads one field inside the "result" object, again as string or integer; empty when the object or
// the field is missing.
std::string resultText(const Json& j, const char* key) {
    auto r = j.find("result");
    if (r == j.end() || !r->is_object()) return {};
    auto it = r->find(key);
    if (it == r->end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return {};
}

std::mt19937& rng() {
    static std::mt19937 r{std::random_device{}()};
    return r;
}

}  // namespace

// The scene search runs only when the cached reference is dead. A failed search is not remembered,
// so the next call looks again.
OneDayMgr* OneDayMgr::getActiveInst() {
    if (auto* p = engine::alive(registered())) return p;
    auto* eng = engine::Engine::currentOrNull();
    if (!eng) return nullptr;
    auto* found = eng->scenes().findObjectOfType<OneDayMgr>(true);
    if (found) registered() = std::static_pointer_cast<OneDayMgr>(found->shared_from_this());
    return found;
}

void OneDayMgr::serialize(engine::FieldBinder& b) {
    b("enableControl", enableControl)("txtBox", txtBox)("audioSource", audioSource);
    b("schoolDayConfig", schoolAsset_)("holidayConfig", holidayAsset_);
    // The tables are loaded only on reading, after the asset names above have been bound, since
    // those names decide what is loaded.
    if (b.reading()) {
        schoolDayConfig = SchoolDayConfig::load(schoolAsset_);
        holidayConfig = HolidayConfig::load(holidayAsset_);
    }
}

// With control off, no service is asked: the intro plays only while no place name is set.
// `canExplore_` is left untouched here, so with its initial true the task guide follows the intro
// line.
void OneDayMgr::run() {
    if (enableControl) {
        getTime();
        return;
    }
    auto* task = TaskInfoExtra::Instance();
    if (!task->placeName.empty()) return;
    showTxtBox(schoolDayConfig.txt_expIntro, schoolDayConfig.aud_expIntro);
    if (auto* intro = engine::Engine::current().scenes().find("CharacterPrefab/Controller/GameStartTImeLine"))
        intro->setActive(true);
    else
        engine::Log::error("OneDayMgr>>> no CharacterPrefab/Controller/GameStartTImeLine in the scene");
    task->owner = "offical";
}

engine::TaskHandle OneDayMgr::getTime() { return startTask(getTimeIE()); }

// The requests run one after the other because the second needs the date from the first. A
// transport error is only logged here; the check of "success" then decides whether to fall back to
// the intro.
engine::FrameTask OneDayMgr::getTimeIE() {
    auto* cfg = AppConfig::Instance();
    const std::string base = cfg->str("calendar", "url");
    const std::string auth =
        "&appkey=" + cfg->str("calendar", "appKey") + "&sign=" + cfg->str("calendar", "sign") + "&format=json";
    auto timeReq = BackendApi::Get(base + "?app=life.time" + auth);
    co_await engine::waitFor(timeReq);
    if (timeReq->isTransportError()) engine::Log::error("OneDayMgr getTime>>> ", timeReq->error());
    Json timeReply = engine::parseJsonOrDiscarded(timeReq->text());
    long long instant = 0;
    bool haveTime = successOf(timeReply) == "1";
    if (haveTime) {
        const std::string stamp = resultText(timeReply, "timestamp");
        char* end = nullptr;
        instant = std::strtoll(stamp.c_str(), &end, 10);
        // The whole text must be a number: "1700000000" passes, while an empty stamp or "17x"
        // leads to the intro.
        haveTime = !stamp.empty() && end && *end == '\0';
    }
    if (!haveTime) {
        showIntro();
        co_return;
    }

    auto dayReq = BackendApi::Get(base + "?app=life.workday&date=" + chinaDate(instant) + auth);
    co_await engine::waitFor(dayReq);
    if (dayReq->isTransportError()) engine::Log::error("OneDayMgr getTime>>> ", dayReq->error());
    Json dayReply = engine::parseJsonOrDiscarded(dayReq->text());
    if (successOf(dayReply) != "1") {
        showIntro();
        co_return;
    }
    // Only "1" selects the school-day table; any other value, or none, counts as a holiday.
    if (resultText(dayReply, "workmk") == "1")
        checkTime(instant);
    else
        checkTimeForHoliday(instant);
}

void OneDayMgr::showIntro() { showTxtBox(schoolDayConfig.txt_expIntro, schoolDayConfig.aud_expIntro); }

// Example: 45000 plus the offset is 73800 seconds, 20.5 hours, so the result is 2030. The
// remainder of a negative instant is negative in C++, hence the added day: -28801 becomes 86399
// and gives 2359.
int OneDayMgr::timeOfDay(long long unixSeconds) {
    long long s = (unixSeconds + kChinaOffset) % 86400;
    if (s < 0) s += 86400;
    return int(s / 3600) * 100 + int(s % 3600 / 60);
}

// Takes the first row whose `upTo` is not below `t`, so the rows must stay in ascending order. At
// 1130 the row ending at 1129 is passed over and the one ending at 1229 is taken, with exploring
// allowed. The night slot crosses midnight and so appears as both first and last row. The result
// points into the config held by this object and must not outlive it.
DayLines OneDayMgr::schoolDaySlot(int t, bool& explore) const {
    const SchoolDayConfig& c = schoolDayConfig;
    struct Row {
        int upTo;  // last time of day of the slot
        const std::vector<std::string>* txt;
        const SchoolDayConfig::Clips* aud;
        bool explore;
    };
    const Row rows[] = {
        {659, &c.txt_2200_700, &c.aud_2200_700, false},    {704, &c.txt_700_705, &c.aud_700_705, false},
        {707, &c.txt_705_708, &c.aud_705_708, false},      {729, &c.txt_708_730, &c.aud_708_730, false},
        {759, &c.txt_730_800, &c.aud_730_800, false},      {1129, &c.txt_800_1130, &c.aud_800_1130, false},
        {1229, &c.txt_1130_1230, &c.aud_1130_1230, true},  {1359, &c.txt_1230_1400, &c.aud_1230_1400, true},
        {1629, &c.txt_1400_1630, &c.aud_1400_1630, false}, {1759, &c.txt_1630_1800, &c.aud_1630_1800, true},
        {2126, &c.txt_1800_2127, &c.aud_1800_2127, true},  {2129, &c.txt_2127_2130, &c.aud_2127_2130, true},
        {2159, &c.txt_2130_2200, &c.aud_2130_2200, true},  {2359, &c.txt_2200_700, &c.aud_2200_700, false},
    };
    for (const Row& r : rows)
        if (t <= r.upTo) {
            explore = r.explore;
            return {r.txt, r.aud};
        }
    // Reached only for `t` above 2359, which timeOfDay() does not produce.
    explore = false;
    return {&c.txt_2200_700, &c.aud_2200_700};
}

// Same search as for school days, with wider morning slots: 830 falls in the 7:00 to 9:00 row
// here, but in the 8:00 to 11:30 row on a school day. There is no explore flag, as the holiday
// check allows exploring in every slot.
DayLines OneDayMgr::holidaySlot(int t) const {
    const HolidayConfig& c = holidayConfig;
    struct Row {
        int upTo;
        const std::vector<std::string>* txt;
        const HolidayConfig::Clips* aud;
    };
    const Row rows[] = {
        {659, &c.txt_2200_700, &c.aud_2200_700},    {859, &c.txt_700_900, &c.aud_700_900},
        {1129, &c.txt_900_1130, &c.aud_900_1130},   {1359, &c.txt_1130_1400, &c.aud_1130_1400},
        {1629, &c.txt_1400_1630, &c.aud_1400_1630}, {1759, &c.txt_1630_1800, &c.aud_1630_1800},
        {2126, &c.txt_1800_2127, &c.aud_1800_2127}, {2129, &c.txt_2127_2130, &c.aud_2127_2130},
        {2159, &c.txt_2130_2200, &c.aud_2130_2200}, {2359, &c.txt_2200_700, &c.aud_2200_700},
    };
    for (const Row& r : rows)
        if (t <= r.upTo) return {r.txt, r.aud};
    return {&c.txt_2200_700, &c.aud_2200_700};
}

void OneDayMgr::checkTime(long long unixSeconds) {
    int t = timeOfDay(unixSeconds);
    engine::Log::log("checkTime>>>", t);
    bool explore = false;
    DayLines lines = schoolDaySlot(t, explore);
    // Set before the line is shown, because doNext() reads it when the show ends.
    canExplore_ = explore;
    showTxtBox(*lines.txt, *lines.aud);
}

void OneDayMgr::checkTimeForHoliday(long long unixSeconds) {
    int t = timeOfDay(unixSeconds);
    engine::Log::log("checkTimeForHoliday>>>", t);
    DayLines lines = holidaySlot(t);
    canExplore_ = true;
    showTxtBox(*lines.txt, *lines.aud);
}

// One index picks both line and clip, so the two lists must be in the same order. With three lines
// and two clips, the third line is shown without sound. An empty list shows nothing, and no task
// guide follows from this call.
void OneDayMgr::showTxtBox(const std::vector<std::string>& lines,
                           const std::vector<std::shared_ptr<engine::AudioClip>>& clips) {
    if (lines.empty()) {
        engine::Log::error("OneDayMgr>>> no line authored for this slot");
        return;
    }
    size_t i = std::uniform_int_distribution<size_t>(0, lines.size() - 1)(rng());
    showTxtBox(lines[i], i < clips.size() ? clips[i] : nullptr);
}

void OneDayMgr::showTxtBox(const std::string& line, std::shared_ptr<engine::AudioClip> clip) {
    // A new line replaces one still on show.
    stopTask(box_);
    box_ = startTask(showTxtBoxIE(line, std::move(clip)));
}

// Line and clip are taken by value because the coroutine outlives the call that started it. With a
// 5-second clip the box appears at 2 s, starts to close at 8 s, and is hidden at 9 s, when
// doNext() runs. Without a clip the length is 0 and those last two times become 3 s and 4 s.
engine::FrameTask OneDayMgr::showTxtBoxIE(std::string line, std::shared_ptr<engine::AudioClip> clip) {
    const double length = clip ? clip->length() : 0;
    co_await engine::seconds(2);
    auto* box = engine::alive(txtBox);
    if (box) {
        box->setActive(true);
        if (auto* label = box->find("text") ? box->find("text")->getComponent<engine::Text>() : nullptr) {
            label->setText("");
            // A typewriter left over from a replaced line would otherwise go on writing into the
            // same label.
            engine::tweens().killTweensOf(label);
            engine::tweens()
                .typewriter(label, line, length, [](engine::Text& t, const std::string& s) { t.setText(s); })
                .setEase(engine::Ease::Linear);
        }
        BoxTweens::popIn(*box, 1, 0.5);
    } else {
        engine::Log::error("OneDayMgr>>> no text box for: ", line);
    }
    auto* sourceObj = engine::alive(audioSource);
    if (auto* source = sourceObj ? sourceObj->getComponent<engine::AudioSource>() : nullptr; source && clip) {
        source->setClip(clip);
        source->play();
    }
    co_await engine::seconds(length + 1);
    // The box is looked up again after each wait, as it may have been destroyed meanwhile.
    // doNext() runs even without a box.
    if ((box = engine::alive(txtBox))) BoxTweens::popOut(*box, 1);
    co_await engine::seconds(1);
    if ((box = engine::alive(txtBox))) box->setActive(false);
    doNext();
}

void OneDayMgr::doNext() {
    if (!canExplore_) return;
    engine::Log::log("OneDayMgr doNext>>> a task guide follows");
    if (auto* guide = TaskGuideMgr::getActiveInst())
        guide->run();
    else
        engine::Log::error("OneDayMgr doNext>>> no task guide in the scene");
}

// The guide's state is recovered for any place, even an unknown one; only the five places below
// also report a task as finished. The names do not always match: "LessonCenter" finishes
// "courseCenter".
void OneDayMgr::handleTaskGuide() {
    const std::string place = TaskInfoExtra::Instance()->placeName;
    engine::Log::log("OneDayMgr handleTaskGuide>>>", place);
    auto* guide = TaskGuideMgr::getActiveInst();
    if (!guide) {
        engine::Log::error("OneDayMgr handleTaskGuide>>> no task guide in the scene");
        return;
    }
    guide->recoverTaskState();
    std::string task;
    if (place == "ChallengeCenter")
        task = "challengeCenter";
    else if (place == "LessonCenter")
        task = "courseCenter";
    else if (place == "StoryCenter")
        task = "storyCenter";
    else if (place == "EvaCenter")
        task = "evaCenter";
    else if (place == "ExpCenter")
        task = "expCenter";
    if (task.empty()) return;
    guide->askForFinishTask(task);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::OneDayMgr)
