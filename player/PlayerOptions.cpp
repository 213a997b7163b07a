/*
 * Turns the program's arguments into a PlayerOptions, or into one error message. parse walks the
 * list once from left to right and stops at the first problem; a rule that involves two options
 * waits until the walk is over, because options may come in any order. A backend URL also goes
 * through checkAuthority, while file and directory names are taken as given.
 */
#include "player/PlayerOptions.h"
#include <cstdio>

namespace pibo::player {

namespace {

// The host and optional port of an http(s) URL: a host is needed, a port is 1 to 65535.
bool checkAuthority(const std::string& url, std::string& error) {
    const size_t start = url.find("//") + 2;
    const std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    size_t hostEnd = authority.size();
    std::string port;
    // An address in brackets has colons of its own, so the port is looked for only behind the ].
    // For [::1]:8080 hostEnd becomes 5 and port 8080.
    if (!authority.empty() && authority[0] == '[') {
        hostEnd = authority.find(']');
        if (hostEnd == std::string::npos) {
            error = "--backend: the address " + authority + " has no closing ]";
            return false;
        }
        ++hostEnd;
        if (hostEnd < authority.size()) {
            if (authority[hostEnd] != ':') {
                error = "--backend: unexpected text after " + authority.substr(0, hostEnd);
                return false;
            }
            port = authority.substr(hostEnd + 1);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string::npos) {
        hostEnd = colon;
        port = authority.substr(colon + 1);
    }
    if (hostEnd == 0) {
        error = "--backend needs a host name in " + url;
        return false;
    }
    // Text left after the host means there was a colon, so "host:" is refused for its empty port
    // while "host" passes.
    if (authority.size() > hostEnd) {
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
            error = "--backend: the port \"" + port + "\" is not a number from 1 to 65535";
            return false;
        }
        // At most five digits get here, so stoi cannot throw, but 99999 still needs the range
        // check.
        const int n = std::stoi(port);
        if (n < 1 || n > 65535) {
            error = "--backend: the port " + port + " is out of range (1 to 65535)";
            return false;
        }
    }
    return true;
}

}  // namespace

bool PlayerOptions::parse(const std::vector<std::string>& args, PlayerOptions& out, std::string& error) {
    out = PlayerOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value, even one that starts with dashes, and moves i past
        // it. a stays bound to the option itself, so messages still name the option.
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
        } else if (a == "--events-max-mb" || a == "--events-keep") {
            std::string v;
            if (!value(v)) return false;
            // A sign is refused, and six digits at most keep stoi in range and 999999 << 20 well
            // within a long long. A size of 64 becomes 67108864 bytes.
            if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) {
                error = a + " needs a whole number, not \"" + v + "\"";
                return false;
            }
            if (a == "--events-keep")
                out.eventsKeep = std::stoi(v);
            else
                out.eventsMaxBytes = std::stoll(v) << 20;
        } else if (a == "--data-dir") {
            if (!value(out.dataDir)) return false;
        } else if (a == "--backend") {
            if (!value(out.backend)) return false;
            while (!out.backend.empty() && out.backend.back() == '/') out.backend.pop_back();
            if (out.backend.rfind("http://", 0) != 0 && out.backend.rfind("https://", 0) != 0) {
                error = "--backend needs an http:// or https:// URL";
                return false;
            }
            if (!checkAuthority(out.backend, error)) return false;
        } else if (a == "--token") {
            std::string t;
            if (!value(t)) return false;
            out.token = t;
        } else if (a == "--virtual-clock") {
            out.virtualClock = true;
        } else if (a == "--window") {
            out.window = true;
        } else if (a == "--screenshot") {
            if (!value(out.screenshotFile)) return false;
        } else if (a == "--local-time") {
            std::string t;
            if (!value(t)) return false;
            int h = -1, m = -1;
            char tail = 0;
            // The %c must find nothing: 12:345 fills it with 5, sscanf returns 3 and the time is
            // refused. 7:05 passes and is stored as 705.
            if (std::sscanf(t.c_str(), "%2d:%2d%c", &h, &m, &tail) != 2 || h < 0 || h > 23 || m < 0 || m > 59) {
                error = "--local-time needs HH:MM, from 00:00 to 23:59";
                return false;
            }
            out.localTime = h * 100 + m;
        } else if (a == "--no-auto-token") {
            out.autoToken = false;
        } else if (a == "-h" || a == "--help") {
            out.help = true;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Checked after the loop, since --window may follow --screenshot.
    if (!out.screenshotFile.empty() && !out.window) {
        error = "--screenshot needs --window";
        return false;
    }
    return true;
}

const char* PlayerOptions::usage() {
    // The 64 and 3 repeat the defaults in PlayerOptions and have to change with them.
    return "usage: pibo [--config FILE] [--script FILE] [--virtual-clock] [--events FILE]\n"
           "            [--events-max-mb N (64; 0: no limit)] [--events-keep N (3)]\n"
           "            [--data-dir DIR] [--backend URL] [--token T] [--no-auto-token]\n"
           "            [--window [--screenshot FILE.png]] [--local-time HH:MM]\n"
           "Without --backend an embedded pibo-server runs on a free loopback port.\n"
           "Without --script commands are read from the console; type 'help' for the list.\n"
           "--window shows Pibo in a desktop window (the mouse is the finger, F1 overlay, F2 shake).\n";
}

}  // namespace pibo::player
