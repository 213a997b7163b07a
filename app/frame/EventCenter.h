/*
 * Declares the event hub: callers wrap a function in a handle, listen with it under a name, and
 * receive the payload of each dispatch to that name.
 */
#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame/MonoSington.h"

namespace pibo {

// Named-event hub. Listeners are compared by identity, so keep the handle to remove one.
class EventCenter : public MonoSington<EventCenter> {
public:
    using Action = std::shared_ptr<std::function<void(const std::any&)>>;
    // Each call makes a new handle, even for the same function; passing a fresh one to remove()
    // matches nothing.
    static Action MakeAction(std::function<void(const std::any&)> fn) {
        return std::make_shared<std::function<void(const std::any&)>>(std::move(fn));
    }

    void start() override;
    void listen(const std::string& evtName, const Action& action);
    void remove(const std::string& evtName, const Action& action);
    void removeAll(const std::string& evtName);
    void dispatch(const std::string& evtName, const std::any& payload);

private:
    std::map<std::string, std::vector<Action>>& dic();
    std::optional<std::map<std::string, std::vector<Action>>> _dic;
};

}  // namespace pibo
