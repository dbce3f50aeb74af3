// Status reading per model through a scripted SES device: String In and its
// fallback, the answering SIM, the identity key, failed pages, PHY pages.
#include <gtest/gtest.h>

#include <cstring>

#include "core/discovery/startup.h"
#include "models/status_read.h"
#include "model_fixture.h"

namespace {

using namespace mt;

// Runs every test once per ModelCase, each time with fresh core tables and the model's row
// registered.
class StatusRead : public ModelTest, public testing::WithParamInterface<ModelCase> {
 protected:
  const ModelCase& m() const { return GetParam(); }
  void SetUp() override {
    ModelTest::SetUp();
    // Must follow ModelTest::SetUp, which saves the program's list first; registering earlier
    // would make TearDown restore the altered list.
    registerModel(m());
  }
  // One full update of a SIM answering as `answering`; returns the result.
  int updateOnce(const std::string& serial, int answering = 0, int n = 0, int flags = 0) {
    // A new all-OK status page per call; n picks the PhysicalDrive path, so each call gets its own
    // device and answer queue.
    StatusPage page(m());
    SesScript s = fullScript(m(), page, serial, answering);
    return update(m(), sesDevice(m(), s, n), flags);
  }
  // Every test using this expects exactly one enclosure record to exist.
  JbodRecord* only() {
    EXPECT_EQ(g_jbod_count, 1);
    return g_jbod_count ? g_jbod[0] : nullptr;
  }
  bool isim() const { return std::string(m().name) == "plv_isim"; }
};

std::string paramName(const testing::TestParamInfo<ModelCase>& info) { return info.param.name; }

TEST_P(StatusRead, FullUpdateFillsTheRecordAndBlock) {
  ASSERT_EQ(updateOnce("MIDSERIAL-01"), 0);
  JbodRecord* rec = only();
  ASSERT_NE(rec, nullptr);
  // plv_isim is keyed by the SIM 0 serial rather than the midplane serial.
  EXPECT_STREQ(rec->serialNo, isim() ? "SIM0SERIAL" : "MIDSERIAL-01");
  EXPECT_EQ(rec->productIndex, u32(m().row));
  EXPECT_EQ(rec->scanMark, SCAN_SEEN);
  EXPECT_STREQ(rec->nickname, "rack-a");
  if (isim()) {
    EXPECT_EQ(rec->isimNumber, '1');
  }
  const JbodSim& sim = rec->sim[0];
  EXPECT_EQ(sim.state, SIM_PRESENT);
  EXPECT_EQ(sim.simIndex, 0);
  // Only SIM 0 answered, so SIM 1 has no status block yet.
  EXPECT_EQ(rec->sim[1].status, nullptr);
  ASSERT_NE(sim.status, nullptr);
  const SesStatusBlock& b = *sim.status;
  EXPECT_STREQ(b.enclosure.partNo, "MIDPART");
  EXPECT_STREQ(b.sims[0].serialNo, "SIM0SERIAL");
  EXPECT_STREQ(b.sims[0].partNo, "SIMPART-0");
  EXPECT_STREQ(b.sims[1].serialNo, isim() ? "SIM0SERIAL" : "SIM1SERIAL");
  // fullScript set REPORT on SIM 0's controller element, and bit 0x08 is expected on that SIM's
  // entry.
  EXPECT_EQ(b.sims[0].flags & 0x08, 0x08);
  u8 expectedAddress[8];
  // Models that read VPD 0x83 take the address from it; the rest take the logical id from
  // configuration page byte 12. vpd83 forces the top nibble to 5, which leaves 0x50 unchanged
  // here.
  kiv::putBe64(expectedAddress, m().readsNaa ? 0x5001122334455667ull : 0x500A0B0C00000001ull);
  EXPECT_EQ(std::memcmp(b.enclosure.sasAddress, expectedAddress, 8), 0);
  std::string name = m().name;
  // wrn places the two module records among the fans (fans 2 and 3) and leaves PSU serials empty;
  // other models except plv_isim put them in the PSU entries.
  if (name == "wrn") {
    EXPECT_STREQ(b.fans[2].serialNo, "MODULE0-SERIAL-A0104");
    EXPECT_STREQ(b.fans[3].partNo, "PSUPART-1");
    EXPECT_STREQ(b.psus[0].serialNo, "");
  } else if (!isim()) {
    EXPECT_STREQ(b.psus[0].serialNo, "MODULE0-SERIAL-A0104");
    EXPECT_STREQ(b.psus[1].partNo, "PSUPART-1");
  }
  // Page 0x02 appears in the scripted supported-pages list {0x00, 0x01, 0x02}.
  EXPECT_TRUE(isPageSupported(rec, 0, 0x02));
}

// The inquiry and configuration page answers are queued ahead of the status script, matching the
// order in which discovery asks before calling the row's update; a return of 1 means the device
// was taken as an enclosure.
TEST_P(StatusRead, EndToEndThroughDiscoveryRecognisesTheModel) {
  StatusPage page(m());
  SesScript s = fullScript(m(), page, "E2E-SERIAL");
  auto dev = backend_->add("\\\\.\\PhysicalDrive0");
  ScriptedAnswer inquiry;
  inquiry.data.assign(36, 0);
  inquiry.data[0] = 0x0D;
  std::memcpy(&inquiry.data[8], "NORVIK  ", 8);
  std::memcpy(&inquiry.data[16], m().productId, 16);
  std::memcpy(&inquiry.data[32], "0107", 4);
  dev->answers.push_back(inquiry);
  dev->answers.push_back(data(configurationPage(m())));
  queue(*dev, m(), s);
  DeviceHandle dh;
  dh.handle = openDevice("\\\\.\\PhysicalDrive0");
  EXPECT_EQ(updateSCSIDev(&dh, 0), 1);
  JbodRecord* rec = only();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->productIndex, u32(m().row));
  EXPECT_NE(rec->sim[0].status, nullptr);
}

TEST_P(StatusRead, TwoSimDevicesLandInOneRecord) {
  // Same serial from two devices with opposite answering SIMs: the second call must join the first
  // record as SIM 1, not create a second one.
  ASSERT_EQ(updateOnce("SHARED", 0, 0), 0);
  ASSERT_EQ(updateOnce("SHARED", 1, 1), 0);
  JbodRecord* rec = only();
  ASSERT_NE(rec, nullptr);
  ASSERT_NE(rec->sim[0].status, nullptr);
  ASSERT_NE(rec->sim[1].status, nullptr);
  EXPECT_EQ(rec->sim[1].simIndex, 1);
  const ProductDesc& row = product[m().row];
  // isSimReporting(rec, sim, s) is expected to be true only where the SIM index matches the one
  // that answered.
  EXPECT_TRUE(row.isSimReporting(rec, 0, 0));
  EXPECT_FALSE(row.isSimReporting(rec, 0, 1));
  EXPECT_TRUE(row.isSimReporting(rec, 1, 1));
  EXPECT_FALSE(row.isSimReporting(rec, 1, 0));
  EXPECT_NE(rec->sim[0].devHandle.handle, rec->sim[1].devHandle.handle);
}

TEST_P(StatusRead, StringInFallsBackToPage04) {
  StatusPage page(m());
  SesScript s = fullScript(m(), page, "FALLBACK");
  // The first read fails and the same bytes answer the page 0x04 retry. For wrn, whose String In
  // page is already 0x04, both logged commands ask 0x04.
  s.stringInRetry = s.stringIn;
  s.firstStringInFails = true;
  DeviceHandle dh = sesDevice(m(), s);
  ASSERT_EQ(update(m(), dh), 0);
  ASSERT_NE(only(), nullptr);
  const auto& log = devices_[0]->log;
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].cdb[2], m().stringInPage);
  EXPECT_EQ(log[1].cdb[2], 0x04);
}

TEST_P(StatusRead, BothStringInPagesFailing) {
  // The script holds only the one failure, since queue stops after it when no retry is set, so
  // both String In reads come to nothing and -3 is expected with no record made.
  SesScript s;
  s.firstStringInFails = true;
  EXPECT_EQ(update(m(), sesDevice(m(), s)), -3);
  EXPECT_EQ(g_jbod_count, 0);
}

// A String In answer that ends before the serial that names the enclosure
// names none: the 0x04 form is asked, and without it the read fails.
TEST_P(StatusRead, ShortStringInNamesNoEnclosure) {
  StatusPage page(m());
  SesScript s = fullScript(m(), page, "SHORT");
  // Keeps keyOffset + 10 bytes, ending halfway through the 20-byte serial field; with keyOffset
  // 105 the page is 115 bytes long.
  std::vector<u8> cut(s.stringIn->begin(), s.stringIn->begin() + m().keyOffset + 10);
  s.stringIn = cut;
  s.stringInRetry = cut;
  EXPECT_EQ(update(m(), sesDevice(m(), s, 0)), -3);
  EXPECT_EQ(g_jbod_count, 0);
  // Short first answer, full retry: the record is expected to be named from the page 0x04 answer.
  SesScript t = fullScript(m(), page, "SHORT");
  t.stringInRetry = t.stringIn;
  t.stringIn = cut;
  EXPECT_EQ(update(m(), sesDevice(m(), t, 1)), 0);
  ASSERT_EQ(g_jbod_count, 1);
  EXPECT_STREQ(g_jbod[0]->serialNo, isim() ? "SIM0SERIAL" : "SHORT");
}

// A failed status or additional page keeps the old block; so does a status
// page with fewer bytes than the layout (cut in transfer, or by its own
// length field): nothing of it is decoded.
TEST_P(StatusRead, FailedStatusOrAdditionalPageKeepsTheOldBlock) {
  ASSERT_EQ(updateOnce("KEEP"), 0);
  SesStatusBlock* old = only()->sim[0].status;
  enum Fault { StatusFails, AdditionalFails, StatusCut, StatusLengthShort };
  int device = 1;
  for (Fault f : {StatusFails, AdditionalFails, StatusCut, StatusLengthShort}) {
    StatusPage page(m());
    SesScript s = fullScript(m(), page, "KEEP");
    if (f == StatusFails) s.status.reset();
    if (f == AdditionalFails) s.additional.reset();
    // Drops the last 4 bytes, which is one element descriptor.
    if (f == StatusCut) s.status->resize(s.status->size() - 4);
    // Declares a length of size - 8 instead of size - 4, so the header claims 4 bytes fewer than
    // the layout needs.
    if (f == StatusLengthShort) kiv::putBe16(&(*s.status)[2], u32(s.status->size() - 8));
    // Each fault uses a new device, and -1 is expected while the record keeps the earlier block
    // pointer.
    EXPECT_EQ(update(m(), sesDevice(m(), s, device++)), -1) << f;
    EXPECT_EQ(only()->sim[0].status, old) << f;
  }
}

TEST_P(StatusRead, AdditionalStatusGivesSlotAddressesAndSata) {
  StatusPage page(m());
  SesScript s = fullScript(m(), page, "AES");
  // Slot 1 gets a zero address and only slot 2 is SATA; slots beyond both vectors keep zero
  // addresses and a clear SATA bit.
  s.additional = additionalStatusPage(m().disks, {0x5000C50011112222ull, 0, 0x5000C50033334444ull},
                                      {false, false, true});
  ASSERT_EQ(update(m(), sesDevice(m(), s)), 0);
  const SesStatusBlock& b = *only()->sim[0].status;
  u8 naa[8];
  std::memcpy(naa, b.disks[0].NAA, 8);
  EXPECT_EQ(kiv::getBe64(naa), 0x5000C50011112222ull);
  std::memcpy(naa, b.disks[2].NAA, 8);
  EXPECT_EQ(kiv::getBe64(naa), 0x5000C50033334444ull);
  EXPECT_EQ(b.disks[2].flags & DISK_SATA, DISK_SATA);
  EXPECT_EQ(b.disks[0].flags & DISK_SATA, 0);
}

TEST_P(StatusRead, PhyPages) {
  struct Case {
    const char* what;
    std::vector<u8> page;
    bool speeds;
  };
  std::vector<u8> speeds(m().phyCount, 0);
  // Slot 0 gets speed 3 and the last disk slot speed 2; the decoded speed lands in the top two
  // bits of the disk flags.
  speeds[0] = 3;
  speeds[m().disks - 1] = 2;
  std::vector<u8> good = phyPage(m().phyPage, m().phyCount, 4, speeds);
  std::vector<u8> shortLength = good;
  // The length field now ends just before the per-PHY speed bytes.
  kiv::putBe16(&shortLength[2], u32(good.size() - 4 - m().phyCount));  // stops before the speeds
  std::vector<u8> cut(good.begin(), good.end() - m().phyCount);         // bytes missing
  std::vector<u8> hostile = good;
  // 255 PHYs by 255 counters would place the speeds at 8 + 4*255*255, far past the page's end.
  hostile[4] = 255;
  hostile[5] = 255;
  std::vector<u8> fewerPhys = phyPage(m().phyPage, 8, 4, {3, 3, 3, 3, 3, 3, 3, 3});
  // A header with a length of 2 holds only the two count bytes, 108 and 4, and no counters or
  // speeds.
  std::vector<u8> tiny = {m().phyPage, 0, 0, 2, 108, 4};
  const Case cases[] = {
      {"good", good, true},           {"length short of the speeds", shortLength, false},
      {"bytes missing", cut, false},  {"hostile counts", hostile, false},
      {"other PHY count", fewerPhys, false}, {"header only", tiny, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty tables so that only() sees the single record this pass makes.
    resetCore();
    StatusPage page(m());
    SesScript s = fullScript(m(), page, "PHY");
    s.phy = c.page;
    ASSERT_EQ(update(m(), sesDevice(m(), s, n++)), 0);
    const SesStatusBlock& b = *only()->sim[0].status;
    EXPECT_EQ(b.disks[0].flags >> 6, c.speeds ? 3 : 0);
    EXPECT_EQ(b.disks[m().disks - 1].flags >> 6, c.speeds ? 2 : 0);
    // The PHY page is the fourth command (String In, status, additional, PHY), or the fifth when
    // the VPD 0x83 read comes second.
    EXPECT_EQ(devices_.back()->log[m().readsNaa ? 4 : 3].cdb[2], m().phyPage);
  }
}

TEST_P(StatusRead, FailedPhyPageCompletesTheUpdate) {
  StatusPage page(m());
  SesScript s = fullScript(m(), page, "NOPHY");
  // A failed PHY read still completes: queue goes on to script the nickname and supported-pages
  // answers after it.
  s.phy.reset();
  ASSERT_EQ(update(m(), sesDevice(m(), s)), 0);
  EXPECT_NE(only()->sim[0].status, nullptr);
}

// The key is the 20-byte serial field; bytes after it never change the enclosure.
TEST_P(StatusRead, IdentityKeyIsTheTrimmedSerialField) {
  StatusPage page(m());
  SesScript s = fullScript(m(), page, "");
  // keyOffset 105 equals 8 + 39*2 + 19, the serial of record 2 (midplane); for plv_isim, 27 equals
  // 8 + 19, the serial of record 0.
  StringIn in(m().stringInPage);
  in.bytes = *s.stringIn;
  // "KEY7 " is zero-padded to 20 bytes; the trailing space is expected to be trimmed from the key.
  in.text(m().keyOffset, "KEY7 ", 20);
  s.stringIn = in.bytes;
  ASSERT_EQ(update(m(), sesDevice(m(), s, 0)), 0);
  EXPECT_STREQ(only()->serialNo, "KEY7");
  // What follows the field (the next record's ID) changes: the same enclosure.
  in.text(m().keyOffset + 20, "ZZZZ", 4);
  s.stringIn = in.bytes;
  ASSERT_EQ(update(m(), sesDevice(m(), s, 1)), 0);
  EXPECT_EQ(g_jbod_count, 1);
}

TEST_P(StatusRead, RaidCardRecordIsLeftAloneUnlessRefreshed) {
  ASSERT_EQ(updateOnce("RAID"), 0);
  JbodRecord* rec = only();
  // Marks SIM 0 as reached through a RAID card; a plain update then keeps the old block, while
  // UPDATE_SCSI_DEV_FRU_CB_UPDATE replaces it.
  rec->sim[0].devHandle.onRaidCard = 1;
  SesStatusBlock* old = rec->sim[0].status;
  EXPECT_EQ(updateOnce("RAID", 0, 1), 0);
  EXPECT_EQ(rec->sim[0].status, old);
  EXPECT_EQ(updateOnce("RAID", 0, 2, UPDATE_SCSI_DEV_FRU_CB_UPDATE), 0);
  EXPECT_NE(rec->sim[0].status, old);
}

TEST_P(StatusRead, SingleSimRefreshKeepsTopologyLinks) {
  ASSERT_EQ(updateOnce("LINKS"), 0);
  JbodRecord* rec = only();
  JbodSim upstream{}, downstream{};
  // Links to stack-local SIMs are used only for pointer comparison; a flagged refresh must carry
  // them into the new block, while a plain discovery pass starts them at null.
  rec->sim[0].status->sasPorts.parent = &upstream;
  rec->sim[0].status->sasPorts.port[1].child = &downstream;
  ASSERT_EQ(updateOnce("LINKS", 0, 1, UPDATE_SCSI_DEV_FRU_CB_UPDATE), 0);
  EXPECT_EQ(rec->sim[0].status->sasPorts.parent, &upstream);
  EXPECT_EQ(rec->sim[0].status->sasPorts.port[1].child, &downstream);
  ASSERT_EQ(updateOnce("LINKS", 0, 2), 0);  // a discovery pass starts them empty
  EXPECT_EQ(rec->sim[0].status->sasPorts.parent, nullptr);
}

// After one pass every item of every FRU the model shows answers, through
// either SIM, the one without a block included.
TEST_P(StatusRead, EveryGetterAnswersForEveryFru) {
  ASSERT_EQ(updateOnce("ALL-ITEMS"), 0);
  JbodRecord* rec = only();
  ASSERT_NE(rec, nullptr);
  const ProductDesc& row = product[m().row];
  int answered = 0;
  for (int sim = 0; sim < 2; ++sim)
    for (int type = 0; type < int(row.fru_type_count); ++type)
      for (int index = 0; index < row.getFruCount(type); ++index)
        for (int item = 0; item < row.getFruDataCount(type); ++item) {
          char out[64];
          // Filling the buffer with 0x7F lets memchr catch a getter that writes no terminator
          // within 64 bytes. SIM 1, which has no block, is included.
          std::memset(out, 0x7F, sizeof out);
          row.getFruDataValueKey(rec, sim, type, index, item, out);
          ASSERT_NE(std::memchr(out, 0, sizeof out), nullptr);
          int id = row.getFruDataNameId(type, item);
          if (id == 34 || id == 64) {  // Name and Status always have a text
            EXPECT_GT(std::strlen(out), 0u) << sim << " " << type << " " << index << " " << item;
          }
          row.getLongFruDataValue(rec, sim, type, index, item);
          ++answered;
        }
  EXPECT_GT(answered, 0);
}

// The status page is dumped run by run at level 3: the temperature sensors
// in their groups, each numbered from 0.
TEST_P(StatusRead, StatusDumpFollowsTheLayout) {
  int saved = g_debug_level;
  g_debug_level = 3;
  testing::internal::CaptureStdout();
  int result = updateOnce("DUMP");
  std::string out = testing::internal::GetCapturedStdout();
  g_debug_level = saved;
  ASSERT_EQ(result, 0);
  EXPECT_NE(out.find("************* Enclosure Status Page *************"), std::string::npos);
  EXPECT_NE(out.find("************* Enclosure Status Page End *************"), std::string::npos);
  // Counts occurrences, including overlapping ones, by resuming the search one byte after each
  // hit.
  auto count = [&](const std::string& needle) {
    int n = 0;
    for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Disk 0 common:"), 2);  // overall, then the slots
  int lines = 0;
  // One " common:" line per descriptor, overall ones included: for wrn, 9 runs plus 44 elements
  // gives 53.
  for (const TypeRun& r : m().runs) lines += 1 + r.count;
  EXPECT_EQ(count(" common:"), lines);
  EXPECT_EQ(count("Temp 0 common:"), m().temperatures ? 4 : 0);  // overall and three runs
}

// One instance per ModelCase, named by the case's name.
INSTANTIATE_TEST_SUITE_P(Models, StatusRead, testing::ValuesIn(modelCases()), paramName);

// String In wide ports and enclosure number.
TEST_F(ModelTest, StringInWidePortsAndEnclosureNumber) {
  const ModelCase& m = modelCases()[4];  // plv
  registerModel(m);
  StatusPage page(m);
  SesScript s = fullScript(m, page, "PORTS");
  std::vector<u8>& in = *s.stringIn;
  // In the plv String In page: enclosure number at byte 233, the SAS address at byte 240, and
  // three port entries of 16 bytes with the type at 257 + 16k and the attached address at 260 +
  // 16k.
  in[233] = 7;
  kiv::putBe64(&in[240], 0x5001020304050607ull);
  for (int k = 0; k < 3; ++k) {
    // The high bits set to 0xF8 check that only the low three bits are taken as the device type.
    in[257 + 16 * k] = static_cast<u8>(0xF8 | (k + 1));  // type in the low 3 bits
    kiv::putBe64(&in[260 + 16 * k], 0x5000000000000010ull + k);
  }
  ASSERT_EQ(update(m, sesDevice(m, s)), 0);
  JbodRecord* rec = g_jbod[0];
  EXPECT_EQ(rec->enclosureNumber, 7u);
  const SasPortBlock& p = rec->sim[0].status->sasPorts;
  u8 bytes[8];
  std::memcpy(bytes, p.sasAddress, 8);
  EXPECT_EQ(kiv::getBe64(bytes), 0x5001020304050607ull);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p.port[k].attachedDeviceType, k + 1);
    std::memcpy(bytes, p.port[k].attachedSasAddress, 8);
    EXPECT_EQ(kiv::getBe64(bytes), 0x5000000000000010ull + k);
  }
}

// An enclosure already served by a model of another layout is not decoded
// with this one.
TEST_F(ModelTest, KeyOfAnotherLayoutIsSkipped) {
  const ModelCase& plv = modelCases()[4];
  const ModelCase& marlo = modelCases()[1];
  // plv sits in row 0 and marlo in row 3, each with a different String In layout.
  registerModel(plv);
  registerModel(marlo);
  {
    StatusPage page(plv);
    ASSERT_EQ(update(plv, sesDevice(plv, fullScript(plv, page, "SAME"), 0)), 0);
  }
  SesStatusBlock* old = g_jbod[0]->sim[0].status;
  StatusPage page(marlo);
  // A marlo device with the same key is refused with -1, leaving the plv record's block and row
  // untouched.
  EXPECT_EQ(update(marlo, sesDevice(marlo, fullScript(marlo, page, "SAME"), 1)), -1);
  EXPECT_EQ(g_jbod_count, 1);
  EXPECT_EQ(g_jbod[0]->sim[0].status, old);
  EXPECT_EQ(g_jbod[0]->productIndex, u32(plv.row));
}

// Rows of one layout may share a record (plv and zas read the same pages).
TEST_F(ModelTest, KeyOfTheSameLayoutIsUpdated) {
  const ModelCase& plv = modelCases()[4];
  const ModelCase& zas = modelCases()[5];
  registerModel(plv);
  registerModel(zas);
  {
    StatusPage page(plv);
    ASSERT_EQ(update(plv, sesDevice(plv, fullScript(plv, page, "TWIN"), 0)), 0);
  }
  StatusPage page(zas);
  // zas answers as SIM 1 under plv's key, and its block is expected in the shared record's second
  // SIM.
  EXPECT_EQ(update(zas, sesDevice(zas, fullScript(zas, page, "TWIN", 1), 1)), 0);
  EXPECT_NE(g_jbod[0]->sim[1].status, nullptr);
}

}  // namespace

namespace {

using namespace mt;

// Start-up on a host whose one port lists an enclosure of every registered
// model: each is recognised by its row and every FRU of it answers.
TEST_F(ModelTest, InitSesRecognisesEveryRegisteredModel) {
  auto port = backend_->add("\\\\.\\scsi0:");
  port->isPort = true;
  std::vector<const ModelCase*> registered;
  // Only models whose init function already sits in their row of the program's list count; five
  // are expected.
  for (const ModelCase& m : modelCases())
    if (g_product_init[m.row] == m.init) registered.push_back(&m);
  ASSERT_EQ(registered.size(), 5u);
  u8 target = 0;
  for (const ModelCase* m : registered) {
    kiv::platform::PortDevice d;
    d.targetId = target;
    d.inquiry.assign(36, 0);
    d.inquiry[0] = 0x0D;
    port->portDevices.push_back(d);
    ScriptedAnswer inquiry;
    inquiry.data = d.inquiry;
    std::memcpy(&inquiry.data[8], "NORVIK  ", 8);
    std::memcpy(&inquiry.data[16], m->productId, 16);
    std::memcpy(&inquiry.data[32], "0107", 4);
    port->answers.push_back(inquiry);
    // Each target's answers (inquiry, configuration page with a distinct logical id, then its
    // status script) are queued on the one port in target order, so the scan must take targets in
    // that order for the answers to line up.
    port->answers.push_back(data(configurationPage(*m, 0x5000000000000100ull + target)));
    StatusPage page(*m);
    queue(*port, *m, fullScript(*m, page, std::string("ENCL-") + m->name));
    ++target;
  }
  EXPECT_EQ(initSES(0), 0);
  ASSERT_EQ(g_jbod_count, 5);
  for (int j = 0; j < g_jbod_count; ++j) {
    JbodRecord* rec = g_jbod[j];
    const ModelCase& m = *registered[j];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(rec->productIndex, u32(m.row));
    EXPECT_EQ(rec->scanMark, SCAN_SEEN);
    ASSERT_NE(rec->sim[0].status, nullptr);
    // Record j is expected to belong to target j, which is the order the port lists them.
    EXPECT_EQ(rec->sim[0].devHandle.targetId, u32(j));
    const ProductDesc& row = product[rec->productIndex];
    // All descriptors were scripted OK, so the SES and first disk FRUs are expected to read as
    // normal.
    EXPECT_EQ(row.getFruStatus(rec, 0, FRU_SES, 0), STATUS_NORMAL);
    EXPECT_EQ(row.getFruStatus(rec, 0, FRU_DISK, 0), STATUS_NORMAL);
    for (int type = 0; type < int(row.fru_type_count); ++type)
      for (int index = 0; index < row.getFruCount(type); ++index) {
        for (int item = 0; item < row.getFruDataCount(type); ++item) {
          char out[64] = {};
          row.getFruDataValueKey(rec, 0, type, index, item, out);
          EXPECT_LT(std::strlen(out), sizeof out);
        }
      }
  }
  // Start-up opened devices through initSES; closing them here pairs with it before the fixture's
  // TearDown.
  closeSES();
}

}  // namespace
