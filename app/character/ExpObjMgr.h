#pragma once
#include <memory>
#include <vector>

#include "app/frame/MonoSington.h"

namespace pibo {

// Per-level objects of the character, authored with the scene and indexed by level - 1: the
// facial-expression object and the attachment points for props in the hands and on the head.
class ExpObjMgr : public MonoSington<ExpObjMgr> {
public:
    std::vector<std::weak_ptr<engine::GameObject>> expressionObjs;
    std::vector<std::weak_ptr<engine::GameObject>> lHandContents;
    std::vector<std::weak_ptr<engine::GameObject>> rHandContents;
    std::vector<std::weak_ptr<engine::GameObject>> headContents;

    // Null for a level without an entry (or whose object is gone).
    engine::GameObject* getExpObj(int level) const;
    engine::GameObject* getLHandContent(int level) const;
    engine::GameObject* getRHandContent(int level) const;
    engine::GameObject* getHeadContent(int level) const;

    void serialize(engine::FieldBinder& b) override;

private:
    static engine::GameObject* at(const std::vector<std::weak_ptr<engine::GameObject>>& list, int level);
};

}  // namespace pibo
