#pragma once
// SQLite in WAL mode: one writer connection for short write transactions, and a connection per
// concurrent reader so that reads never wait for the write lock. Cached statements are reset as
// soon as their transaction ends, so that no finished read keeps a snapshot open and the automatic
// checkpoint can always reuse the log.
#include <sqlite3.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Database.h"

namespace pibo::server {

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(const std::string& path);
  ~SqliteDatabase() override;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs fn inside BEGIN IMMEDIATE ... COMMIT on the writer connection and returns once that is
  // committed; rolls fn's changes back and rethrows when fn throws. Writes that arrive together
  // share one commit (group commit): each runs in a savepoint of its own, on the thread that
  // leads the group, and each caller returns only after the commit.
  void transaction(const std::function<void()>& fn) override;
  // Runs fn inside a deferred read transaction on a reader connection; takes no write lock.
  // Inside transaction() it runs on the writer connection and sees its changes.
  void read(const std::function<void()>& fn) override;
  // Prepared, cached, reset statement of the connection in use; only valid inside transaction() or read().
  Statement& prepare(const std::string& sql) override;
  // One writer at a time already: nothing to lock.
  const char* forUpdate() const override { return ""; }

 protected:
  void execute(const std::string& sql) override;

 private:
  struct Connection;
  struct WriteJob;
  static constexpr size_t kMaxGroup = 32;
  static constexpr size_t kMaxReaders = 64;  // reads beyond that many at once wait for a connection
  void runGroup(const std::vector<WriteJob*>& group);
  std::unique_ptr<Connection> open(bool reader);
  Connection* acquireReader();
  void releaseReader(Connection* c);
  void requestCheckpoint();
  void checkpointLoop();

  std::string path_;
  bool memory_ = false;  // ":memory:" is private to one connection: readers share the writer
  std::unique_ptr<Connection> writer_;
  std::mutex writeMutex_;
  std::mutex queueMutex_;
  std::vector<WriteJob*> queue_;
  bool leading_ = false;
  std::mutex readersMutex_;
  std::vector<std::unique_ptr<Connection>> readers_;
  std::vector<Connection*> idleReaders_;
  std::condition_variable readerFree_;
  // Checkpoints run on a thread of their own, so that a write never waits for the file sync
  // that a checkpoint makes.
  std::unique_ptr<Connection> checkpointer_;
  std::thread checkpointThread_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointDue_ = false;
  bool stopping_ = false;
};

}  // namespace pibo::server
