#pragma once
// The app in its main scene for fuzz targets. It starts against an in-process pibo-server, as the
// start-up tests do; once the main scene runs the server is stopped and every request is answered
// in-process with the reply the current input asks for, so an input's run is quick and repeatable.
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/net/InProcessTransport.h"

namespace pibo::fuzz {

class AppHarness {
public:
    // Built on first use; the same app for every input of the process.
    static AppHarness& get();

    engine::Engine& engine() { return *eng_; }
    // Every request from now on gets `reply` (until the next call).
    void answerWith(engine::InProcessReply reply);
    // Requests fail as if the network were down.
    void offline();
    // Ticks until no request is in flight and `frames` frames have passed (bounded).
    void settle(int frames = 30);

private:
    AppHarness();
    void boot();

    std::string dataDir_;
    std::unique_ptr<engine::Engine> eng_;
    struct Switch;
    Switch* switch_ = nullptr;  // owned by the engine's HTTP client
};

// An input's bytes as a reply: the first byte picks status and delivery, the rest is the body.
engine::InProcessReply replyFrom(unsigned char how, std::string body);

}  // namespace pibo::fuzz
