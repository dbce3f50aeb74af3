// A fixture with one scripted device opened through the OS transport: every
// command a test sends through `dh` lands in `dev->log`, and answers are
// queued in `dev->answers`.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/send/transport.h"
#include "platform/scripted_backend.h"

class ScriptedHandleTest : public testing::Test {
 public:
  static constexpr const char* kPath = "\\\\.\\PhysicalDrive0";

  void SetUp() override {
    auto b = std::make_unique<kiv::platform::ScriptedBackend>();
    backend = b.get();
    kiv::platform::setBackend(std::move(b));
    dev = backend->add(kPath);
    dh.handle = openDevice(kPath);
    ASSERT_NE(dh.handle, INVALID_HANDLE_VALUE);
  }
  void TearDown() override { kiv::platform::setBackend(nullptr); }

  // Queues a GOOD answer carrying `data`.
  void answer(std::vector<u8> data) {
    kiv::platform::ScriptedAnswer a;
    a.data = std::move(data);
    dev->answers.push_back(std::move(a));
  }
  // Queues a CHECK CONDITION with the given sense bytes.
  void checkCondition(std::vector<u8> sense) {
    kiv::platform::ScriptedAnswer a;
    a.status = 0x02;
    a.sense = std::move(sense);
    dev->answers.push_back(std::move(a));
  }
  // Queues a request the driver fails (the transport's SEND_FAILED).
  void ioctlFailure() {
    kiv::platform::ScriptedAnswer a;
    a.ioctlOk = false;
    dev->answers.push_back(std::move(a));
  }
  const kiv::platform::ScriptedRequest& last() { return dev->log.back(); }

  kiv::platform::ScriptedBackend* backend = nullptr;
  std::shared_ptr<kiv::platform::ScriptedDevice> dev;
  DeviceHandle dh;
};
