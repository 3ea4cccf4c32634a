#pragma once
// Group commit: rows that arrive while a transaction is being written wait
// and go together into the next one, so one disk flush serves many posts.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "online/service/storage.h"

namespace service {

class Committer {
 public:
  // Called on the writer thread once the row's transaction is committed
  // (true) or failed (false); exactly once for every submitted row, also
  // for rows still queued when Stop is called.
  using Done = std::function<void(bool committed)>;

  explicit Committer(std::unique_ptr<Storage> storage, size_t maxBatch = 512);
  ~Committer();
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  void Submit(FeedbackRow row, Done done);
  // Writes what is queued, then ends the writer thread. While the database
  // is out, what is queued is failed at once instead.
  void Stop();

 private:
  void Run(Storage& storage);
  // Logs one line when the database starts failing batches and one when it
  // takes a batch again, not one per failed batch. Called with mutex_ held.
  void NoteFailure(const char* why, size_t rows);
  void NoteSuccess();

  // One writer thread for each storage handle.
  std::vector<std::unique_ptr<Storage>> storages_;
  size_t maxBatch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<FeedbackRow, Done>> queue_;
  bool stopping_ = false;
  // The outage under way, if any.
  bool outage_ = false;
  size_t failedBatches_ = 0, failedRows_ = 0;
  std::vector<std::thread> writers_;
};

}  // namespace service
