#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pibo::player {

// The command line of `pibo`.
struct PlayerOptions {
    std::string configFile;  // empty: the shipped config/app.json
    std::string scriptFile;  // empty: the interactive console
    bool virtualClock = false;
    std::string eventsFile;
    long long eventsMaxBytes = 64LL << 20;  // the event log starts a new file past this (0: never)
    int eventsKeep = 3;                     // old event-log files kept (FILE.1 is the newest)
    std::string dataDir;                    // empty: the config's "dataDir"
    std::string backend;                    // empty: the embedded pibo-server
    std::optional<std::string> token;
    bool autoToken = true;
    bool window = false;         // the desktop window
    std::string screenshotFile;  // with a script and the window: its picture at the end
    int localTime = -1;          // hours * 100 + minutes the device's clock starts at; -1: the system's
    bool help = false;

    // False with `error` set on an unknown option or a missing value.
    static bool parse(const std::vector<std::string>& args, PlayerOptions& out, std::string& error);
    static const char* usage();
};

}  // namespace pibo::player
