#pragma once
#include <memory>
#include <random>
#include <vector>

#include "app/frame/MonoSington.h"

namespace pibo {

class MagicTrick;
class DoMagicCtrl;
class MagicSign2Ctrl;
class MagicRubixcubeCtrl;
class MagicSignCtrl;
class MagicFlowerCtrl;

// Chooses the magic trick that fits Pibo's growth stage and starts it; answers whether one runs
// and stops it when the child touches Pibo.
class DoMagicMgr : public MonoSington<DoMagicMgr> {
public:
    std::weak_ptr<DoMagicCtrl> doMagicCtrl;  // the ball trick at level 1, the fire trick else
    std::weak_ptr<MagicSign2Ctrl> magicSign2Ctrl;
    std::weak_ptr<MagicRubixcubeCtrl> magicRubixcubeCtrl;
    std::weak_ptr<MagicSignCtrl> magicSignCtrl;
    std::weak_ptr<MagicFlowerCtrl> magicFlowerCtrl;
    int i = 0;  // the development cycle's step

    void serialize(engine::FieldBinder& b) override;

    void work();
    bool running() const;
    void doStop();
    // False: the popup mask turns transparent while a trick runs; true restores it.
    void setupPopupMask(bool show);
    // The development cycle through the cube, the flower and the fireworks, two shows each.
    void test();

    // The tricks a level may show (none beyond level 5).
    std::vector<MagicTrick*> tricksOf(int level) const;

private:
    static int level();
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace pibo
