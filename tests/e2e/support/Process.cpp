/*
 * Starts child programs with fork and execv for the end-to-end tests. A run to the end sends its
 * output to files, polls for the exit until the time limit and then reads the files back. A server
 * is instead left running, with its standard output on a pipe from which the first line gives its
 * address. Failures don't throw: they show as an exit code or as an empty address, so callers must
 * check these.
 */
#include "support/Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

namespace {

// A file that can't be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The pointers lead into argv, which must outlive the result and stay unchanged. execv needs the
// closing null to find the end.
std::vector<char*> cargs(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

// workDir should be absolute: the child opens the output files after its chdir, while the parent
// reads the same paths from its own directory.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& workDir, double limitSeconds) {
    const std::string outFile = workDir + "/stdout.txt", errFile = workDir + "/stderr.txt";
    auto args = cargs(argv);
    pid_t pid = ::fork();
    if (pid == 0) {
        // _exit ends the child without flushing stream buffers copied from the parent. 126 means
        // the directory was refused, 127 that the program could not be started.
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ProcessResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    int status = 0;
    for (;;) {
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The killed child has been reaped by now; -1 overwrites its status so that exitCode
            // keeps its default.
            status = -1;
            break;
        }
        ::poll(nullptr, 0, 10);
    }
    if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
}

ServerProcess::ServerProcess(const std::string& binary, const std::string& dbFile) {
    int fds[2];
    // With no pipe the object stays empty, and the destructor then has nothing to do.
    if (::pipe(fds) != 0) return;
    std::vector<std::string> argv = {binary, "--port", "0", "--db", dbFile};
    auto args = cargs(argv);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        ::close(fds[0]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    pid_ = pid;
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    // The ten seconds apply to each wait for output, not to the whole start. If the server dies,
    // its end of the pipe closes, read returns 0 and the loop ends.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
        char buf[256];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    out_ = fds[0];  // kept open: a closed pipe would end the server at its next line
    const std::string marker = "listening on ";
    auto at = line.find(marker);
    if (at != std::string::npos) url_ = line.substr(at + marker.size(), line.find('\n') - at - marker.size());
}

ServerProcess::~ServerProcess() {
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

bool portOpen(const std::string& url) {
    // The last colon is the one before the port; an earlier one belongs to the scheme.
    auto colon = url.rfind(':');
    if (colon == std::string::npos) return false;
    int port = std::atoi(url.c_str() + colon + 1);
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}
