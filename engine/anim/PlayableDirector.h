#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

// Plays a timeline of a given duration on the engine clock. At the end it stops (None),
// holds its last frame (Hold) or starts again (Loop). Stopping, by call or at the end,
// tells the stopped listeners.
class PlayableDirector : public Component {
public:
    enum class WrapMode { Hold, Loop, None };
    enum class State { Stopped, Playing, Paused };

    void serialize(FieldBinder& b) override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

    void play();
    void stop();
    void pause();
    void resume();

    State state() const { return state_; }
    bool isPlaying() const { return state_ == State::Playing; }
    double time() const { return time_; }
    void setTime(double t) { time_ = t < 0 ? 0 : t; }
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d < 0 ? 0 : d; }
    WrapMode wrapMode() const { return wrapMode_; }
    void setWrapMode(WrapMode m) { wrapMode_ = m; }
    const std::string& timeline() const { return timeline_; }

    int addStoppedListener(std::function<void(PlayableDirector&)> fn);
    void removeStoppedListener(int id);

private:
    std::string timeline_;  // the authored timeline's name
    double duration_ = 0;
    WrapMode wrapMode_ = WrapMode::None;
    bool playOnAwake_ = false;
    bool awakePlayed_ = false;
    State state_ = State::Stopped;
    double time_ = 0;
    std::vector<std::pair<int, std::function<void(PlayableDirector&)>>> stopped_;
    int nextListener_ = 1;
};

}  // namespace engine
