#include "online/service/committer.h"

#include <cstdio>

namespace service {

Committer::Committer(std::unique_ptr<Storage> storage, size_t maxBatch)
    : storage_(std::move(storage)), maxBatch_(maxBatch), writer_([this] { Run(); }) {}

Committer::~Committer() { Stop(); }

void Committer::Submit(FeedbackRow row, Done done) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.emplace_back(std::move(row), std::move(done));
      wake_.notify_one();
      return;
    }
  }
  done(false);
}

void Committer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void Committer::Run() {
  std::vector<FeedbackRow> rows;
  std::vector<Done> dones;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and nothing left
      while (!queue_.empty() && rows.size() < maxBatch_) {
        rows.push_back(std::move(queue_.front().first));
        dones.push_back(std::move(queue_.front().second));
        queue_.pop_front();
      }
    }
    bool ok = true;
    try {
      storage_->StoreBatch(rows);
    } catch (const std::exception& e) {
      ok = false;
      std::fprintf(stderr, "pellora-service: %zu feedback rows not stored: %s\n", rows.size(), e.what());
    }
    for (Done& d : dones) d(ok);
    rows.clear();
    dones.clear();
  }
}

}  // namespace service
