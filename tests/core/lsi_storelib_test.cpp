// The LSI StoreLib layer with the stand-in library loaded from beside this
// program, answering from scripted controllers: loading and unloading,
// the device lists, the pass-through record and the result rules.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core_fixture.h"
#include "scripted_raid.h"

namespace {

using namespace coretest;

// INQUIRY CDB whose allocation length, byte 4, asks for 36 bytes, the size of the buffers the
// tests read into.
constexpr u8 kInquiry[6] = {0x12, 0, 0, 0, 36, 0};
// READ DEFECT DATA(10) CDB; its allocation length in bytes 7..8 is 4, the size of the header the
// recovered-error case answers with.
constexpr u8 kReadDefect10[10] = {0x37, 0, 0x0C, 0, 0, 0, 0, 0, 4, 0};
// ATA PASS-THROUGH(16) CDB, used to reach the rules that read ATA registers out of the sense data.
constexpr u8 kAtaDownload16[16] = {0x85, 0x0B, 0x22, 0, 0x07, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0x92, 0};

// Scans this process's memory map for a path ending in /libstorelib.so, so the tests can tell
// whether a load or unload really mapped or unmapped the library.
bool storeLibMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/libstorelib.so") != std::string::npos) return true;
  return false;
}

// The middle field, 252, is what the level-3 trace prints as enclDeviceId = 0xfc.
KivMrDevice pd(u16 id, u8 type) { return KivMrDevice{id, 252, type}; }

// One scripted reply from the controller: a SCSI status byte with optional sense and data bytes.
RaidAnswer answer(u8 status, std::vector<u8> sense = {}, std::vector<u8> data = {}) {
  RaidAnswer a;
  a.status = status;
  a.sense = std::move(sense);
  a.data = std::move(data);
  return a;
}

class StoreLibTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // raid_ must be attached before any load, since the library's version, init and list calls are
    // answered and counted by it.
    backend_->raid = &raid_;
  }
  void TearDown() override {
    // Unloading after every test keeps a test that stopped midway from leaving the library mapped
    // for the next one; a second unload does nothing.
    uninitLsiStoreLib();
    CoreTest::TearDown();
  }
  void load() {
    ASSERT_EQ(initLsiStoreLib(), 0);
    // The flag is set here only after a successful init; the second initLsiStoreLib in
    // LoadsOnceAndUnloadsWhole relies on it to do nothing more.
    g_lsi_loaded = 1;
  }
  // Builds a StoreLib handle whose handle is the device id and whose pathId 0 selects controller
  // 0, as r.ctrl shows in PassThroughRecordAsTheLibraryReadsIt.
  int send(u16 device, u32 direction, const u8* cdb, u32 cdbLen, void* out, u32 outLen, void* in, u32* inLen) {
    DeviceHandle dh{};
    dh.handle = device;
    dh.pathId = 0;
    dh.handleType = HANDLE_TYPE_LSI_STORELIB;
    return SendDeviceCommand(&dh, 0, 0, 0, 0, direction, cdb, cdbLen, out, outLen, in, inLen);
  }

  ScriptedRaid raid_;
};

TEST_F(StoreLibTest, LoadsOnceAndUnloadsWhole) {
  raid_.mrControllers = 1;
  load();
  EXPECT_TRUE(storeLibMapped());
  EXPECT_EQ(initLsiStoreLib(), 0);  // recorded as loaded: nothing more
  EXPECT_EQ(raid_.initCalls, 1);
  // One unload must call the library's uninit once, clear g_lsi_loaded and unmap the library.
  uninitLsiStoreLib();
  EXPECT_EQ(raid_.uninitCalls, 1);
  EXPECT_EQ(g_lsi_loaded, 0);
  EXPECT_FALSE(storeLibMapped());
  uninitLsiStoreLib();  // a second time does nothing
  EXPECT_EQ(raid_.uninitCalls, 1);
  // Once unloaded, a send fails before reaching the library, so raid_.sends stays empty.
  u8 buf[36];
  u32 len = sizeof buf;
  EXPECT_EQ(send(17, DIRECTION_IN, kInquiry, 6, nullptr, 0, buf, &len), SEND_FAILED);
  EXPECT_TRUE(raid_.sends.empty());
}

// A failed version or initialisation leaves nothing loaded.
TEST_F(StoreLibTest, FailedStartUnloads) {
  // Each case pairs a ScriptedRaid result field, reached through a member pointer, with the text
  // initLsiStoreLib prints at level 0 when that call fails.
  struct Case {
    const char* name;
    int ScriptedRaid::*field;
    const char* out;
  } cases[] = {{"version", &ScriptedRaid::versionResult, "get livrary version fail\n"},
               {"initialise", &ScriptedRaid::initResult, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A nonzero result makes the chosen call fail; it is reset to 0 below so the next case and the
    // final load succeed.
    raid_.*c.field = 0x8101;
    int r = 0;
    // captured sets the given debug level, runs the lambda and returns what it printed.
    std::string out = captured(0, [&] { r = initLsiStoreLib(); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(out, c.out);
    EXPECT_FALSE(storeLibMapped());
    raid_.*c.field = 0;
  }
  // Loading after both failures shows that a failed start leaves the layer able to load again.
  load();
}

TEST_F(StoreLibTest, TestStoreLibLoadsAndReleases) {
  std::string out = captured(0, [] { EXPECT_EQ(testLsiStoreLib(), 0); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(raid_.initCalls, 1);
  EXPECT_EQ(raid_.uninitCalls, 1);
  EXPECT_FALSE(storeLibMapped());
}

TEST_F(StoreLibTest, TraceBoundsTheLibraryTexts) {
  raid_.mrControllers = 2;
  raid_.major = "07.0503Z";  // all 8 characters used, no terminator
  raid_.minor = "0100";
  // All 80 characters must reach the trace whole.
  raid_.product = std::string(80, 'P');
  KivMrComponent c{};
  std::memcpy(c.name, "APPAPPAP", 8);
  std::memcpy(c.version, "4.680.00-8290", 13);
  // Twelve components are scripted, but the trace stops after index 8, so at most nine are
  // printed.
  raid_.components.assign(12, c);
  // Controller 1's info call fails; the failure is traced with its code while load still returns
  // 0.
  raid_.infoResult[1] = 0x8101;
  std::string out = captured(3, [this] { load(); });
  EXPECT_NE(out.find("StoreLib version: 07.0503Z.0100\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Megaraid Controller Count: 2\n"), std::string::npos);
  EXPECT_NE(out.find("\t\tProduct Name: " + std::string(80, 'P') + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\t\tName            : APPAPPAP\n\t\tVersion         : 4.680.00-8290\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\t\tImageComponent [ 8 ] :\n"), std::string::npos);
  EXPECT_EQ(out.find("\t\tImageComponent [ 9 ] :\n"), std::string::npos);
  EXPECT_NE(out.find("Get Controller info of contoller 1 fail, ret = 0x8101\n"), std::string::npos);
}

TEST_F(StoreLibTest, DeviceListsSkipOtherTypes) {
  raid_.mrControllers = 2;
  // Types 0x0D and 0x00 are kept and 0x01 is dropped; entries from controller 1 carry pathId 1, so
  // the controller index travels in pathId.
  raid_.lists[0] = {pd(17, 0x0D), pd(18, 0x00), pd(30, 0x01)};
  raid_.lists[1] = {pd(40, 0x01), pd(41, 0x00), pd(42, 0x0D)};
  load();
  DeviceHandle out[8];
  std::vector<u8> types;
  // The returned count and the types vector run parallel to the handles written.
  ASSERT_EQ(getLsiDeviceHandles(out, 8, nullptr, &types), 4);
  struct Expect {
    u32 handle, pathId;
    u8 type;  // as the list gives it
  } expect[] = {{17, 0, 0x0D}, {18, 0, 0x00}, {41, 1, 0x00}, {42, 1, 0x0D}};
  ASSERT_EQ(types.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].handle, expect[i].handle);
    EXPECT_EQ(out[i].pathId, expect[i].pathId);
    EXPECT_EQ(types[i], expect[i].type);
    EXPECT_EQ(out[i].handleType, u32(HANDLE_TYPE_LSI_STORELIB));
    EXPECT_EQ(out[i].onRaidCard, 0);
  }
  int n = 0;
  // With room for one handle the count is 1, yet the trace still shows list entry 1, device 18
  // (0x12) with type 0.
  std::string trace = captured(3, [&] { n = getLsiDeviceHandles(out, 1); });
  EXPECT_EQ(n, 1);
  EXPECT_NE(trace.find("pd_id: 1, deviceId = 0x12, enclDeviceId = 0xfc, scsiDevType = 0x0\n"), std::string::npos)
      << trace;
}

TEST_F(StoreLibTest, DeviceListCountIsBoundedByWhatFits) {
  raid_.mrControllers = 2;
  raid_.lists[0] = {pd(17, 0x0D)};
  // Controller 0 claims 300 entries, more than the 256 its list can hold; the overrun is reported
  // and only its one real entry is kept.
  raid_.claims[0] = 300;
  // Controller 1's list call fails; that is reported and the other controller's handle still
  // counts.
  raid_.listResult[1] = 0x8101;
  load();
  DeviceHandle out[1024];
  int n = 0;
  std::string trace = captured(1, [&] { n = getLsiDeviceHandles(out, 1024); });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(trace,
            "Error : Controller 0 lists 300 devices, only 256 fit\n"
            "Error : Get Controller 1 PD List Error\n");
}

TEST_F(StoreLibTest, PassThroughRecordAsTheLibraryReadsIt) {
  load();
  // Thirty-six bytes of 0x41 answer the INQUIRY.
  raid_.answers = {answer(0, {}, std::vector<u8>(36, 0x41))};
  u8 buf[36] = {};
  u32 len = sizeof buf;
  ASSERT_EQ(send(17, DIRECTION_IN, kInquiry, 6, nullptr, 0, buf, &len), SEND_OK);
  ASSERT_EQ(raid_.sends.size(), 1u);
  const KivMrPassThrough& r = raid_.sends[0].mr;
  EXPECT_EQ(r.ctrl, 0u);
  EXPECT_EQ(r.deviceId, 17);
  EXPECT_EQ(r.direction, SCSI_IOCTL_DATA_IN);
  EXPECT_EQ(r.timeout, 10);
  EXPECT_EQ(r.cdbLength, 6);
  EXPECT_EQ(r.dataLength, 36u);
  // requestSize is 64 plus the data length: 64 + 36 = 100 here, and 64 + 12 = 76 for the 12-byte
  // data-out case.
  EXPECT_EQ(r.requestSize, 100u);
  EXPECT_EQ(raid_.sends[0].cdb, std::vector<u8>(kInquiry, kInquiry + 6));
  // The last byte shows all 36 bytes were copied back.
  EXPECT_EQ(buf[35], 0x41);
  EXPECT_EQ(len, 36u);
}

TEST_F(StoreLibTest, ShortAnswerReportsWhatArrived) {
  load();
  raid_.answers = {answer(0, {}, std::vector<u8>(20, 0x41))};
  u8 buf[36] = {};
  u32 len = sizeof buf;
  ASSERT_EQ(send(17, DIRECTION_IN, kInquiry, 6, nullptr, 0, buf, &len), SEND_OK);
  // The length reported back shrinks to the 20 bytes that arrived, and the bytes past them are
  // left untouched.
  EXPECT_EQ(len, 20u);
  EXPECT_EQ(buf[20], 0);
}

TEST_F(StoreLibTest, BadRequestsNeverReachTheLibrary) {
  load();
  // The first CDB byte is 0x12 (INQUIRY); its length varies by case to reach each rule.
  u8 cdb[17] = {0x12};
  u8 buf[8];
  u32 len = sizeof buf;
  u32 huge = 0x80000000u;
  struct Case {
    const char* name;
    u32 direction, cdbLen;
    u32* inLen;
  } cases[] = {{"direction 3", 3, 6, &len}, {"no CDB", DIRECTION_IN, 0, &len},
               {"CDB of 17", DIRECTION_IN, 17, &len}, {"length past 2^31", DIRECTION_IN, 6, &huge}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(17, c.direction, cdb, c.cdbLen, nullptr, 0, buf, c.inLen), SEND_FAILED);
  }
  EXPECT_TRUE(raid_.sends.empty());
  // At level 5, a rejected request prints nothing naming the library or Passthru, so the checks
  // come before any library call.
  std::string out = captured(5, [&] { send(17, 3, cdb, 6, nullptr, 0, buf, &len); });
  EXPECT_EQ(out.find("storlib"), std::string::npos);
  EXPECT_EQ(out.find("Passthru"), std::string::npos);
}

// What SendDeviceCommand gets for each answer, and how often it sends.
TEST_F(StoreLibTest, StatusRules) {
  load();
  struct Case {
    const char* name;
    const u8* cdb;
    u32 cdbLen;
    std::vector<RaidAnswer> answers;
    int result;
    size_t sends;
  } cases[] = {
      {"check condition", kInquiry, 6, {answer(2, fixedSense(5, 0x24, 0))}, SEND_CHECK_CONDITION, 1},
      {"busy thrice", kInquiry, 6, {answer(8), answer(8), answer(8)}, SEND_BUSY, 3},
      {"busy then good", kInquiry, 6, {answer(8), answer(0)}, SEND_OK, 2},
      {"unit attention then good", kInquiry, 6, {answer(2, fixedSense(6, 0x29, 0)), answer(0)}, SEND_OK, 2},
      {"READ DEFECT recovered", kReadDefect10, 10, {answer(2, fixedSense(1, 0x1C, 0), {0, 0x0C, 0, 0})}, SEND_OK, 1},
      {"READ DEFECT medium error", kReadDefect10, 10, {answer(2, fixedSense(3, 0x1C, 0))}, SEND_CHECK_CONDITION, 1},
      {"ATA registers ready", kAtaDownload16, 16, {answer(2, fixedSense(1, 0, 0x1D, 0x50))}, SEND_OK, 1},
      {"ATA registers ERR", kAtaDownload16, 16, {answer(2, fixedSense(1, 0, 0x1D, 0x51))}, SEND_CHECK_CONDITION, 1},
      // Deferred sense answers an earlier command, not this one.
      {"READ DEFECT recovered, deferred", kReadDefect10, 10, {answer(2, deferredSense(fixedSense(1, 0x1C, 0)), {0, 0x0C, 0, 0})},
       SEND_CHECK_CONDITION, 1},
      {"ATA registers ready, deferred", kAtaDownload16, 16, {answer(2, deferredSense(fixedSense(1, 0, 0x1D, 0x50)))},
       SEND_CHECK_CONDITION, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts only this case's sends.
    raid_.sends.clear();
    raid_.answers.assign(c.answers.begin(), c.answers.end());
    u8 buf[8] = {};
    u32 len = sizeof buf;
    EXPECT_EQ(send(17, DIRECTION_IN, c.cdb, c.cdbLen, nullptr, 0, buf, &len), c.result);
    EXPECT_EQ(raid_.sends.size(), c.sends);
  }
  raid_.sends.clear();
  // The library itself rejects the pass-through; the result is SEND_FAILED with the code printed
  // at level 1, after a single send and no retry.
  raid_.mrRejectCode = 0x8104;
  u8 buf[8];
  u32 len = sizeof buf;
  std::string out = captured(1, [&] { EXPECT_EQ(send(17, DIRECTION_IN, kInquiry, 6, nullptr, 0, buf, &len), SEND_FAILED); });
  EXPECT_EQ(out, "Error : Sending Passthru command fail! ret = 0x8104\n");
  EXPECT_EQ(raid_.sends.size(), 1u);
}

TEST_F(StoreLibTest, DataOutIsCopiedIntoTheRecord) {
  load();
  u8 page[12] = {0x0F, 0, 0, 8, 'N', 'I', 'C', 'K', 0, 0, 0, 0};
  // SEND DIAGNOSTIC with its parameter list length, byte 4, equal to the 12 bytes of page.
  u8 cdb[6] = {0x1D, 0x10, 0, 0, 12, 0};
  ASSERT_EQ(send(17, DIRECTION_OUT, cdb, 6, page, sizeof page, nullptr, nullptr), SEND_OK);
  ASSERT_EQ(raid_.sends.size(), 1u);
  EXPECT_EQ(raid_.sends[0].mr.direction, SCSI_IOCTL_DATA_OUT);
  EXPECT_EQ(raid_.sends[0].mr.dataLength, 12u);
  EXPECT_EQ(raid_.sends[0].mr.requestSize, 76u);
  // The data-out bytes reach the record unchanged, and dataLength matches them.
  EXPECT_EQ(raid_.sends[0].dataOut, std::vector<u8>(page, page + sizeof page));
}

}  // namespace
