#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/host/HostInterface.h"

namespace engine {

// A message from the host to the app: the receiving scene object, its method, one string.
struct HostMessage {
    std::string receiver;
    std::string method;
    std::string payload;
};

// One call into the host, as the observer sees it.
struct HostCall {
    enum class Kind { StaticField, Construct, CallStatic, Call, Field };
    Kind kind;
    std::string className;  // for calls on an object: the object's class
    std::string member;     // method or field; empty for Construct
    HostArgs args;
    std::optional<HostObject> object;
};

// The app's link to the host. Calls go to the installed HostInterface and fail with HostError
// when none is installed or the host fails (any exception from the host arrives as HostError).
// Messages from the host are queued from any thread and delivered in order on the main thread.
class HostBridge {
public:
    HostBridge() = default;
    // The host goes first: its worker threads may still post while they stop.
    ~HostBridge() { host_.reset(); }
    HostBridge(const HostBridge&) = delete;
    HostBridge& operator=(const HostBridge&) = delete;

    void install(std::shared_ptr<HostInterface> host) { host_ = std::move(host); }
    void uninstall() { host_.reset(); }
    bool hasHost() const { return host_ != nullptr; }
    const std::shared_ptr<HostInterface>& host() const { return host_; }

    HostValue getStaticField(const std::string& className, const std::string& field);
    HostValue construct(const std::string& className, const HostArgs& args = {});
    HostValue callStatic(const std::string& className, const std::string& method, const HostArgs& args = {});
    HostValue call(const HostObject& object, const std::string& method, const HostArgs& args = {});
    // The same on a value that should hold an object (HostError when it does not).
    HostValue call(const HostValue& object, const std::string& method, const HostArgs& args = {});
    HostValue getField(const HostObject& object, const std::string& field);
    HostValue getField(const HostValue& object, const std::string& field);

    // Thread-safe.
    void post(std::string receiver, std::string method, std::string payload);
    // Delivers the messages queued so far, oldest first; messages posted meanwhile wait for the
    // next drain. If `handler` throws, the undelivered messages stay queued. Returns how many
    // were delivered.
    size_t drain(const std::function<void(const HostMessage&)>& handler);
    size_t pending() const;

    // Called before every call into the host (the event log records it).
    std::function<void(const HostCall&)> onCall;

private:
    template <class F>
    HostValue invoke(HostCall call, F&& fn);

    std::shared_ptr<HostInterface> host_;
    mutable std::mutex mutex_;
    std::deque<HostMessage> queue_;
};

}  // namespace engine
