// The streamed answer of the large-model chat as the poll hands it to the line handler: the
// bytes received so far, read again from the start at every poll. The input is cut at a few
// places to give the successive polls of one answer.
#include <cstdint>
#include <string>

#include "app/conversation/YiyanController.h"
#include "app/conversation/YiyanUIMgr.h"
#include "fuzz/support/AppHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& h = pibo::fuzz::AppHarness::get();
    auto* ui = pibo::YiyanUIMgr::Instance();
    if (!ui || !ui->yiyanController) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto& c = *ui->yiyanController;
    c.StopChat();
    for (size_t cut : {size / 3, size / 2, size}) {
        c.HandleStreamData(bytes.substr(0, cut));
        h.settle(2);  // the speaker runs between polls
    }
    h.settle(10);
    c.StopChat();
    h.settle(1);
    return 0;
}
