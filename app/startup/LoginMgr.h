#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/task/FrameTask.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace pibo {

// The developer login of "LoginScene", used when the host does not own the login.
class LoginMgr : public engine::Component {
public:
    std::weak_ptr<engine::InputField> username;
    std::weak_ptr<engine::InputField> password;
    std::weak_ptr<engine::Text> tint;
    std::weak_ptr<engine::Image> panel;  // blocks input while a request runs

    void serialize(engine::FieldBinder& b) override;
    void Login();

private:
    engine::FrameTask LoginIE(std::string user, std::string pass);
    void setTint(const std::string& t);
    void setBlocking(bool on);
};

}  // namespace pibo
