// Clients that send slowly or not at all: they hold no one else up and are cut off at a deadline.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/RawSocket.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

TEST(SlowClients, ANormalClientIsAnsweredWhileFiveHundredSlowOnesAreOpen) {
  using Clock = std::chrono::steady_clock;
  constexpr int kSlow = 500;
  rlimit files{};  // both ends of every connection live in this process
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2 * kSlow + 200) GTEST_SKIP() << "needs " << 2 * kSlow + 200 << " file descriptors";
  TestServer srv;
  srv.options.threads = ServerOptions().threads;  // as the program runs
  srv.options.headerTimeoutMs = 1500;
  srv.options.bodyTimeoutMs = 1500;
  srv.start();

  // Half stop inside the headers, half inside the body; all then trickle a byte now and then.
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < kSlow; ++i) {
    auto s = std::make_unique<RawSocket>(srv.port());
    ASSERT_TRUE(s->connected()) << i;
    if (i % 2)
      s->send("POST /api/UserInfo HTTP/1.1\r\nHost: x\r\n");
    else
      s->send(
          "POST /api/UserInfo HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
          "Content-Length: 100\r\n\r\ntoken=");
    slow.push_back(std::move(s));
  }
  auto opened = Clock::now();
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    for (int round = 0; round < 10 && trickling; ++round) {
      for (int i = 0; i < kSlow; ++i) slow[static_cast<size_t>(i)]->send(i % 2 ? "X-Slow: 1\r\n" : "x");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });

  double worst = 0;
  for (int i = 0; i < 5; ++i) {
    auto cli = srv.client();
    cli->set_connection_timeout(3, 0);
    cli->set_read_timeout(3, 0);
    auto t0 = Clock::now();
    auto r = cli->Post("/api/UserInfo", "token=pibo-demo-token", "application/x-www-form-urlencoded");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    worst = std::max(worst, ms);
    ASSERT_TRUE(r) << "request " << i;
    EXPECT_EQ(r->status, 200);
  }
  std::cout << "slowest normal request beside " << kSlow << " slow connections: " << worst << " ms" << std::endl;
  EXPECT_LT(worst, 1000);

  // However slowly they go on sending, the slow ones are ended at their deadline.
  int ended = 0;
  for (auto& s : slow) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(opened + std::chrono::seconds(4) - Clock::now());
    if (s->closedWithin(static_cast<int>(std::max<long long>(1, left.count())))) ++ended;
  }
  trickling = false;
  trickle.join();
  EXPECT_EQ(ended, kSlow);
}
