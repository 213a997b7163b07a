#pragma once
#include <string>
#include <vector>

// Runs a program to its end with a time limit, standard output and error kept in files.
struct ProcessResult {
    int exitCode = -1;  // -1: killed at the time limit or by a signal
    std::string out;
    std::string err;
};

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& workDir, double limitSeconds);

// A pibo-server on a free loopback port for the duration of a test program.
class ServerProcess {
public:
    ServerProcess(const std::string& binary, const std::string& dbFile);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    const std::string& url() const { return url_; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string url_;
};

// True when something accepts connections on the loopback port of `url`.
bool portOpen(const std::string& url);
