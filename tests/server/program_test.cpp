// The pibo-server program: first line, a request, and a clean exit on SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "support/TestServer.h"

// Runs the server binary as a child process and judges it from outside: by its output, its exit
// status, its HTTP replies and the database file it leaves behind. spawn starts it with a pipe on
// its output, readLine takes lines from that pipe and waitExit collects the exit status. A test
// that connects asks for port 0 and takes the real port from the first line, so that line has to
// be read before a client is made. The test owns the pid and the read end, and has to signal, reap
// and close them itself.
extern char** environ;

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;
};

// Standard output (and with `stderrToo` standard error) comes through Child::out.
Child spawn(const std::vector<std::string>& args, bool stderrToo = false) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // These actions run in the child in the order they are added. The child drops its copy of the
  // read end, or the pipe would still have a reader after the test closed its own.
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  if (stderrToo) posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  std::vector<char*> argv;
  // argv borrows the characters of args, which outlives the call, and a null pointer ends the
  // list.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child c;
  EXPECT_EQ(posix_spawn(&c.pid, args[0].c_str(), &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // With the parent's write end left open, readLine would never see end of file when the child
  // exits and would wait out its whole timeout.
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
    // Waiting in slices of 100 ms brings the loop back to the deadline check, so a silent child
    // costs at most about one slice more than timeoutMs.
    if (poll(&p, 1, 100) <= 0) continue;
    char ch;
    // One byte at a time, so nothing after the newline is taken and the next call starts at the
    // next line. End of file or a read error ends the loop, and the part read so far is returned.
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
    // A death by signal is reported the way a shell does it, so SIGKILL gives 128 + 9 = 137.
    // Success also reaps the child; a second call for the same pid would run to its timeout and
    // return -1.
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
  // The match holds iterators into first, so first has to stay unchanged until the port is read
  // from m[1].
  ASSERT_TRUE(std::regex_match(first, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << first;
  int port = std::stoi(m[1]);
  std::string second = readLine(c.out, 2000);
  EXPECT_EQ(second.find("pibo-demo-token"), std::string::npos);  // the token is shown masked only

  httplib::Client cli("127.0.0.1", port);
  auto r = cli.Post("/api/UserInfo", "token=pibo-demo-token", "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("SUCCESS"), std::string::npos);

  kill(c.pid, SIGTERM);
  // Status 0 shows that the program handled the signal and left by itself; the default action of
  // SIGTERM would give 143.
  EXPECT_EQ(waitExit(c.pid, 5000), 0);
  close(c.out);
}

TEST(Program, PrintsTheAddressItIsBoundTo) {
  struct Case {
    const char* bind;
    // Dots and brackets are escaped to match literally. An IPv6 host has to be printed in
    // brackets, or its colons would run into the port.
    const char* printed;  // a regex
  } cases[] = {
      {"0.0.0.0", R"(listening on http://0\.0\.0\.0:(\d+))"},
      {"127.0.0.2", R"(listening on http://127\.0\.0\.2:(\d+))"},
      {"::1", R"(listening on http://\[::1\]:(\d+))"},
  };
  for (const auto& k : cases) {
    Child c = spawn({PIBO_SERVER_EXE, "--port", "0", "--db", ":memory:", "--bind", k.bind});
    std::string first = readLine(c.out, 10000);
    std::smatch m;
    EXPECT_TRUE(std::regex_match(first, m, std::regex(k.printed))) << k.bind << ": " << first;
    kill(c.pid, SIGTERM);
    EXPECT_EQ(waitExit(c.pid, 5000), 0) << k.bind;
    close(c.out);
  }
}

TEST(Program, RefusesBadArguments) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{PIBO_SERVER_EXE, "--port", "abc"},
                                               {PIBO_SERVER_EXE, "--nonsense"},
                                               {PIBO_SERVER_EXE, "--db", "/nonexistent-dir/x.db"}}) {
    Child c = spawn(args);
    int code = waitExit(c.pid, 5000);
    // Zero would mean the arguments were accepted, and -1 that the program was still running after
    // five seconds, so both are ruled out.
    EXPECT_NE(code, 0) << args[1];
    EXPECT_NE(code, -1) << args[1];
    close(c.out);
  }
}

TEST(Program, APortThatIsTakenIsSaidToBe) {
  pibo::server::testing::TestServer scratch;
  Child first = spawn({PIBO_SERVER_EXE, "--port", "0", "--db", (scratch.dir / "a.db").string()});
  std::smatch m;
  const std::string listening = readLine(first.out, 10000);
  ASSERT_TRUE(std::regex_match(listening, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << listening;
  const std::string port = m[1];

  // The second server has a database file of its own, which leaves the port as the only thing the
  // two can quarrel over.
  Child second = spawn({PIBO_SERVER_EXE, "--port", port, "--db", (scratch.dir / "b.db").string()}, true);
  EXPECT_EQ(readLine(second.out, 10000), "pibo-server: cannot listen on 127.0.0.1:" + port +
                                             ": the address is already in use " + "(another program listens on port " +
                                             port + "; choose another --port, or 0 for a free one)");
  EXPECT_EQ(waitExit(second.pid, 5000), 1);
  close(second.out);
  kill(first.pid, SIGTERM);
  EXPECT_EQ(waitExit(first.pid, 5000), 0);
  close(first.out);
}

TEST(Program, AcknowledgedWritesSurviveAKillUnderLoad) {
  constexpr int kClients = 8;
  pibo::server::testing::TestServer scratch;  // only for its temporary folder
  const std::string db = (scratch.dir / "k.db").string();
  Child c = spawn({PIBO_SERVER_EXE, "--port", "0", "--db", db});
  std::smatch m;
  std::string first = readLine(c.out, 10000);
  ASSERT_TRUE(std::regex_match(first, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << first;
  int port = std::stoi(m[1]);
  for (int i = 0; i < kClients; ++i) {
    httplib::Client admin("127.0.0.1", port);
    // The loop number completes both the mobile number and the token, so client 3 owns 13900000003
    // and kill-3. Starting from zero coins makes the balance equal to the number of committed
    // increments.
    std::string body = R"({"mobile": "1390000000)" + std::to_string(i) + R"(", "token": "kill-)" + std::to_string(i) +
                       R"(", "pcoin": 0})";
    auto r = admin.Post("/__admin/account", body, "application/json");
    ASSERT_TRUE(r && r->status == 200);
  }

  // Each client adds one coin at a time to its own account and counts the increments acknowledged.
  std::vector<long long> acked(kClients, 0);
  std::atomic<bool> killed{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_keep_alive(true);
      cli.set_read_timeout(5, 0);
      std::string form = "token=kill-" + std::to_string(i) + "&pcoin=1&type=0";
      for (int n = 0; n < 1000000 && !killed; ++n) {
        auto r = cli.Post("/api/UpdatePcoin", form, "application/x-www-form-urlencoded");
        if (!r || r->status != 200 || r->body.find("\"code\":200") == std::string::npos) break;
        ++acked[static_cast<size_t>(i)];
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // SIGKILL cannot be caught, so no shutdown code gets to flush anything. The flag is set only
  // afterwards, which keeps the clients writing up to the kill.
  kill(c.pid, SIGKILL);
  killed = true;
  for (auto& t : clients) t.join();
  EXPECT_EQ(waitExit(c.pid, 5000), 128 + SIGKILL);
  close(c.out);

  sqlite3* h = nullptr;
  // Without the create flag a missing file fails here instead of becoming a new empty database.
  // Write access lets SQLite recover from a journal the killed process left.
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  auto text = [&](const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    // An SQL error or an empty result leaves out empty, and std::stoll then throws and fails the
    // test instead of passing for a balance.
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
  };
  EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
  long long total = 0;
  for (int i = 0; i < kClients; ++i) {
    long long coins =
        std::stoll(text("SELECT pcoin FROM accounts WHERE mobile = '1390000000" + std::to_string(i) + "'"));
    // A write may have committed with its reply still on the way when the process died.
    EXPECT_GE(coins, acked[static_cast<size_t>(i)]) << i;
    // A client has only one request under way at a time, so with 300 acknowledged the balance may
    // be 300 or 301.
    EXPECT_LE(coins, acked[static_cast<size_t>(i)] + 1) << i;
    total += acked[static_cast<size_t>(i)];
  }
  sqlite3_close(h);
  EXPECT_GT(total, 100);  // the kill came under load
}
