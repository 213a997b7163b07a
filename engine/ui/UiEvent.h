#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FieldBinder.h"
#include "engine/core/HandlerRegistry.h"

namespace engine {

namespace detail {
// The event's value as a handler argument, for bindings authored without a fixed argument.
std::string eventArg(bool v);
std::string eventArg(int v);
std::string eventArg(float v);
std::string eventArg(const std::string& v);
// A binding whose handler or target is missing is written to the debug log.
void reportUnbound(const HandlerBinding& b);
}  // namespace detail

// A control's event: persistent handler bindings from authored data (cloned with the object),
// then listeners added by code (not cloned). A binding without "arg" receives the event's value;
// one with "arg" always receives that text.
template <class... Args>
class UiEvent {
    static_assert(sizeof...(Args) <= 1, "a UI event carries at most one value");

public:
    using Fn = std::function<void(Args...)>;

    std::vector<HandlerBinding> persistent;

    int addListener(Fn fn) {
        auto e = std::make_shared<Entry>();
        e->id = nextId_++;
        e->fn = std::move(fn);
        entries_.push_back(e);
        return e->id;
    }
    bool removeListener(int id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if ((*it)->id == id) {
                (*it)->removed = true;
                entries_.erase(it);
                return true;
            }
        return false;
    }
    // Code listeners only; persistent bindings stay.
    void removeAllListeners() {
        for (auto& e : entries_) e->removed = true;
        entries_.clear();
    }
    size_t listenerCount() const { return entries_.size(); }

    // Persistent bindings first, then code listeners in the order they were added. Listeners
    // may add or remove listeners: one removed before its turn is skipped, one added waits for
    // the next invocation.
    void invoke(const Args&... args) {
        const auto bindings = persistent;
        for (const auto& b : bindings) {
            HandlerBinding call = b;
            if constexpr (sizeof...(Args) == 1)
                if (call.arg.empty()) call.arg = detail::eventArg(args...);
            if (!HandlerRegistry::instance().invoke(call)) detail::reportUnbound(call);
        }
        const auto snapshot = entries_;
        for (const auto& e : snapshot)
            if (!e->removed) e->fn(args...);
    }

    void serialize(FieldBinder& b, const char* name) { b.field(name, persistent); }

private:
    struct Entry {
        int id = 0;
        Fn fn;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    int nextId_ = 1;
};

}  // namespace engine
