#include "player/PlayerOptions.h"

namespace pibo::player {

bool PlayerOptions::parse(const std::vector<std::string>& args, PlayerOptions& out, std::string& error) {
    out = PlayerOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--config") {
            if (!value(out.configFile)) return false;
        } else if (a == "--script") {
            if (!value(out.scriptFile)) return false;
        } else if (a == "--events") {
            if (!value(out.eventsFile)) return false;
        } else if (a == "--data-dir") {
            if (!value(out.dataDir)) return false;
        } else if (a == "--backend") {
            if (!value(out.backend)) return false;
            while (!out.backend.empty() && out.backend.back() == '/') out.backend.pop_back();
            if (out.backend.rfind("http://", 0) != 0 && out.backend.rfind("https://", 0) != 0) {
                error = "--backend needs an http:// or https:// URL";
                return false;
            }
        } else if (a == "--token") {
            std::string t;
            if (!value(t)) return false;
            out.token = t;
        } else if (a == "--virtual-clock") {
            out.virtualClock = true;
        } else if (a == "--no-auto-token") {
            out.autoToken = false;
        } else if (a == "-h" || a == "--help") {
            out.help = true;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

const char* PlayerOptions::usage() {
    return "usage: pibo [--config FILE] [--script FILE] [--virtual-clock] [--events FILE]\n"
           "            [--data-dir DIR] [--backend URL] [--token T] [--no-auto-token]\n"
           "Without --backend an embedded pibo-server runs on a free loopback port.\n"
           "Without --script commands are read from the console; type 'help' for the list.\n";
}

}  // namespace pibo::player
