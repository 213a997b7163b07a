#pragma once
#include <sys/types.h>
#include <string>

namespace pibo::player {

// A pibo-server child process on a free loopback port, for runs without --backend. The server
// writes its address as its first line; the player reads it and stops the child when it exits.
class EmbeddedServer {
public:
    EmbeddedServer() = default;
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // Starts `binary` with its database at `dbFile` and, when given, its accounts from `seedFile`;
    // its other output goes to `logFile`. False (with `error` set) when it does not start or
    // announces no address in time.
    bool start(const std::string& binary, const std::string& dbFile, const std::string& seedFile,
               const std::string& logFile, std::string& error);
    // SIGTERM, then a bounded wait; SIGKILL when it does not go.
    void stop();
    bool running() const { return pid_ > 0; }
    // "http://127.0.0.1:PORT"
    const std::string& baseUrl() const { return baseUrl_; }
    // Reads and drops what the child wrote since, so a full pipe never stalls it.
    void drain();

    // The pibo-server binary: the path compiled into the build when it exists, else beside
    // the running program.
    static std::string locate();

private:
    pid_t pid_ = -1;
    int out_ = -1;  // read end of the child's stdout
    std::string baseUrl_;
};

}  // namespace pibo::player
