/*
 * Looks up scene objects by level in four lists that are bound through serialize. The public
 * getters share one checked lookup and differ only in the list they pass.
 */
#include "app/character/ExpObjMgr.h"

#include "engine/core/ComponentRegistry.h"

namespace pibo {

engine::GameObject* ExpObjMgr::at(const std::vector<std::weak_ptr<engine::GameObject>>& list, int level) {
    // Levels count from 1, so level 1 is index 0. Level 0 must be refused before the subtraction,
    // which would wrap around.
    if (level < 1 || static_cast<size_t>(level) > list.size()) return nullptr;
    auto p = list[static_cast<size_t>(level) - 1].lock();
    // The caller gets a plain pointer without ownership; look it up again rather than keep it.
    return p && !p->isDestroyed() ? p.get() : nullptr;
}

engine::GameObject* ExpObjMgr::getExpObj(int level) const { return at(expressionObjs, level); }
engine::GameObject* ExpObjMgr::getLHandContent(int level) const { return at(lHandContents, level); }
engine::GameObject* ExpObjMgr::getRHandContent(int level) const { return at(rHandContents, level); }
engine::GameObject* ExpObjMgr::getHeadContent(int level) const { return at(headContents, level); }

void ExpObjMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("expressionObjs", expressionObjs)("lHandContents", lHandContents)("rHandContents", rHandContents)("headContents",
                                                                                                        headContents);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::ExpObjMgr)
