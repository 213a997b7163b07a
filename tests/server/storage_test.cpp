// The database under sustained load: the write-ahead log stays small while readers and writers run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/AccountStore.h"
#include "server/SqliteDatabase.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

TEST(Storage, WriteAheadLogStaysSmallUnderSustainedWrites) {
  TestServer scratch;  // only for its temporary folder
  const std::string path = (scratch.dir / "wal.db").string();
  SqliteDatabase db(path);
  AccountStore store(db);
  constexpr int kWriters = 2;
  constexpr int kWritesEach = 50000;  // 100,000 in all
  constexpr std::uintmax_t kLimit = 8 * 1024 * 1024;
  std::vector<std::string> tokens;
  for (int i = 0; i < kWriters; ++i) {
    Account a;
    a.mobile = "1370000000" + std::to_string(i);
    tokens.push_back("wal-token-" + std::to_string(i));
    store.put(a, tokens.back(), "");
  }

  std::atomic<std::uintmax_t> largest{0};
  std::atomic<bool> writing{true}, tooLarge{false};
  auto sample = [&] {
    std::error_code ec;
    std::uintmax_t n = std::filesystem::file_size(path + "-wal", ec);
    if (ec) return;
    std::uintmax_t seen = largest.load();
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
    if (n > kLimit) tooLarge = true;  // stop early: the log would only grow further
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kWritesEach && !tooLarge; ++i) {
        store.modify(tokens[static_cast<size_t>(w)], 1700000000 + i, [&](Account& a, AccountStore::Tx& tx) {
          a.pcoin += 1;
          tx.addEvent("pcoin", {{"change", 1}, {"balance", a.pcoin}});
        });
        if (i % 1000 == 0) sample();
      }
    });
  }
  std::vector<std::thread> readers;
  std::atomic<long long> reads{0};
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&, r] {
      while (writing) {
        EXPECT_TRUE(store.byToken(tokens[static_cast<size_t>(r)]).has_value());
        ++reads;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  for (auto& t : threads) t.join();
  writing = false;
  for (auto& t : readers) t.join();
  sample();

  EXPECT_FALSE(tooLarge);
  EXPECT_LT(largest.load(), kLimit) << "largest log: " << largest.load() << " bytes";
  EXPECT_GT(reads.load(), 0);
  long long coins = 0;
  for (const auto& t : tokens) coins += store.byToken(t)->pcoin - Account().pcoin;
  EXPECT_EQ(coins, kWriters * kWritesEach);
}
