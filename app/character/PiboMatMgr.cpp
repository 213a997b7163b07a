/*
 * Loads a set of character materials by asset name and writes fixed default emission values back
 * into them. The set is loaded on awake, or by the first reset if that comes earlier, and is kept
 * for later resets.
 */
#include "app/character/PiboMatMgr.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
const char* kColor = "_EmissionColor";
const char* kMap = "_EmissionMap";

// A null material is skipped, so a set that could not be read makes the reset do nothing. A null
// `tex` leaves the emission map as it is.
void reset(const std::shared_ptr<engine::Material>& m, const engine::Color& c, const std::string* tex) {
    if (!m) return;
    m->setColor(kColor, c);
    if (tex) m->setTexture(kMap, *tex);
}
}  // namespace

void PiboMatMgr::awake() {
    MonoSington::awake();
    if (gameObject()->isMarkedForDestroy()) return;
    loadMats();
}

void PiboMatMgr::loadMats() { piboMats = std::make_shared<PiboMats>(PiboMats::load(assetName_)); }

void PiboMatMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    // The field carries the asset's name; the materials themselves come from loadMats.
    b("piboMats", assetName_);
}

void PiboMatMgr::resetMat() {
    if (!piboMats) loadMats();
    const PiboMats& m = *piboMats;
    reset(m.lv9BodyMat, {2.996079f, 2.996079f, 2.996079f, 1}, &m.lv9BodyEmTex);
    reset(m.coverTranspMat, {0.03631186f, 0.05092658f, 0.4528302f, 1}, nullptr);
    reset(m.lv9HeadMat, {0, 1.670127f, 1.822824f, 1}, &m.lv9HeadEmTex);
    reset(m.lv9EyeMat, {0.3777845f, 1.568627f, 1.445436f, 1}, nullptr);
    reset(m.lv3BodyMat, {1, 1, 1, 1}, &m.lv3BodyEmTex);
    reset(m.lv4BodyMat, {1, 1, 1, 1}, &m.lv4BodyEmTex);
    reset(m.lv7BodyMat, {1, 1, 1, 1}, &m.lv7BodyEmTex);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::PiboMatMgr)
