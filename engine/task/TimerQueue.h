#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <vector>

namespace engine {

class Component;
class FrameProfile;

// One armed timer. The owner keeps it under its name; cancelling only marks it.
struct TimerEntry {
    Component* owner = nullptr;
    std::string name;
    std::function<void()> fn;
    double due = 0;
    double rate = 0;  // > 0: repeating
    bool cancelled = false;
};

// Named one-shot and repeating timers of all components, fired at one point of the tick.
class TimerQueue {
public:
    void setClock(std::function<double()> now);
    std::shared_ptr<TimerEntry> arm(Component* owner, std::string name, double delay, double rate,
                                    std::function<void()> fn);
    void fireDue();
    size_t pending() const { return heap_.size(); }
    // While set, every timer call is timed into it, named by its owner and name.
    void setProfile(FrameProfile* profile) { profile_ = profile; }

private:
    struct Slot {
        double due;
        uint64_t order;
        std::weak_ptr<TimerEntry> entry;
        bool operator>(const Slot& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    std::function<double()> now_ = [] { return 0.0; };
    uint64_t order_ = 0;
    bool firing_ = false;
    FrameProfile* profile_ = nullptr;
    std::priority_queue<Slot, std::vector<Slot>, std::greater<Slot>> heap_;
    std::vector<Slot> held_;
};

}  // namespace engine
