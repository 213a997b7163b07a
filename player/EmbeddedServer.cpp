/*
 * Runs the server as a child process and learns its address through a pipe on the child's stdout.
 * start() forks, waits for the first line and takes the base URL from it; when that fails after
 * the fork it calls stop() itself. From then on the owner calls drain() regularly, and stop(),
 * which the destructor also calls, ends and reaps the child. pid_ and out_ carry the state between
 * these calls, with -1 for none.
 */
#include "player/EmbeddedServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstring>

#include <filesystem>

namespace pibo::player {

namespace {
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;

std::string selfDir() {
    // The error code form does not throw; without a readable link the current directory stands in.
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : p.parent_path().string();
}

bool executable(const std::string& p) { return !p.empty() && ::access(p.c_str(), X_OK) == 0; }
}  // namespace

EmbeddedServer::~EmbeddedServer() { stop(); }

std::string EmbeddedServer::locate() {
#ifdef PIBO_SERVER_PATH
    if (executable(PIBO_SERVER_PATH)) return PIBO_SERVER_PATH;
#endif
    const std::string dir = selfDir();
    // The second form leads to a sibling directory: a program in build/player finds
    // build/server/pibo-server.
    for (const char* rel : {"/pibo-server", "/../server/pibo-server"})
        if (executable(dir + rel)) return dir + rel;
    // start() turns an empty path into its "not found" error.
    return {};
}

// Expects no running child, since pid_ and out_ are simply overwritten.
bool EmbeddedServer::start(const std::string& binary, const std::string& dbFile, const std::string& seedFile,
                           const std::string& logFile, std::string& error) {
    if (!executable(binary)) {
        error = "pibo-server not found" + (binary.empty() ? std::string() : " at " + binary);
        return false;
    }
    int fds[2];
    // Close-on-exec keeps the pipe ends out of the server; the copies dup2 makes below lack that
    // flag and survive the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    int logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        if (logFd >= 0) ::close(logFd);
        return false;
    }
    if (pid == 0) {
        // The server must not outlive a player that dies without stopping it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl. A changed parent id shows
        // that it died before, so the child leaves at once.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(fds[1], STDOUT_FILENO);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
        // Without a log file the server's errors go to the player's own stderr.
        if (logFd >= 0) ::dup2(logFd, STDERR_FILENO);
        // Port 0 lets the system pick a free port, which is why the address must be read back.
        if (seedFile.empty())
            ::execl(binary.c_str(), binary.c_str(), "--port", "0", "--db", dbFile.c_str(), static_cast<char*>(nullptr));
        else
            ::execl(binary.c_str(), binary.c_str(), "--port", "0", "--db", dbFile.c_str(), "--seed", seedFile.c_str(),
                    static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    const bool logged = logFd >= 0;
    if (logged) ::close(logFd);
    pid_ = pid;
    out_ = fds[0];
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);

    // The first line names the address.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // The line may arrive in pieces, so they are gathered until a newline. The time left is worked
    // out anew each round, so slow output cannot stretch the limit.
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error = "pibo-server announced no address in time";
            stop();
            return false;
        }
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        char buf[256];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n > 0)
            line.append(buf, static_cast<size_t>(n));
        else if (n == 0) {
            // End of file: the child has closed its stdout, so no address can follow.
            error = "pibo-server exited at start" + (logged ? " (see " + logFile + ")" : std::string());
            stop();
            return false;
        }
    }
    line = line.substr(0, line.find('\n'));
    const std::string marker = "listening on ";
    auto at = line.find(marker);
    if (at == std::string::npos) {
        error = "unexpected first line from pibo-server: " + line;
        stop();
        return false;
    }
    baseUrl_ = line.substr(at + marker.size());
    // Callers append paths that begin with a slash, so trailing ones go.
    while (!baseUrl_.empty() && (baseUrl_.back() == '\r' || baseUrl_.back() == ' ' || baseUrl_.back() == '/'))
        baseUrl_.pop_back();
    return true;
}

void EmbeddedServer::drain() {
    if (out_ < 0) return;
    char buf[4096];
    // The pipe is non-blocking, so the loop ends once it is empty.
    while (::read(out_, buf, sizeof buf) > 0) {}
}

void EmbeddedServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
        bool gone = false;
        while (!gone && std::chrono::steady_clock::now() < deadline) {
            // A child stuck writing to a full pipe could not act on SIGTERM, so the pipe is
            // emptied while waiting.
            drain();
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            // ECHILD means there is no such child left to wait for.
            if (r == pid_ || (r < 0 && errno == ECHILD))
                gone = true;
            else
                ::poll(nullptr, 0, 10);
        }
        if (!gone) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    if (out_ >= 0) {
        ::close(out_);
        out_ = -1;
    }
}

}  // namespace pibo::player
