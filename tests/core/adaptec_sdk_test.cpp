// The Adaptec SDK layer over scripted controllers: detection, events,
// rescans, the device list, the transport and its sense rules, the context
// released and made again, and handles that outlive their position.
#include <gtest/gtest.h>

#include <functional>

#include "core/discovery/discovery.h"
#include "core/ops/interposer.h"
#include "core/send/adaptec_sdk.h"
#include "core_fixture.h"
#include "scripted_raid.h"

namespace {

using namespace coretest;

// The CDBs the send tests pass. In CheckConditionsThatDeliver, READ DEFECT and READ CAPACITY get
// the same sense but different results, so the outcome there depends on which command was sent and
// not only on the answer.
constexpr u8 kRead10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
constexpr u8 kReadDefect10[10] = {0x37, 0, 0x0C, 0, 0, 0, 0, 0, 4, 0};
constexpr u8 kReadCapacity10[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The one 16-byte CDB; the tests pass 16 as its cdbLen, while the other three go with 10.
constexpr u8 kAtaDownload16[16] = {0x85, 0x0B, 0x22, 0, 0x07, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0x92, 0};

// Sense of a CK_COND answer: RECOVERED ERROR, 00/1D, the ATA status in byte 4.
std::vector<u8> ataReturn(u8 status) { return fixedSense(0x1, 0x00, 0x1D, status); }

// A scripted answer with SCSI status CHECK CONDITION (0x02), the given sense and optional data.
// The data lets a test see whether the transport still copies it when the sense is one it accepts.
RaidAnswer checkCondition(std::vector<u8> sense, std::vector<u8> data = {}) {
  RaidAnswer a;
  a.status = 0x02;
  a.sense = std::move(sense);
  a.data = std::move(data);
  return a;
}

// A scripted answer with SCSI status BUSY (0x08) and neither data nor sense.
// BusyIsSentAgainUpToThreeSends shows the transport sends again on it, three sends in all at most.
RaidAnswer busy() {
  RaidAnswer a;
  a.status = 0x08;
  return a;
}

// A device with the given device ID and the other two address fields zero. An enclosure is listed
// by the scan ahead of every disk, as DeviceListPutsEnclosuresFirst checks.
AdaptecDevice device(u32 dev, bool enclosure) { return AdaptecDevice{RaidAddress{0, 0, dev}, enclosure}; }

// The handle a scan makes for the device at that position of the list.
DeviceHandle handleOf(u32 index) {
  // Fills the handle as a scan would: the position, the SDK handle type, the on-card flag, and the
  // identity of the device at that position at the time of the call. A handle kept across a later
  // scan therefore carries an identity that may no longer match its position.
  DeviceHandle dh{};
  dh.handle = index;
  dh.handleType = HANDLE_TYPE_ADAPTEC_SDK;
  dh.onRaidCard = 1;
  dh.raidDevice = storlib_deviceIdentity(index);
  return dh;
}

// Wires the scripted RAID into the scripted backend on top of the CoreTest rig, so each test
// starts with a default ScriptedRaid.
class AdaptecTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Must follow CoreTest::SetUp, which makes a new backend_ for every test.
    backend_->raid = &raid_;
  }
  void TearDown() override {
    // The SDK context and the address list are globals. They are released here before CoreTest
    // resets the rest, so no test sees another test's devices.
    releaseStorLibInstance();
    g_storlib_addr_list.clear();
    CoreTest::TearDown();
  }
  // A context with the scripted devices listed.
  void start(std::vector<AdaptecDevice> devices) {
    // Lists the devices first, then makes the context, then scans it. The stale-handle test
    // repeats the same order by hand with refreshStorLibConfig.
    raid_.devices = std::move(devices);
    initStorLibInstance();
    g_storlib_handle_count = scanStorLibHandles(g_storlib_handle_array, 1024);
  }
  int send(u32 index, u32 direction, const u8* cdb, u32 cdbLen, void* in, u32* inLen) {
    // The zeros and nullptr fill the arguments these tests don't use. in is the data buffer and
    // inLen points at its size.
    return storlib_SendCommand(index, 0, 0, 0, 0, direction, cdb, cdbLen, nullptr, 0, in, inLen);
  }

  ScriptedRaid raid_;
};

// Each case leaves a single adapter in the list. The accepted pairs include one vendor ID other
// than 0x9005, and the refused one has the 0x9005 vendor ID with device 0x0286, so the check goes
// by vendor and device together.
TEST_F(AdaptecTest, DetectionBySupportedPciIds) {
  struct Case {
    AdaptecAdapterIds ids;
    bool detected;
  } cases[] = {
      {{0x9005, 0x028C, 0x1234, 0x5678}, true},
      {{0x9005, 0x0285, 0, 0}, true},
      {{0x1000, 0x0073, 0x0000, 0x4EC0}, true},
      {{0x9005, 0x0286, 0x9005, 0x0286}, false},
  };
  for (const Case& c : cases) {
    raid_.adapters = {c.ids};
    EXPECT_EQ(detectAdaptecRaidCard(), c.detected) << std::hex << c.ids.vendor << "/" << c.ids.device;
  }
}

TEST_F(AdaptecTest, DetectionFailuresSayWhy) {
  struct Case {
    const char* name;
    void (*arrange)(ScriptedRaid&);
    const char* text;
  } cases[] = {
      {"config", [](ScriptedRaid& r) { r.configResult = -5; }, "Error : Can't get StorLib System Config\n"},
      {"no system", [](ScriptedRaid& r) { r.hasSystem = false; }, "Can't detect Adaptec StorLib System\n"},
      {"count", [](ScriptedRaid& r) { r.countResult = -5; }, "Error : Get Adaptec RAID Controller count fail\n"},
      {"count 0", [](ScriptedRaid& r) { r.controllerCount = 0; }, "Can't Detect Adaptec RAID Controller\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a default ScriptedRaid, so exactly one failure is arranged at a time.
    // The copy assigns into raid_ in place, so backend_->raid still points at it.
    ScriptedRaid fresh;
    raid_ = fresh;
    c.arrange(raid_);
    // found starts true, so the check proves detection turned it false. Level 3 is high enough for
    // all four messages to print.
    bool found = true;
    std::string out = captured(3, [&] { found = detectAdaptecRaidCard(); });
    EXPECT_FALSE(found);
    EXPECT_EQ(out, c.text);
  }
}

// More controllers than adapters: the indexes past the adapters are not adapters.
TEST_F(AdaptecTest, DetectionSkipsIndexesPastTheAdapters) {
  // More controllers are reported than the scripted adapter list holds. Detection still succeeds,
  // prints the adapter at index 0 and reports index 2 as empty instead of reading past the list.
  raid_.controllerCount = 3;
  bool found = false;
  std::string out = captured(3, [&] { found = detectAdaptecRaidCard(); });
  EXPECT_TRUE(found);
  EXPECT_NE(out.find("\tAdapter at index 0: Vendor ID: 0x9005, Device ID: 0x28C\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\tNo adapter at index 2\n"), std::string::npos) << out;
}

TEST_F(AdaptecTest, EventPollStopsAtTheFirstRescanEvent) {
  raid_.controllerCount = 2;
  raid_.adapters.push_back({0x9005, 0x028C, 0, 0});
  // Subtypes 0x18 and 0x11 both count as rescan events in these tests; 0x12 does not. The printed
  // "Event: 0x1" is the place of the 0x18 entry in adapter 0's list.
  raid_.events[0] = {{0x2000, 0x12, 0, 0, "other"}, {0x2000, 0x18, 0, 0, "rescan"}};
  raid_.events[1] = {{0x2000, 0x11, 0, 0, "never read"}};
  initStorLibInstance();
  bool rescan = false;
  std::string out = captured(3, [&] { rescan = pollStorLibEvents(); });
  EXPECT_TRUE(rescan);
  EXPECT_EQ(raid_.eventsCalls[0], 1);
  // Adapter 1 is never asked: the poll stops at the first rescan event on any adapter.
  EXPECT_EQ(raid_.eventsCalls[1], 0);
  EXPECT_NE(out.find("Event: 0x1 type: 0x2000\tStype: 0x18 StypeCode: 0x0 Adp: 0 LgD: 0\nstr: rescan\n"),
            std::string::npos)
      << out;
}

TEST_F(AdaptecTest, EventPollGoesOnAfterAFailingAdapter) {
  raid_.controllerCount = 2;
  // Adapter 0's failure is logged with its status and API code, and the poll still reads adapter 1
  // and finds its rescan event.
  raid_.eventsResult[0] = -5;
  raid_.eventsApiCode = 7;
  raid_.events[1] = {{0x2000, 0x11, 0, 0, "rescan"}};
  initStorLibInstance();
  bool rescan = false;
  std::string out = captured(1, [&] { rescan = pollStorLibEvents(); });
  EXPECT_TRUE(rescan);
  EXPECT_EQ(out,
            "Error : Could not get StorEventCollection events.   status: -5\n"
            "Error : \t API error: 7\n");
}

TEST_F(AdaptecTest, EventBufferThatCannotBeHadEndsThePoll) {
  // The global event buffer is dropped so the poll has to get a new one, and the scripted side
  // refuses it. The poll then returns false without asking any adapter. The buffer is deleted
  // again afterwards so nothing made here passes to the next test.
  delete g_storlib_events;
  g_storlib_events = nullptr;
  raid_.eventBuffer = false;
  raid_.events[0] = {{0x2000, 0x11, 0, 0, "rescan"}};
  initStorLibInstance();
  bool rescan = true;
  std::string out = captured(1, [&] { rescan = pollStorLibEvents(); });
  EXPECT_FALSE(rescan);
  EXPECT_EQ(raid_.eventsCalls[0], 0);
  EXPECT_EQ(out, "Error : Allocate Event Buffer fail.\n");
  delete g_storlib_events;
  g_storlib_events = nullptr;
}

TEST_F(AdaptecTest, BusyRescanIsTriedThreeTimesPerAdapter) {
  raid_.controllerCount = 2;
  // -6 is the busy answer here. Adapter 0 is tried three times and then given up; adapter 1
  // succeeds on its second try. Each busy answer prints a message numbered by its try.
  raid_.rescanAnswers[0] = {-6, -6, -6};
  raid_.rescanAnswers[1] = {-6, 0};
  initStorLibInstance();
  std::string out = captured(1, [] { rescanAdapters(); });
  EXPECT_EQ(raid_.rescanCalls[0], 3);
  EXPECT_EQ(raid_.rescanCalls[1], 2);
  EXPECT_EQ(out,
            "Error : Adapter 0 is busy, try to rescan again (1)\n"
            "Error : Adapter 0 is busy, try to rescan again (2)\n"
            "Error : Adapter 0 is busy, try to rescan again (3)\n"
            "Error : Adapter 1 is busy, try to rescan again (1)\n");
}

TEST_F(AdaptecTest, DeviceListPutsEnclosuresFirst) {
  // Two enclosures (5, 6) are mixed among three disks. The scan hands out handles 0 to 4 in order,
  // but the address list puts the enclosures first.
  raid_.devices = {device(10, false), device(5, true), device(11, false), device(6, true), device(12, false)};
  initStorLibInstance();
  u32 handles[1024] = {};
  ASSERT_EQ(scanStorLibHandles(handles, 1024), 5);
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(handles[k], k);
  ASSERT_EQ(g_storlib_addr_list.size(), 5u);
  EXPECT_EQ(g_storlib_addr_list[0].getDeviceID(), 5u);
  EXPECT_EQ(g_storlib_addr_list[1].getDeviceID(), 6u);
  EXPECT_EQ(g_storlib_addr_list[2].getDeviceID(), 10u);
  // Positions 2 to 4 are the disks; 0 and 1 are enclosures, and 5 is past the list.
  for (u32 k = 0; k < 6; ++k) EXPECT_EQ(storlib_listedAsDisk(k), k >= 2 && k < 5) << k;  // the hard drives

  int n = -1;
  // Four slots cannot hold five devices, so the scan returns 0 and logs the error instead of
  // filling part of the array.
  std::string out = captured(1, [&] { n = scanStorLibHandles(handles, 4); });
  EXPECT_EQ(n, 0);
  EXPECT_EQ(out, "Error : g_handle_array is too small to contain all ses and hd devices\n");
}

TEST_F(AdaptecTest, BadRequestsAreRefusedWithoutASend) {
  start({device(5, true)});
  u8 buf[16];
  u32 len = sizeof buf;
  struct Case {
    const char* name;
    u32 index, direction, cdbLen;
  } cases[] = {
      {"direction 3", 0, 3, 10}, {"index past the list", 1, DIRECTION_IN, 10},
      {"no CDB", 0, DIRECTION_IN, 0}, {"CDB of 17", 0, DIRECTION_IN, 17},
  };
  // The array has 17 bytes so the "CDB of 17" case reads inside it.
  u8 cdb[17] = {0x28};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(c.index, c.direction, cdb, c.cdbLen, buf, &len), SEND_FAILED);
  }
  // All four refusals happen before anything reaches the scripted controller.
  EXPECT_TRUE(raid_.sends.empty());
  std::string out = captured(1, [&] { send(0, 3, cdb, 10, buf, &len); });
  EXPECT_EQ(out, "Error : storlib_SendCommand: no direction is specified\n");
}

TEST_F(AdaptecTest, BusyIsSentAgainUpToThreeSends) {
  start({device(5, true)});
  u8 buf[8];
  u32 len = sizeof buf;
  // Three busy answers use up every send and the command fails. One busy answer followed by a
  // default RaidAnswer succeeds on the second send.
  raid_.answers = {busy(), busy(), busy()};
  EXPECT_EQ(send(0, DIRECTION_IN, kRead10, 10, buf, &len), SEND_FAILED);
  EXPECT_EQ(raid_.sends.size(), 3u);
  raid_.sends.clear();
  raid_.answers = {busy(), RaidAnswer{}};
  EXPECT_EQ(send(0, DIRECTION_IN, kRead10, 10, buf, &len), SEND_OK);
  EXPECT_EQ(raid_.sends.size(), 2u);
}

TEST_F(AdaptecTest, ReadDataIsCopiedAndTheLengthKept) {
  start({device(5, true)});
  std::vector<u8> data(512);
  // The u8 cast wraps i*7 modulo 256. The 0xEE fill makes a byte the transport failed to copy show
  // up in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = u8(i * 7);
  RaidAnswer a;
  a.data = data;
  raid_.answers = {a};
  std::vector<u8> buf(512, 0xEE);
  u32 len = 512;
  ASSERT_EQ(send(0, DIRECTION_IN, kRead10, 10, buf.data(), &len), SEND_OK);
  EXPECT_EQ(buf, data);
  EXPECT_EQ(len, 512u);
  ASSERT_EQ(raid_.sends.size(), 1u);
  // The request direction DIRECTION_IN reaches the controller as SCSI_IOCTL_DATA_IN, with the full
  // 512-byte length and the listed device's ID 5.
  EXPECT_EQ(raid_.sends[0].direction, SCSI_IOCTL_DATA_IN);
  EXPECT_EQ(raid_.sends[0].dataLen, 512u);
  EXPECT_EQ(raid_.sends[0].address.device, 5u);
}

// Which CHECK CONDITION answers still deliver, and that the sense is kept.
TEST_F(AdaptecTest, CheckConditionsThatDeliver) {
  start({device(10, false)});
  struct Case {
    const char* name;
    const u8* cdb;
    u32 cdbLen;
    std::vector<u8> sense;
    int result;
  } cases[] = {
      {"READ DEFECT, recovered, list in another format", kReadDefect10, 10, fixedSense(0x1, 0x1C, 0x00), SEND_OK},
      {"READ DEFECT, medium error, no list", kReadDefect10, 10, fixedSense(0x3, 0x1C, 0x00), SEND_FAILED},
      {"READ CAPACITY, same sense", kReadCapacity10, 10, fixedSense(0x1, 0x1C, 0x00), SEND_FAILED},
      {"ATA registers, status ready", kAtaDownload16, 16, ataReturn(0x50), SEND_OK},
      {"ATA registers, ERR", kAtaDownload16, 16, ataReturn(0x51), SEND_FAILED},
      {"ATA registers, DF", kAtaDownload16, 16, ataReturn(0x70), SEND_FAILED},
      // Deferred sense answers an earlier command, not this one.
      {"READ DEFECT, recovered, deferred", kReadDefect10, 10, deferredSense(fixedSense(0x1, 0x1C, 0x00)), SEND_FAILED},
      {"ATA registers, status ready, deferred", kAtaDownload16, 16, deferredSense(ataReturn(0x50)), SEND_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case answers CHECK CONDITION with the same four data bytes. READ DEFECT delivers with
    // recovered-error sense 1C/00, but not with a medium error, and READ CAPACITY does not deliver
    // with the same sense. The ATA command delivers with status 0x50 and fails once ERR or DF is
    // set. Deferred copies of the accepted senses fail.
    raid_.answers = {checkCondition(c.sense, {0, 0x0C, 0, 8})};
    u8 buf[8] = {};
    u32 len = sizeof buf;
    EXPECT_EQ(send(0, DIRECTION_IN, c.cdb, c.cdbLen, buf, &len), c.result);
    // Whatever the result, the kept sense has status 0x02 and the same byte 12 (the ASC in fixed
    // format) as the sense sent.
    EXPECT_EQ(lastCommandSense().scsiStatus, 0x02);
    EXPECT_EQ(lastCommandSense().data[12], c.sense[12]);
    // Only delivered answers are checked for data: byte 1 is the 0x0C of the scripted data.
    if (c.result == SEND_OK) {
      EXPECT_EQ(buf[1], 0x0C);
    }
  }
}

TEST_F(AdaptecTest, SenseDataReadsOnlyWhatArrived) {
  struct Case {
    std::vector<u8> bytes;
    u8 code;
    bool fixed, descriptor;
    u8 asc, ascq;
  } cases[] = {
      {fixedSense(0x1, 0x1C, 0x02), 0x70, true, false, 0x1C, 0x02},
      {[] { auto s = fixedSense(0x3, 0x11, 0x00); s[0] = 0xF0; return s; }(), 0x70, true, false, 0x11, 0x00},
      {{0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0}, 0x72, false, true, 0x00, 0x1D},
      {{0x70, 0, 0x03}, 0x70, true, false, 0, 0},  // cut short before the ASC
  };
  for (const Case& c : cases) {
    // The const_cast lets the test bytes go to Buffer's non-const pointer; SenseData only reads
    // them here.
    Buffer raw(static_cast<unsigned long>(c.bytes.size()), const_cast<u8*>(c.bytes.data()));
    SenseData sense(raw);
    EXPECT_EQ(sense.getResponseCode(), c.code);
    EXPECT_EQ(sense.isFixedFormat(), c.fixed);
    EXPECT_EQ(sense.isDescriptorFormat(), c.descriptor);
    EXPECT_EQ(sense.getASC(), c.asc);
    EXPECT_EQ(sense.getASCQ(), c.ascq);
  }
}

// Released (the native library's close), a command fails cleanly; made
// again, the context reads the controller count and polls events again.
TEST_F(AdaptecTest, ReleasedContextRefusesAndComesBackWhole) {
  start({device(5, true)});
  releaseStorLibInstance();
  u8 buf[8];
  u32 len = sizeof buf;
  // Once released, a send fails and nothing reaches the controller.
  EXPECT_EQ(send(0, DIRECTION_IN, kRead10, 10, buf, &len), SEND_FAILED);
  EXPECT_TRUE(raid_.sends.empty());

  raid_.events[0] = {{0x2000, 0x11, 0, 0, "rescan"}};
  // Making the context again reads the scripted controller count of 1, and then polling finds the
  // queued rescan event and rescan asks adapter 0 once.
  refreshStorLibConfig();
  ASSERT_NE(g_storlib_instance, nullptr);
  EXPECT_EQ(g_storlib_instance->getControllerCount(), 1u);
  EXPECT_TRUE(pollStorLibEvents());
  rescanAdapters();
  EXPECT_EQ(raid_.rescanCalls[0], 1);
}

// A handle made by one scan names a position; after a scan that moved the
// devices, it reaches nobody else.
TEST_F(AdaptecTest, StaleHandleNeverReachesAnotherDevice) {
  start({device(5, true), device(6, true)});
  // Built while the list is {5, 6}, so this handle reaches device 6 at first.
  DeviceHandle second = handleOf(1);
  u8 buf[8];
  u32 len = sizeof buf;
  EXPECT_EQ(SendDeviceCommand(&second, 0, 0, 0, 0, DIRECTION_IN, kRead10, 10, nullptr, 0, buf, &len), SEND_OK);
  ASSERT_EQ(raid_.sends.size(), 1u);
  EXPECT_EQ(raid_.sends[0].address.device, 6u);

  struct Case {
    const char* name;
    std::vector<AdaptecDevice> devices;
  } cases[] = {{"another device at the position", {device(4, true), device(5, true)}},
               {"the position gone", {device(5, true)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After each new scan, position 1 holds device 5 or does not exist. The handle's old identity
    // no longer matches, so the send fails and nothing is sent.
    raid_.devices = c.devices;
    refreshStorLibConfig();
    g_storlib_handle_count = scanStorLibHandles(g_storlib_handle_array, 1024);
    raid_.sends.clear();
    EXPECT_EQ(SendDeviceCommand(&second, 0, 0, 0, 0, DIRECTION_IN, kRead10, 10, nullptr, 0, buf, &len), SEND_FAILED);
    EXPECT_TRUE(raid_.sends.empty());
  }
}

// A command refused before it reaches the SDK leaves no sense behind: an
// ILLEGAL REQUEST that another device gave the command before is not this
// command's answer, and a disk whose card read is refused so has no "no
// card" answer but a failed read.
TEST_F(AdaptecTest, ARefusedCommandLeavesNoEarlierSense) {
  start({device(5, true), device(6, false)});
  DeviceHandle disk = handleOf(1);
  // Same position as the disk handle but the identity of position 0, so it names a position whose
  // device is not the one it records.
  DeviceHandle stale = disk;
  stale.raidDevice = storlib_deviceIdentity(0);
  u8 buf[32] = {};
  u32 len = sizeof buf;
  // 17 bytes so the 17-byte case stays in bounds; the other cases send the first ten.
  u8 cdb[17] = {0x4D, 0, 0x40, 0, 0, 0, 0, 0, 32, 0};
  auto viaSendPath = [&](DeviceHandle* dh) {
    return SendDeviceCommand(dh, IOCTL_SCSI_PASS_THROUGH_DIRECT, 0, 0, 0, DIRECTION_IN, cdb, 10, nullptr, 0, buf, &len);
  };
  struct Case {
    const char* name;
    std::function<int()> command;
  } cases[] = {
      {"a CDB of 17 bytes", [&] { return send(1, DIRECTION_IN, cdb, 17, buf, &len); }},
      {"direction 3", [&] { return send(1, 3, cdb, 10, buf, &len); }},
      {"an index past the list", [&] { return send(2, DIRECTION_IN, cdb, 10, buf, &len); }},
      {"a handle whose position another device took", [&] { return viaSendPath(&stale); }},
      {"the SDK released", [&] {
         releaseStorLibInstance();
         int r = viaSendPath(&disk);
         // The context is made again with the same devices, so the cases after this one and
         // illegalRequestElsewhere still have a working SDK.
         start(raid_.devices);
         return r;
       }},
  };
  auto illegalRequestElsewhere = [&] {
    // Leaves ILLEGAL REQUEST (key 5, ASC 24) from device 0 as the last command's sense before
    // every case. A refused command must clear it and send nothing.
    raid_.answers = {checkCondition(fixedSense(0x5, 0x24, 0x00))};
    ASSERT_EQ(send(0, DIRECTION_IN, kRead10, 10, buf, &len), SEND_FAILED);
    ASSERT_TRUE(lastCommandIllegalRequest());
    raid_.sends.clear();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    illegalRequestElsewhere();
    EXPECT_EQ(c.command(), SEND_FAILED);
    EXPECT_FALSE(lastCommandIllegalRequest());
    EXPECT_TRUE(raid_.sends.empty());
  }
  illegalRequestElsewhere();
  DiskRecord rec{};
  rec.devHandle = stale;
  // The stale handle's read is refused before any send, so detection reports a failed read instead
  // of taking the leftover sense as its answer.
  EXPECT_EQ(detectInterposer(&rec), INTERPOSER_READ_FAILED);
  EXPECT_TRUE(raid_.sends.empty());
}

TEST_F(AdaptecTest, PassWithoutDisksLeavesTheRaidDiskListEmpty) {
  // With no devices at all, the SES update leaves the RAID disk count at 0, and neither a zero
  // address nor a real-looking one counts as on the card.
  start({});
  storlib_updateSES();
  EXPECT_EQ(g_diskDevRAID_count, 0);
  EXPECT_FALSE(isDiskOnRaidCard(0, 0));
  EXPECT_FALSE(isDiskOnRaidCard(0x5000c500, 0xa1b2c300));
}

}  // namespace
