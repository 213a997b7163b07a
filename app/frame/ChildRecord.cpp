/*
 * Chooses the session token: a missing record, an absent token and an empty one all fall back to
 * GlobalConfig.
 */
#include "app/frame/ChildRecord.h"

#include "app/frame/GlobalConfig.h"

namespace pibo {

std::string ChildRecord::TokenOrGlobal() {
    const ChildRecord* record = Current();
    std::optional<std::string> token = record ? record->Token() : std::nullopt;
    return token && !token->empty() ? *token : GlobalConfig::Instance()->GetToken();
}

}  // namespace pibo
