#pragma once
#include <string>
#include <vector>

#include "engine/host/HostError.h"
#include "engine/host/HostValue.h"

namespace engine {

using HostArgs = std::vector<HostValue>;

// The host's side of the calls the app makes by class and method name. The desktop host
// implements it; every failure is thrown as HostError.
class HostInterface {
public:
    virtual ~HostInterface() = default;

    // A static field, e.g. ("com.unity3d.player.UnityPlayer", "currentActivity").
    virtual HostValue getStaticField(const std::string& className, const std::string& field) = 0;
    // A new object of the class.
    virtual HostValue construct(const std::string& className, const HostArgs& args) = 0;
    virtual HostValue callStatic(const std::string& className, const std::string& method, const HostArgs& args) = 0;
    virtual HostValue call(const HostObject& object, const std::string& method, const HostArgs& args) = 0;
    virtual HostValue getField(const HostObject& object, const std::string& field) = 0;
};

}  // namespace engine
