// Throughput and latency with 100 concurrent keep-alive clients on loopback (a bounded run).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

// Sends 100 x 10 x 3 = 3000 requests. Errors and lost writes fail the test, while the speed is
// only reported, so a slow machine does not fail it.
TEST(Load, HundredConcurrentClientsAreServed) {
  constexpr int kClients = 100;
  constexpr int kRounds = 10;  // each round: a read, a write, a read
  TestServer srv;
  srv.options.threads = ServerOptions().threads;  // the default, as the program runs
  srv.start();
  std::vector<std::string> tokens;
  // Starting at 1000 keeps the last part at four digits, so the mobiles run from 13400001000 to
  // 13400001099, all of the same length.
  for (int i = 0; i < kClients; ++i) tokens.push_back(srv.account("1340000" + std::to_string(1000 + i)));

  using Clock = std::chrono::steady_clock;
  // One list per client, all created before the threads start. Each thread appends only to its
  // own, so no lock is needed.
  std::vector<std::vector<double>> latencies(kClients);
  std::atomic<int> failures{0};
  // Holds the clients back until all threads exist, so that creating them does not count in the
  // measured time.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client cli("127.0.0.1", srv.port());
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);  // as libcurl does
      cli.set_read_timeout(30, 0);
      std::string form = "token=" + tokens[static_cast<size_t>(c)];
      while (!go) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) {
        for (const char* path : {"/api/UserInfo", "/apinew/Touched", "/apinew/UserGetUserFirst"}) {
          std::string body = std::string(path) == "/apinew/Touched" ? form + "&bodyId=head&num=1" : form;
          auto t0 = Clock::now();
          auto res = cli.Post(path, body, "application/x-www-form-urlencoded");
          latencies[static_cast<size_t>(c)].push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          // The reply object is tested first, as it is empty when the request itself failed. A
          // refusal inside a 200 reply counts as a failure too.
          if (!res || res->status != 200 || res->body.find("\"code\":200") == std::string::npos) ++failures;
        }
      }
    });
  }
  auto start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  double wall = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  // Takes the value at position p x size of the sorted list: for 3000 entries, p50 is entry 1500
  // and p99 entry 2970. The cap keeps p = 1 within the list. An empty list would break the index,
  // so the size is asserted before the first call.
  auto pct = [&](double p) {
    return all[std::min(all.size() - 1, static_cast<size_t>(p * static_cast<double>(all.size())))];
  };
  EXPECT_EQ(failures.load(), 0);
  ASSERT_EQ(all.size(), static_cast<size_t>(kClients * kRounds * 3));
  // The first client's account gets one touch per round, so 10 in all. A lost or repeated write
  // would show here.
  EXPECT_EQ(srv.state("13400001000")["touchesToday"], kRounds);  // every write landed once
  double rps = static_cast<double>(all.size()) / wall;
  std::cout << "load: " << kClients << " clients, " << all.size() << " requests in " << wall << " s = " << rps
            << " req/s; latency ms p50 " << pct(0.5) << ", p90 " << pct(0.9) << ", p99 " << pct(0.99) << ", max "
            << all.back() << std::endl;
  RecordProperty("requests_per_second", std::to_string(rps));
  RecordProperty("latency_p50_ms", std::to_string(pct(0.5)));
  RecordProperty("latency_p99_ms", std::to_string(pct(0.99)));
}
