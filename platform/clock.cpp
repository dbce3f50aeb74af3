// The real-time clock of the hardware backend.
#include <chrono>
#include <thread>

#include "device_backend.h"

namespace kiv::platform {
namespace {

class RealClock : public Clock {
 public:
  // A steady clock never goes back, but its epoch is unspecified, so only differences between
  // readings mean anything.
  u64 nowMs() override {
    return static_cast<u64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
  }
  // The thread may sleep longer than asked, never shorter, which keeps the Clock rule that each
  // sleep advances time by at least `ms`.
  void sleepMs(u32 ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

std::unique_ptr<Clock> makeRealClock() { return std::make_unique<RealClock>(); }

}  // namespace kiv::platform
