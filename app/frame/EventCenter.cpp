/*
 * Keeps a list of listener handles per event name and calls them in the order they were added. A
 * handle added twice is called twice, and one remove() drops both entries.
 */
#include "app/frame/EventCenter.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"

namespace pibo {

void EventCenter::start() {
    if (!_dic) _dic.emplace();
}

// Listening before the component started would find no map; make it then instead of failing.
std::map<std::string, std::vector<EventCenter::Action>>& EventCenter::dic() {
    if (!_dic) _dic.emplace();
    return *_dic;
}

void EventCenter::listen(const std::string& evtName, const Action& action) {
    if (action) dic()[evtName].push_back(action);
}

void EventCenter::remove(const std::string& evtName, const Action& action) {
    auto it = dic().find(evtName);
    if (it == dic().end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), action), v.end());
}

void EventCenter::removeAll(const std::string& evtName) {
    auto it = dic().find(evtName);
    if (it != dic().end()) it->second.clear();
}

void EventCenter::dispatch(const std::string& evtName, const std::any& payload) {
    auto it = dic().find(evtName);
    if (it == dic().end()) return;
    // Because of the copy, a listener removed during this dispatch is still called in this round,
    // and one added during it waits for the next.
    auto listeners = it->second;  // a listener may remove itself
    for (auto& a : listeners)
        if (a && *a) (*a)(payload);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::EventCenter)
