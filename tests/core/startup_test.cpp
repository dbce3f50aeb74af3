/*
 * Tests start-up and shutdown of the enclosure layer over the CoreTest fixture's scripted backend:
 * initSES with a debug level, closeSES, rescanSES keeping enclosure records across passes, and
 * device re-enumeration. A second fixture runs the file helpers against a real temporary
 * directory.
 */
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/discovery/startup.h"
#include "core_fixture.h"

namespace {

using namespace coretest;

class StartupTest : public CoreTest {
 protected:
  // Two enclosures behind port 0, answering the next pass.
  void queueRig(ScriptedDevice& p) {
    // Differs from the default script only in logical id byte 7, so the two enclosures can be told
    // apart.
    EnclosureScript second;
    second.logicalId[7] = 2;
    queueEnclosure(p, EnclosureScript{});
    queueEnclosure(p, second);
  }
  std::shared_ptr<ScriptedDevice> rigPort() {
    auto p = port(0);
    // Port 0 lists two devices, one for each queued enclosure.
    p->portDevices = {portDevice(0, 1, false, 0x0D), portDevice(0, 2, false, 0x0D)};
    return p;
  }
};

TEST_F(StartupTest, DebugLevelIsSetUnlessMinusOne) {
  g_debug_level = 2;
  std::string out;
  testing::internal::CaptureStdout();
  // -1 leaves the level as set; the captured output shows level-2 tracing still printing.
  initSES(-1);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_debug_level, 2);
  EXPECT_NE(out.find("CloseAllDevices"), std::string::npos) << "level 2 kept";

  testing::internal::CaptureStdout();
  // A real level is stored and already applies to output printed before discovery.
  initSES(5);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_debug_level, 5);
  EXPECT_NE(out.find("gIsAdaptecRAIDCard: 0"), std::string::npos) << "level 5 before discovery";
}

TEST_F(StartupTest, QuietStartWithoutControllersFindsTheEnclosures) {
  auto p = rigPort();
  queueRig(*p);
  int result = -1;
  // At level 0 with no controller nothing is printed, and both enclosures are still found.
  std::string out = captured(0, [&] { result = initSES(0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "") << "no controller: no notice";
  EXPECT_EQ(g_scan_physical_drives, 1);
  EXPECT_EQ(gIsAdaptecRAIDCard, 0);
  EXPECT_EQ(g_lsi_loaded, 1);  // StoreLib stands beside the program and reaches no controller
  EXPECT_EQ(g_jbod_count, 2);
}

TEST_F(StartupTest, CloseThenRescanKeepsTheJbodNumbers) {
  auto p = rigPort();
  queueRig(*p);
  initSES(0);
  ASSERT_EQ(g_jbod_count, 2);
  std::string serial0 = g_jbod[0]->serialNo;
  JbodRecord* rec0 = g_jbod[0];
  // Closing drops every handle.
  closeSES();
  EXPECT_EQ(g_handle_size, 0);

  // The bus now lists them the other way round.
  EnclosureScript second;
  second.logicalId[7] = 2;
  // Queued in reverse, so the enclosures arrive in the opposite order.
  queueEnclosure(*p, second);
  queueEnclosure(*p, EnclosureScript{});
  EXPECT_EQ(rescanSES(), 0);
  EXPECT_GT(g_handle_size, 0);
  ASSERT_EQ(g_jbod_count, 2);
  // The same record object and serial stay in slot 0, so a rescan matches enclosures to existing
  // records rather than numbering them by arrival.
  EXPECT_EQ(g_jbod[0], rec0);
  EXPECT_EQ(g_jbod[0]->serialNo, serial0);
  EXPECT_EQ(g_jbod[0]->scanMark, SCAN_SEEN);
  EXPECT_EQ(g_jbod[1]->scanMark, SCAN_SEEN);
  // Four update calls across the two passes of two enclosures each.
  EXPECT_EQ(testUpdateCalls, 4);
}

TEST_F(StartupTest, OsVersionAndDeviceReenumeration) {
  EXPECT_TRUE(checkOsVersion());
  EXPECT_EQ(rescanDevices(), 1);
  EXPECT_EQ(backend_->reenumerations, 1);
  // With re-enumeration failing, rescanDevices reports 0.
  backend_->reenumerateOk = false;
  EXPECT_EQ(rescanDevices(), 0);
}

class FileOpsTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the created directory's name.
    char tmpl[] = "/tmp/kiv_fileops_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // Removes the directory and everything the test wrote into it.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(FileOpsTest, WriteReadSizeAndEndOfFile) {
  std::string path = dir_ + "/image.bin";
  u32 w = fileCreate(path.c_str());
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  // A write returns the byte count.
  EXPECT_EQ(fileWrite(w, "0123456789", 10), 10);
  closeDeviceHandle(w);

  u32 r = fileOpen(path.c_str());
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fileSize(r), 10);
  char buf[16] = {};
  EXPECT_EQ(fileRead(r, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "0123456789");
  EXPECT_EQ(fileRead(r, buf, sizeof buf), 0) << "end of file is 0, not -1";
  EXPECT_EQ(fileWrite(r, "x", 1), -1) << "opened for reading only";
  closeDeviceHandle(r);

  // Reading through a closed handle fails with -1.
  EXPECT_EQ(fileRead(r, buf, sizeof buf), -1) << "closed handle";
  EXPECT_EQ(fileOpen((dir_ + "/missing.bin").c_str()), INVALID_HANDLE_VALUE);
}

}  // namespace
