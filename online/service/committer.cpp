#include "online/service/committer.h"

#include <chrono>
#include <cstdio>

namespace service {

// How long the queue stays empty after a batch before the storage is told
// it is idle.
constexpr std::chrono::milliseconds kIdleAfter{100};

Committer::Committer(std::unique_ptr<Storage> storage, size_t maxBatch) : maxBatch_(maxBatch) {
  storages_.push_back(std::move(storage));
  try {
    if (auto another = storages_.front()->Another()) storages_.push_back(std::move(another));
  } catch (const std::exception& e) {
    // One writer still stores every row, only fewer of them per second.
    std::fprintf(stderr, "pellora-service: one database writer only: %s\n", e.what());
  }
  for (auto& s : storages_) writers_.emplace_back([this, st = s.get()] { Run(*st); });
}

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
  wake_.notify_all();
  for (std::thread& w : writers_)
    if (w.joinable()) w.join();
}

void Committer::NoteFailure(const char* why, size_t rows) {
  if (!outage_)
    std::fprintf(stderr, "pellora-service: database unavailable, feedback not stored until it is back: %s\n", why);
  outage_ = true;
  ++failedBatches_;
  failedRows_ += rows;
}

void Committer::NoteSuccess() {
  if (!outage_) return;
  std::fprintf(stderr, "pellora-service: database available again after %zu failed batches (%zu posts not stored)\n",
               failedBatches_, failedRows_);
  outage_ = false;
  failedBatches_ = failedRows_ = 0;
}

void Committer::Run(Storage& storage) {
  std::vector<FeedbackRow> rows;
  std::vector<Done> dones;
  // Takes rows off the queue; `all` ignores the batch's size limit.
  auto take = [&](bool all) {
    while (!queue_.empty() && (all || rows.size() < maxBatch_)) {
      rows.push_back(std::move(queue_.front().first));
      dones.push_back(std::move(queue_.front().second));
      queue_.pop_front();
    }
  };
  // A batch was written and the storage has not yet said, when idle, that
  // nothing is left to tidy.
  bool busy = false;
  auto ready = [&] { return stopping_ || !queue_.empty(); };
  for (;;) {
    bool giveUp = false;
    {
      std::unique_lock lock(mutex_);
      while (busy && !wake_.wait_for(lock, kIdleAfter, ready)) {
        lock.unlock();
        busy = !storage.Idle();
        lock.lock();
      }
      wake_.wait(lock, ready);
      if (queue_.empty()) {  // stopping and nothing left
        if (outage_ && failedBatches_ > 0) {
          std::fprintf(stderr, "pellora-service: stopped during a database outage (%zu failed batches)\n",
                       failedBatches_);
          failedBatches_ = 0;
        }
        return;
      }
      // Stopping during an outage: the rows left would each wait out the
      // deadline again; the clients are told at once instead.
      giveUp = stopping_ && outage_;
      take(giveUp);
      if (giveUp) failedRows_ += rows.size();
    }
    RowOutcomes outcomes;
    bool stored = false;
    busy = true;
    if (!giveUp) {
      try {
        outcomes = storage.StoreBatch(rows);
        stored = true;
      } catch (const std::exception& e) {
        // The rows queued meanwhile have waited through the failed attempt;
        // another one would make them wait a whole deadline more.
        std::lock_guard lock(mutex_);
        take(true);
        NoteFailure(e.what(), rows.size());
      }
    }
    if (stored) {
      size_t refused = 0;
      const std::string* first = nullptr;
      for (const std::string& o : outcomes)
        if (!o.empty()) {
          ++refused;
          if (!first) first = &o;
        }
      std::lock_guard lock(mutex_);
      NoteSuccess();
      if (first)
        std::fprintf(stderr, "pellora-service: %zu of %zu feedback rows refused by the database, not stored: %s\n",
                     refused, rows.size(), first->c_str());
    }
    for (size_t i = 0; i < dones.size(); ++i) dones[i](stored && outcomes[i].empty());
    rows.clear();
    dones.clear();
  }
}

}  // namespace service
