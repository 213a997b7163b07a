/*
 * Carries traffic both ways between app and host. Outgoing calls funnel through invoke(), which
 * tells the observer, checks that a host is installed and turns failures inside the host into
 * HostError. Incoming messages are queued under the mutex by post() and handed over in batches by
 * drain(). The mutex guards only the queue, not the host pointer.
 */
#include "engine/host/HostBridge.h"

namespace engine {

template <class F>
HostValue HostBridge::invoke(HostCall call, F&& fn) {
    // Runs before the host check, so the observer also sees calls that then fail because no host
    // is installed.
    if (onCall) onCall(call);
    // Keep the host alive for the call even if it is uninstalled from inside it.
    auto host = host_;
    std::string what = call.className + (call.member.empty() ? "" : "." + call.member);
    if (!host) throw HostError("no host for " + what);
    try {
        return fn(*host);
    } catch (const HostError&) {
        // Passed on unchanged, since wrapping it below would put the class and member name in
        // front of a message that is already a HostError's.
        throw;
    } catch (const std::exception& e) {
        throw HostError(what + ": " + e.what());
    } catch (...) {
        throw HostError(what + ": host call failed");
    }
}

HostValue HostBridge::getStaticField(const std::string& className, const std::string& field) {
    return invoke({HostCall::Kind::StaticField, className, field, {}, std::nullopt},
                  [&](HostInterface& h) { return h.getStaticField(className, field); });
}

HostValue HostBridge::construct(const std::string& className, const HostArgs& args) {
    return invoke({HostCall::Kind::Construct, className, {}, args, std::nullopt},
                  [&](HostInterface& h) { return h.construct(className, args); });
}

HostValue HostBridge::callStatic(const std::string& className, const std::string& method, const HostArgs& args) {
    return invoke({HostCall::Kind::CallStatic, className, method, args, std::nullopt},
                  [&](HostInterface& h) { return h.callStatic(className, method, args); });
}

HostValue HostBridge::call(const HostObject& object, const std::string& method, const HostArgs& args) {
    return invoke({HostCall::Kind::Call, object.className, method, args, object},
                  [&](HostInterface& h) { return h.call(object, method, args); });
}

HostValue HostBridge::call(const HostValue& object, const std::string& method, const HostArgs& args) {
    // Checked before invoke(), so a call on a non-object throws without reaching the observer or
    // the host.
    if (!object.isObject()) throw HostError("call of " + method + " on " + object.kindName() + ", not an object");
    return call(object.asObject(), method, args);
}

HostValue HostBridge::getField(const HostObject& object, const std::string& field) {
    return invoke({HostCall::Kind::Field, object.className, field, {}, object},
                  [&](HostInterface& h) { return h.getField(object, field); });
}

HostValue HostBridge::getField(const HostValue& object, const std::string& field) {
    if (!object.isObject()) throw HostError("field " + field + " of " + object.kindName() + ", not an object");
    return getField(object.asObject(), field);
}

void HostBridge::post(std::string receiver, std::string method, std::string payload) {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(receiver), std::move(method), std::move(payload)});
}

size_t HostBridge::drain(const std::function<void(const HostMessage&)>& handler) {
    std::deque<HostMessage> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the shared queue in one step, and the handler then runs without the
        // lock. It can therefore call post(), which would deadlock on this non-recursive mutex if
        // it were still held.
        batch.swap(queue_);
    }
    size_t delivered = 0;
    try {
        while (!batch.empty()) {
            HostMessage m = std::move(batch.front());
            // Removed before the handler runs, so a message whose handler throws is not delivered
            // again.
            batch.pop_front();
            if (handler) handler(m);
            ++delivered;
        }
    } catch (...) {
        // Put back what was not delivered, ahead of anything posted meanwhile.
        std::lock_guard lock(mutex_);
        // Walks backwards because push_front reverses order. If A, B, C were taken, B throws and D
        // was posted meanwhile, the queue ends up as C, D.
        for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue_.push_front(std::move(*it));
        throw;
    }
    return delivered;
}

// Messages a running drain() has already taken are not counted.
size_t HostBridge::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace engine
