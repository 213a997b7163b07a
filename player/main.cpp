/*
 * Parses the command line, then either prints the usage or hands the options to a Player, whose
 * run() result becomes the exit status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "player/Player.h"
#include "player/PlayerOptions.h"

int main(int argc, char** argv) {
    using pibo::player::PlayerOptions;
    std::vector<std::string> args(argv + 1, argv + argc);
    PlayerOptions opts;
    std::string error;
    if (!PlayerOptions::parse(args, opts, error)) {
        std::fprintf(stderr, "pibo: %s\n%s", error.c_str(), PlayerOptions::usage());
        return pibo::player::Player::SetupFailed;
    }
    // Help is looked at after a successful parse, so a bad option beside it still ends in
    // SetupFailed.
    if (opts.help) {
        std::fputs(PlayerOptions::usage(), stdout);
        return 0;
    }
    pibo::player::Player player(std::move(opts));
    return player.run();
}
