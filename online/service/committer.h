#pragma once
// Group commit: rows that arrive while a transaction is being written wait
// and go together into the next one, so one disk flush serves many posts.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "online/service/storage.h"

namespace service {

class Committer {
 public:
  // Called on the writer thread once the row's transaction is committed
  // (true) or failed (false).
  using Done = std::function<void(bool committed)>;

  explicit Committer(std::unique_ptr<Storage> storage, size_t maxBatch = 512);
  ~Committer();
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  void Submit(FeedbackRow row, Done done);
  // Writes what is queued, then ends the writer thread.
  void Stop();

 private:
  void Run();

  std::unique_ptr<Storage> storage_;
  size_t maxBatch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<FeedbackRow, Done>> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace service
