// A name look-up that hangs until the test releases it, as one to a name
// server that does not answer: installed in place of the system's resolver
// for the object's life. Once released, every name resolves to 127.0.0.1.
// A look-up not released within 20 s resolves on its own and counts as
// expired, so a test whose step waits for it fails instead of hanging.
#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/net.h"

class BlockingLookup {
 public:
  BlockingLookup() {
    previous_ = kiv::platform::setNetResolver(
        [shared = shared_](const std::string&, std::string& dotted) { return shared->resolve(dotted); });
  }
  // Releases the look-ups and waits until each has returned.
  ~BlockingLookup() {
    release();
    std::unique_lock<std::mutex> lock(shared_->lock);
    shared_->changed.wait(lock, [this] { return shared_->returned == shared_->begun; });
    lock.unlock();
    kiv::platform::setNetResolver(std::move(previous_));
  }
  BlockingLookup(const BlockingLookup&) = delete;
  BlockingLookup& operator=(const BlockingLookup&) = delete;

  // True once a look-up has begun (a bounded wait).
  bool begun() {
    std::unique_lock<std::mutex> lock(shared_->lock);
    return shared_->changed.wait_for(lock, kBound, [this] { return shared_->begun > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(shared_->lock);
    shared_->released = true;
    shared_->changed.notify_all();
  }
  // The look-ups that have returned so far, and those that returned only
  // because nobody released them in time.
  int returned() {
    std::lock_guard<std::mutex> lock(shared_->lock);
    return shared_->returned;
  }
  int expired() {
    std::lock_guard<std::mutex> lock(shared_->lock);
    return shared_->expired;
  }

 private:
  static constexpr std::chrono::seconds kBound{20};
  // Shared with the look-up threads, which may outlive the object.
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int begun = 0, returned = 0, expired = 0;

    bool resolve(std::string& dotted) {
      std::unique_lock<std::mutex> guard(lock);
      ++begun;
      changed.notify_all();
      if (!changed.wait_for(guard, kBound, [this] { return released; })) ++expired;
      ++returned;
      changed.notify_all();
      dotted = "127.0.0.1";
      return true;
    }
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  kiv::platform::NetResolver previous_;
};
