// The pibo-server program: first line, a request, and a clean exit on SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "support/TestServer.h"

extern char** environ;

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(const std::vector<std::string>& args) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child c;
  EXPECT_EQ(posix_spawn(&c.pid, args[0].c_str(), &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(pipefd[1]);
  c.out = pipefd[0];
  return c;
}

// One line of output, waiting at most timeoutMs.
std::string readLine(int fd, int timeoutMs) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char ch;
    if (read(fd, &ch, 1) != 1) break;
    if (ch == '\n') return line;
    line.push_back(ch);
  }
  return line;
}

// Exit status, or -1 when the child is still running after timeoutMs.
int waitExit(pid_t pid, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    poll(nullptr, 0, 20);
  }
  return -1;
}

}  // namespace

TEST(Program, PrintsItsAddressServesAndStopsOnSigterm) {
  pibo::server::testing::TestServer scratch;  // only for its temporary folder
  Child c = spawn({PIBO_SERVER_EXE, "--port", "0", "--db", (scratch.dir / "p.db").string()});
  std::string first = readLine(c.out, 10000);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(first, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << first;
  int port = std::stoi(m[1]);
  std::string second = readLine(c.out, 2000);
  EXPECT_EQ(second.find("pibo-demo-token"), std::string::npos);  // the token is shown masked only

  httplib::Client cli("127.0.0.1", port);
  auto r = cli.Post("/api/UserInfo", "token=pibo-demo-token", "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("SUCCESS"), std::string::npos);

  kill(c.pid, SIGTERM);
  EXPECT_EQ(waitExit(c.pid, 5000), 0);
  close(c.out);
}

TEST(Program, RefusesBadArguments) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{PIBO_SERVER_EXE, "--port", "abc"}, {PIBO_SERVER_EXE, "--nonsense"},
        {PIBO_SERVER_EXE, "--db", "/nonexistent-dir/x.db"}}) {
    Child c = spawn(args);
    int code = waitExit(c.pid, 5000);
    EXPECT_NE(code, 0) << args[1];
    EXPECT_NE(code, -1) << args[1];
    close(c.out);
  }
}
