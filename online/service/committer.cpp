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

void Committer::Run() {
  std::vector<FeedbackRow> rows;
  std::vector<Done> dones;
  for (;;) {
    bool giveUp = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) {  // stopping and nothing left
        if (outage_) std::fprintf(stderr, "pellora-service: stopped with the database still unavailable\n");
        return;
      }
      // Stopping during an outage: the rows left would each wait out the
      // deadline again; the clients are told at once instead.
      giveUp = stopping_ && outage_;
      while (!queue_.empty() && (giveUp || rows.size() < maxBatch_)) {
        rows.push_back(std::move(queue_.front().first));
        dones.push_back(std::move(queue_.front().second));
        queue_.pop_front();
      }
    }
    if (giveUp) {
      failedRows_ += rows.size();
      for (Done& d : dones) d(false);
      rows.clear();
      dones.clear();
      continue;
    }
    RowOutcomes outcomes;
    bool stored = true;
    try {
      outcomes = storage_->StoreBatch(rows);
    } catch (const std::exception& e) {
      stored = false;
      // The rows queued meanwhile have waited through the failed attempt;
      // another one would make them wait a whole deadline more.
      std::lock_guard lock(mutex_);
      while (!queue_.empty()) {
        rows.push_back(std::move(queue_.front().first));
        dones.push_back(std::move(queue_.front().second));
        queue_.pop_front();
      }
      NoteFailure(e.what(), rows.size());
    }
    if (stored) {
      NoteSuccess();
      size_t refused = 0;
      const std::string* first = nullptr;
      for (const std::string& o : outcomes)
        if (!o.empty()) {
          ++refused;
          if (!first) first = &o;
        }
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
