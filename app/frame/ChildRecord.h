#pragma once
#include <optional>
#include <string>

#include "app/frame/Provided.h"

namespace pibo {

// The child's record as the frame reads it (implemented by the growth's player record).
class ChildRecord : public Provided<ChildRecord> {
public:
    // The level as the record holds it; none before a record has arrived.
    virtual std::optional<std::string> LevelText() const = 0;
    // The session token of the record; none before a record has arrived.
    virtual std::optional<std::string> Token() const = 0;
    // The record's token when it has one, else the token the host handed over.
    static std::string TokenOrGlobal();

protected:
    ~ChildRecord() = default;
};

}  // namespace pibo
