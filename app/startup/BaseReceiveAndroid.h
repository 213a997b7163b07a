#pragma once
#include <string>

#include "app/frame/MonoSington.h"

namespace pibo {

// The receiver of the host's messages; the app's receiver overrides what it handles.
template <class T>
class BaseReceiveAndroid : public MonoSington<T> {
public:
    virtual void HostMethod(const std::string& /*token*/) {}
    virtual void UpdateXgdk(const std::string& /*active*/) {}
    virtual void XFYunMsg(const std::string& /*content*/) {}
};

}  // namespace pibo
