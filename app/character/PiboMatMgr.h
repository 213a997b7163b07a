#pragma once
#include <memory>
#include <string>

#include "app/character/PiboMats.h"
#include "app/frame/MonoSington.h"

namespace pibo {

// Holds the character's emission materials and puts their emission back to the defaults.
class PiboMatMgr : public MonoSington<PiboMatMgr> {
public:
    std::shared_ptr<PiboMats> piboMats;

    void awake() override;
    void serialize(engine::FieldBinder& b) override;

    // Restores the emission colours and maps of the level materials (once per main-scene start).
    void resetMat();

private:
    void loadMats();
    std::string assetName_ = "PiboMats";
};

}  // namespace pibo
