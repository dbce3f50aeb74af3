/*
 * Tests SendDeviceCommand, the pass-through send path, against a ScriptedBackend whose device
 * answers each command with the next answer queued on it and logs every command it receives. The
 * SendPath fixture installs a fresh backend with one drive, opens it through openDevice and
 * removes the backend after each test. Helpers build the answers: a good completion with optional
 * data, BUSY, or CHECK CONDITION with 18 bytes of sense. Each test then checks the return code,
 * the length reported back, the device log and the sense kept by lastCommandSense.
 */
#include "core/send/transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/diag/debug_log.h"
#include "platform/scripted_backend.h"

using namespace kiv::platform;

namespace {

// A 6-byte INQUIRY CDB (opcode 0x12) asking for 36 bytes in its allocation-length byte 4.
constexpr u8 kInquiry[6] = {0x12, 0, 0, 0, 36, 0};

// Leaves the status at its default, which the send path reports as SEND_OK, and optionally carries
// the bytes the device returns.
ScriptedAnswer good(std::vector<u8> data = {}) {
  ScriptedAnswer a;
  a.data = std::move(data);
  return a;
}
// Status 0x08 is SCSI BUSY, which the send path repeats before giving up.
ScriptedAnswer busy() {
  ScriptedAnswer a;
  a.status = 0x08;
  return a;
}
// Status 0x02 is CHECK CONDITION; byte 0 of the sense picks its format.
ScriptedAnswer checkCondition(u8 responseCode, u8 senseKey) {
  ScriptedAnswer a;
  a.status = 0x02;
  a.sense.assign(18, 0);
  a.sense[0] = responseCode;
  // Fixed format carries the key in byte 2, descriptor format in byte 1.
  a.sense[(responseCode & 0x7F) >= 0x72 ? 1 : 2] = senseKey;
  return a;
}

class SendPath : public testing::Test {
 protected:
  // The device is added before the backend is installed so that openDevice finds its name; the
  // ASSERT stops the test if the open fails.
  void SetUp() override {
    auto b = std::make_unique<ScriptedBackend>();
    dev_ = b->add("\\\\.\\PhysicalDrive0");
    setBackend(std::move(b));
    dh_.handle = openDevice("\\\\.\\PhysicalDrive0");
    ASSERT_NE(dh_.handle, INVALID_HANDLE_VALUE);
  }
  // Removing the backend keeps one test's device and answers from reaching the tests without this
  // fixture, which install their own.
  void TearDown() override { setBackend(nullptr); }

  // Sends kInquiry as data-in to path, target and lun 0 with no data-out. inLen holds the buffer
  // capacity going in and the bytes moved coming out; nullptr means no data phase.
  int sendInquiry(u32* inLen) {
    return SendDeviceCommand(&dh_, IOCTL_SCSI_PASS_THROUGH_DIRECT, 0, 0, 0, DIRECTION_IN, kInquiry,
                             6, nullptr, 0, buf_, inLen);
  }

  std::shared_ptr<ScriptedDevice> dev_;
  DeviceHandle dh_;
  u8 buf_[512];
};

// sends is the number of commands the device logged, so it counts the attempts, retries included.
struct RetryCase {
  const char* name;
  std::vector<ScriptedAnswer> answers;
  int result;
  size_t sends;
};

// BUSY is retried until three sends, so a fourth, good answer is never reached. Unit attention
// (key 6) is retried only in fixed current format (0x70, or 0xF0 with bit 7 set). Deferred,
// descriptor, other keys and RESERVATION CONFLICT (0x18) end after one send.
TEST_F(SendPath, RepeatsOnlyBusyAndFixedCurrentUnitAttention) {
  const std::vector<RetryCase> cases = {
      {"busy three times", {busy(), busy(), busy(), good()}, SEND_BUSY, 3},
      {"busy then good", {busy(), good()}, SEND_OK, 2},
      {"unit attention fixed current", {checkCondition(0x70, 6), good()}, SEND_OK, 2},
      {"unit attention three times",
       {checkCondition(0x70, 6), checkCondition(0xF0, 6), checkCondition(0x70, 6)},
       SEND_UNIT_ATTENTION, 3},
      {"unit attention deferred", {checkCondition(0x71, 6), good()}, SEND_CHECK_CONDITION, 1},
      {"unit attention descriptor", {checkCondition(0x72, 6), good()}, SEND_CHECK_CONDITION, 1},
      {"not ready", {checkCondition(0x70, 2), good()}, SEND_CHECK_CONDITION, 1},
      {"reservation conflict", {[] { ScriptedAnswer a; a.status = 0x18; return a; }()},
       SEND_CHECK_CONDITION, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are replaced per case because an earlier case can leave answers unused, as the good
    // answer after three BUSYs.
    dev_->log.clear();
    dev_->answers.assign(c.answers.begin(), c.answers.end());
    // Reset each case because the send overwrites len with the bytes moved.
    u32 len = sizeof buf_;
    EXPECT_EQ(sendInquiry(&len), c.result);
    EXPECT_EQ(dev_->log.size(), c.sends);
  }
}

// The buffer is filled with 0xAA and the device returns 36 bytes. len then reads 36 although 512
// were offered, and byte 36 reads 0, so the whole buffer was cleared before the send.
TEST_F(SendPath, GoodCompletionReportsBytesActuallyMovedAndZeroesTheBuffer) {
  std::memset(buf_, 0xAA, sizeof buf_);
  dev_->answers.push_back(good(std::vector<u8>(36, 0x11)));
  u32 len = sizeof buf_;
  EXPECT_EQ(sendInquiry(&len), SEND_OK);
  EXPECT_EQ(len, 36u);
  EXPECT_EQ(buf_[35], 0x11);
  EXPECT_EQ(buf_[36], 0x00);  // zeroed before the command, not left from before
  ASSERT_EQ(dev_->log.size(), 1u);
  EXPECT_EQ(dev_->log[0].cdb, std::vector<u8>(kInquiry, kInquiry + 6));
  EXPECT_EQ(dev_->log[0].dataLen, 512u);
}

// Without inLen the device sees a zero-length transfer, yet the CHECK CONDITION (key 5) still
// comes back.
TEST_F(SendPath, NullInLenTransfersNothingAndStillReturnsTheStatus) {
  dev_->answers.push_back(checkCondition(0x70, 5));
  EXPECT_EQ(sendInquiry(nullptr), SEND_CHECK_CONDITION);
  ASSERT_EQ(dev_->log.size(), 1u);
  EXPECT_EQ(dev_->log[0].dataLen, 0u);
}

// A failed DeviceIoControl outweighs the BUSY status it carries: the result is SEND_FAILED and
// nothing is retried.
TEST_F(SendPath, FailingDeviceIoControlIsFailedEvenWithAStatus) {
  ScriptedAnswer a = busy();
  a.ioctlOk = false;
  dev_->answers.push_back(a);
  u32 len = sizeof buf_;
  EXPECT_EQ(sendInquiry(&len), SEND_FAILED);
  EXPECT_EQ(dev_->log.size(), 1u);
}

// A 17-byte CDB is rejected before the device is reached, so the log stays empty.
TEST_F(SendPath, OversizedCdbIsRefusedBeforeAnythingIsSent) {
  u8 cdb[17] = {0x12};
  u32 len = sizeof buf_;
  EXPECT_EQ(SendDeviceCommand(&dh_, IOCTL_SCSI_PASS_THROUGH_DIRECT, 0, 0, 0, DIRECTION_IN, cdb, 17,
                              nullptr, 0, buf_, &len),
            SEND_FAILED);
  EXPECT_TRUE(dev_->log.empty());
}

// The sense and status stay readable after the call. The next good command clears both, status and
// first sense byte back to 0.
TEST_F(SendPath, SenseOfTheLastCommandStaysAvailable) {
  ScriptedAnswer a = checkCondition(0x72, 0x01);
  a.sense[8] = 0x09;  // ATA status return descriptor
  dev_->answers.push_back(a);
  u32 len = sizeof buf_;
  EXPECT_EQ(sendInquiry(&len), SEND_CHECK_CONDITION);
  const LastSense& s = lastCommandSense();
  EXPECT_EQ(s.scsiStatus, 0x02);
  EXPECT_EQ(s.data[0], 0x72);
  EXPECT_EQ(s.data[8], 0x09);

  dev_->answers.push_back(good());
  EXPECT_EQ(sendInquiry(&len), SEND_OK);
  EXPECT_EQ(lastCommandSense().scsiStatus, 0);
  EXPECT_EQ(lastCommandSense().data[0], 0);
}

// ILLEGAL REQUEST is the device's answer to the command only as a current
// error; a deferred one reports an earlier command. The same holds for the
// sense the controller transports record.
TEST_F(SendPath, OnlyACurrentIllegalRequestAnswersTheCommand) {
  // illegalRequest is what lastCommandIllegalRequest should report for that response code and key.
  struct Case {
    u8 code;
    u8 key;
    bool illegalRequest;
  } cases[] = {{0x70, 5, true},  {0xF0, 5, true},  {0x71, 5, false}, {0xF1, 5, false},
               {0x72, 5, true},  {0x73, 5, false}, {0x70, 2, false}, {0x72, 6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " key " + std::to_string(c.key));
    dev_->answers.push_back(checkCondition(c.code, c.key));
    u32 len = sizeof buf_;
    ASSERT_EQ(sendInquiry(&len), SEND_CHECK_CONDITION);
    EXPECT_EQ(lastCommandIllegalRequest(), c.illegalRequest);
    ScriptedAnswer recorded = checkCondition(c.code, c.key);
    // Records the same sense as if another transport had sent it. With status 0x08 instead of 0x02
    // it no longer counts, so the status must be CHECK CONDITION.
    setLastCommandSense(0x02, recorded.sense.data(), u32(recorded.sense.size()));
    EXPECT_EQ(lastCommandIllegalRequest(), c.illegalRequest);
    setLastCommandSense(0x08, recorded.sense.data(), u32(recorded.sense.size()));  // BUSY
    EXPECT_FALSE(lastCommandIllegalRequest());
  }
  // Sense too short to hold the key.
  const u8 cut[2] = {0x70, 0};
  // Two bytes of fixed sense stop before the key in byte 2. Descriptor sense has its key in byte
  // 1, so two bytes are enough.
  setLastCommandSense(0x02, cut, 2);
  EXPECT_FALSE(lastCommandIllegalRequest());
  const u8 descriptor[2] = {0x72, 5};
  setLastCommandSense(0x02, descriptor, 2);
  EXPECT_TRUE(lastCommandIllegalRequest());
}

// A command that fails before a transport sends it leaves no sense of an
// earlier command behind (here an ILLEGAL REQUEST) to be read as its answer.
TEST_F(SendPath, ACommandNeverSentLeavesNoEarlierSense) {
  // Each case first plants an ILLEGAL REQUEST with a real send, then fails a send with this
  // handle, which must clear it.
  DeviceHandle unknownType = dh_;
  unknownType.handleType = 3;
  DeviceHandle storeLibNotLoaded{0, 0, 0, 0, 1, HANDLE_TYPE_LSI_STORELIB};
  struct Case {
    const char* name;
    DeviceHandle* dh;
  } cases[] = {{"an unknown handle type", &unknownType},
               {"StoreLib not loaded", &storeLibNotLoaded},
               {"no handle", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_->answers.push_back(checkCondition(0x70, 0x5));
    u32 len = sizeof buf_;
    ASSERT_EQ(sendInquiry(&len), SEND_CHECK_CONDITION);
    ASSERT_TRUE(lastCommandIllegalRequest());
    // Captured so the error message the failing handle prints stays out of the test output.
    testing::internal::CaptureStdout();
    int r = SendDeviceCommand(c.dh, IOCTL_SCSI_PASS_THROUGH_DIRECT, 0, 0, 0, DIRECTION_IN, kInquiry, 6,
                              nullptr, 0, buf_, &len);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, SEND_FAILED);
    EXPECT_FALSE(lastCommandIllegalRequest());
  }
  // Three logged commands means only the planting inquiries reached the device.
  EXPECT_EQ(dev_->log.size(), 3u);
}

// SEND DIAGNOSTIC (0x1D) with bit 0x10 set in byte 1 and a 4-byte parameter list. There is no
// data-in buffer or length, and the device must log exactly the caller's bytes.
TEST_F(SendPath, DataOutCarriesTheCallersBytes) {
  const u8 cdb[6] = {0x1D, 0x10, 0, 0, 4, 0};
  u8 page[4] = {0x02, 0x00, 0x00, 0x00};
  EXPECT_EQ(SendDeviceCommand(&dh_, IOCTL_SCSI_PASS_THROUGH_DIRECT, 0, 0, 0, DIRECTION_OUT, cdb, 6,
                              page, 4, nullptr, nullptr),
            SEND_OK);
  ASSERT_EQ(dev_->log.size(), 1u);
  EXPECT_EQ(dev_->log[0].direction, DIRECTION_OUT);
  EXPECT_EQ(dev_->log[0].dataOut, std::vector<u8>(page, page + 4));
}

TEST_F(SendPath, UnknownHandleTypeIsReportedOnceOnStandardOutput) {
  DeviceHandle bad = dh_;
  bad.handleType = 3;
  u32 len = sizeof buf_;
  testing::internal::CaptureStdout();
  int r = SendDeviceCommand(&bad, IOCTL_SCSI_PASS_THROUGH_DIRECT, 0, 0, 0, DIRECTION_IN, kInquiry,
                            6, nullptr, 0, buf_, &len);
  // Exactly one message, in the exact wording the code prints.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nUnknow Device Handle Type! (3)\n");
  EXPECT_EQ(r, SEND_FAILED);
  EXPECT_TRUE(dev_->log.empty());
}

// For both RAID handle types the send fails here and len keeps the 512 it was given.
TEST_F(SendPath, RaidTransportsLeaveInLenAlone) {
  for (u32 type : {u32(HANDLE_TYPE_ADAPTEC_SDK), u32(HANDLE_TYPE_LSI_STORELIB)}) {
    DeviceHandle raid{0, 0, 0, 0, 1, type};
    u32 len = sizeof buf_;
    EXPECT_EQ(SendDeviceCommand(&raid, IOCTL_SCSI_PASS_THROUGH_DIRECT, 0, 0, 0, DIRECTION_IN,
                                kInquiry, 6, nullptr, 0, buf_, &len),
              SEND_FAILED);
    EXPECT_EQ(len, 512u);
  }
}

TEST_F(SendPath, OtherControlCodesReturnTheDriversLength) {
  // Copying the shared_ptr points at the fixture's own device, so marking it as a port changes
  // what dh_ reaches.
  auto port = dev_;
  port->isPort = true;
  port->portDevices = {{0, 3, 0, false, std::vector<u8>(36, 0)}};
  std::vector<u8> info(1024);
  u32 len = 1024;
  EXPECT_EQ(SendDeviceCommand(&dh_, IOCTL_SCSI_GET_INQUIRY_DATA, 0, 0, 0, DIRECTION_IN, nullptr, 0,
                              nullptr, 0, info.data(), &len),
            SEND_OK);
  EXPECT_GT(len, 0u);
  EXPECT_LT(len, 1024u);
  // The call fails, showing that a buffer smaller than the driver's answer is refused.
  len = 16;  // too small for the answer
  EXPECT_EQ(SendDeviceCommand(&dh_, IOCTL_SCSI_GET_INQUIRY_DATA, 0, 0, 0, DIRECTION_IN, nullptr, 0,
                              nullptr, 0, info.data(), &len),
            SEND_FAILED);
}

// The refused object is not handed out. A name the backend never added is refused too.
TEST(OpenDevice, ObjectThatFailsTheCapabilitiesQueryIsClosedAndRefused) {
  auto b = std::make_unique<ScriptedBackend>();
  auto dev = b->add("\\\\.\\scsi0:");
  dev->capabilitiesOk = false;
  setBackend(std::move(b));
  EXPECT_EQ(openDevice("\\\\.\\scsi0:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(openDevice("\\\\.\\scsi1:"), INVALID_HANDLE_VALUE);
  setBackend(nullptr);
}

// At level 2 the trace shows the CDB dump, the address line and the status line, but not the
// level-3 transport message.
TEST(SendTrace, LevelTwoShowsTheCdbAndAddress) {
  auto b = std::make_unique<ScriptedBackend>();
  b->add("\\\\.\\PhysicalDrive0");
  setBackend(std::move(b));
  DeviceHandle dh{openDevice("\\\\.\\PhysicalDrive0"), 0, 0, 0, 0, HANDLE_TYPE_OS};
  u8 buf[36];
  u32 len = 36;
  g_debug_level = 2;
  testing::internal::CaptureStdout();
  SendDeviceCommand(&dh, IOCTL_SCSI_PASS_THROUGH_DIRECT, 1, 2, 3, DIRECTION_IN, kInquiry, 6,
                    nullptr, 0, buf, &len);
  std::string out = testing::internal::GetCapturedStdout();
  // The global level is lowered before the checks so later tests do not trace.
  g_debug_level = 0;
  EXPECT_NE(out.find("cdb: buf = "), std::string::npos);
  EXPECT_NE(out.find("SendCommand path 1 target 2 lun 3\n"), std::string::npos);
  EXPECT_NE(out.find("2 scsi status 0\n"), std::string::npos);
  EXPECT_EQ(out.find("Send command via OS handle"), std::string::npos);  // level 3
  setBackend(nullptr);
}

}  // namespace
