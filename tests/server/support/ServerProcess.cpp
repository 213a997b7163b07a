#include "ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

extern char** environ;

namespace pibo::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> args) : args_(std::move(args)) {
  std::random_device rd;
  outPath_ = (std::filesystem::temp_directory_path() / ("pibo-proc-" + std::to_string(rd()) + ".out")).string();
}

ServerProcess::~ServerProcess() {
  stop();
  std::error_code ec;
  std::filesystem::remove(outPath_, ec);
}

int ServerProcess::start(int timeoutMs) {
  // Output goes to a file, never a pipe: a full pipe would stall the server's logging.
  int fd = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  std::vector<std::string> all = {PIBO_SERVER_EXE, "--port", "0"};
  all.insert(all.end(), args_.begin(), args_.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_adddup2(&fa, fd, 2);
  int rc = posix_spawn(&pid_, all[0].c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fd);
  if (rc != 0) {
    pid_ = -1;
    return 0;
  }
  static const std::regex kListening(R"(listening on http://127\.0\.0\.1:(\d+))");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline && running()) {
    std::smatch m;
    std::string text = slurp(outPath_);
    if (std::regex_search(text, m, kListening)) return port_ = std::stoi(m[1]);
    poll(nullptr, 0, 20);
  }
  return 0;
}

bool ServerProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ServerProcess::kill9() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int ServerProcess::stop(int timeoutMs) {
  if (pid_ <= 0) return 0;
  ::kill(pid_, SIGTERM);
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    poll(nullptr, 0, 20);
  }
  kill9();
  return -1;
}

std::string ServerProcess::output() const { return slurp(outPath_); }

Reply ServerProcess::post(const std::string& path, const Fields& fields, const httplib::Headers& headers,
                          int timeoutSeconds) const {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(10);
  c.set_read_timeout(timeoutSeconds);
  c.set_write_timeout(timeoutSeconds);
  return toReply(c.Post(path, headers, TestServer::formEncode(fields), "application/x-www-form-urlencoded"));
}

Json ServerProcess::admin(const std::string& route, const Json& body) const {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(10);
  c.set_read_timeout(30);
  auto r = c.Post("/__admin/" + route, body.dump(), "application/json");
  if (!r || r->status != 200) return Json();
  Json j = Json::parse(r->body, nullptr, false);
  return j.is_object() && j.contains("data") ? j["data"] : Json();
}

Json ServerProcess::state(const std::string& mobile) const {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(10);
  c.set_read_timeout(30);
  auto r = c.Get("/__admin/account?mobile=" + mobile);
  if (!r || r->status != 200) return Json();
  Json j = Json::parse(r->body, nullptr, false);
  return j.is_object() && j.contains("data") ? j["data"] : Json();
}

}  // namespace pibo::server::testing
