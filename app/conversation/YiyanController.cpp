#include "app/conversation/YiyanController.h"

namespace pibo {

int YiyanController::currentIndex = 0;
int YiyanController::currentIndexAudio = 0;

}  // namespace pibo
