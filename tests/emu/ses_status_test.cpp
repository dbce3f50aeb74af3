// The status-side pages of every model: control pages change what the next
// status read shows, presence follows the rig's devices, and the vendor
// pages carry the rig's identities where their layouts put them.
#include <algorithm>

#include "emu/ses_pages.h"
#include "emu_fixture.h"
#include "platform/bytes.h"

namespace kiv::emu::test {
namespace {

class SesStatusTest : public EmuTest {
 protected:
  void SetUp() override { installSourceRig("rigs/all-models.json"); }

  // Byte offset of element `index` of `type` in the status and control
  // pages: every type's overall element, then its elements, after the
  // 8-byte header; index -1 is the overall element.
  static size_t offsetOf(const ModelInfo& m, u8 type, int index) {
    size_t at = 8;
    for (const auto& t : m.elements) {
      if (t.type == type) return at + 4 * size_t(1 + index);
      at += 4 * (1 + size_t(t.count));
    }
    ADD_FAILURE() << "model " << m.key << " has no element type " << int(type);
    return 0;
  }
  static std::vector<u8> element(const std::vector<u8>& page, size_t at) {
    return std::vector<u8>(page.begin() + long(at), page.begin() + long(at) + 4);
  }

  Outcome send(const std::string& sim, std::vector<u8> page) {
    std::vector<u8> cdb = sendDiagCdb(u16(page.size()));
    return emu_->execute(*emu_->findTarget(sim), 0, cdb.data(), 6, SCSI_IOCTL_DATA_OUT, page.data(),
                         u32(page.size()));
  }
  Outcome read(const std::string& sim, u8 page) {
    std::vector<u8> cdb = rcvDiagCdb(page, 4096), buf(4096);
    return emu_->execute(*emu_->findTarget(sim), 0, cdb.data(), 6, SCSI_IOCTL_DATA_IN, buf.data(), 4096);
  }
  // A control page of the model's status page length with nothing selected.
  std::vector<u8> controlPage(const std::string& sim) {
    std::vector<u8> p(ask(sim, rcvDiagCdb(0x02, 4096)).size());
    p[0] = 0x02;
    putBe16(&p[2], u32(p.size() - 4));
    return p;
  }
  // Disk 1 and SIM 1 of the marlo enclosure read as not installed through
  // SIM 0, and disk 1 has no port on SIM 0's expander.
  void expectGoneFromMarloSim0(const ModelInfo& m);
  void vanish(const std::string& id) {
    emu_->addFault(makeFault(id, FaultKind::Vanish));
    DWORD error = 0;
    emu_->reenumerate(error);
  }
};

const char* const kEveryModel[] = {"plv", "plv_isim", "zas", "marlo", "yol", "osric", "brisa", "tavin", "tavin_1"};

TEST(SesModelPagesTable, EveryModelHasItsPages) {
  for (const auto& m : allModels()) EXPECT_NE(sesModelPagesOf(m.key), nullptr) << m.key;
  EXPECT_EQ(sesModelPages().size(), allModels().size());
}

TEST_F(SesStatusTest, ControlPageThroughOneSimShowsInTheOthersStatusPage) {
  for (std::string model : kEveryModel) {
    const ModelInfo& m = *findModel(model);
    std::vector<u8> before = ask(model + ".sim1", rcvDiagCdb(0x02, 4096));
    std::vector<u8> c = controlPage(model + ".sim0");
    u8* slot2 = &c[offsetOf(m, ELEMENT_DEVICE_SLOT, 2)];
    slot2[0] = 0x80;         // SELECT
    slot2[2] = 0x02 | 0x04;  // RQST IDENT, RQST REMOVE
    slot2[3] = 0x20;         // RQST FAULT
    u8* esc1 = &c[offsetOf(m, ELEMENT_ESC_ELECTRONICS, 1)];
    esc1[0] = 0x80;  // SELECT, RQST IDENT clear: the rig's ident goes off
    ASSERT_EQ(send(model + ".sim0", c).status, 0) << model;

    std::vector<u8> after = ask(model + ".sim1", rcvDiagCdb(0x02, 4096));
    ASSERT_EQ(after.size(), before.size()) << model;
    size_t at2 = offsetOf(m, ELEMENT_DEVICE_SLOT, 2), atEsc = offsetOf(m, ELEMENT_ESC_ELECTRONICS, 1);
    // The rig's slot 2 holds a disk with FAULT SENSED; now IDENT, RMV and FAULT REQSTD too.
    EXPECT_EQ(element(after, at2), (std::vector<u8>{0x01, 0x02, 0x06, 0x60})) << model;
    EXPECT_EQ(before[atEsc + 1] & 0x80, 0x80) << model;
    EXPECT_EQ(after[atEsc + 1] & 0x80, 0x00) << model;
    EXPECT_EQ(after[atEsc + 2] & 0x01, 0x01) << model << ": SIM 1 answers";
    // Nothing else changed.
    for (size_t at = 8; at < after.size(); at += 4) {
      if (at == at2 || at == atEsc) continue;
      EXPECT_EQ(element(after, at), element(before, at)) << model << " at " << at;
    }
  }
}

// The console program runs one command per process: an LED set by one
// process shows in the next one's status page.
TEST_F(SesStatusTest, ControlPageOutlivesTheProcessThatSentIt) {
  const ModelInfo& m = *findModel("zas");
  size_t at = offsetOf(m, ELEMENT_DEVICE_SLOT, 7);
  std::vector<u8> c = controlPage("zas.sim1");
  c[at] = 0x80, c[at + 2] = 0x02;
  ASSERT_EQ(send("zas.sim1", c).status, 0);
  Emulator next(loadRig(dir_.file("rig.json")), dir_.file("state.json"));
  std::vector<u8> cdb = rcvDiagCdb(0x02, 4096), buf(4096);
  Outcome o = next.execute(*next.findTarget("zas.sim0"), 0, cdb.data(), 6, SCSI_IOCTL_DATA_IN, buf.data(), 4096);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(buf[at + 2], 0x02);
  EXPECT_EQ(buf[at] & 0x0F, 0x05);  // slot 7 holds no disk
}

TEST_F(SesStatusTest, PowerSupplyFanAndEnclosureIdentFollowTheirControlElements) {
  const ModelInfo& m = *findModel("yol");
  std::vector<u8> c = controlPage("yol.sim0");
  for (auto [type, index] : {std::pair{ELEMENT_POWER_SUPPLY, 1}, {ELEMENT_COOLING, 0}, {ELEMENT_ENCLOSURE, 0},
                             {ELEMENT_TEMPERATURE, 3}, {ELEMENT_VOLTAGE, 0}}) {
    u8* e = &c[offsetOf(m, u8(type), index)];
    e[0] = 0x80;
    e[1] = 0x80;  // RQST IDENT
  }
  u8* ps0 = &c[offsetOf(m, ELEMENT_POWER_SUPPLY, 0)];
  ps0[0] = 0x80;  // selected with RQST IDENT clear: the rig's ident goes off
  ASSERT_EQ(send("yol.sim0", c).status, 0);
  std::vector<u8> s = ask("yol.sim0", rcvDiagCdb(0x02, 4096));
  EXPECT_EQ(s[offsetOf(m, ELEMENT_POWER_SUPPLY, 1) + 1] & 0x80, 0x80);
  EXPECT_EQ(s[offsetOf(m, ELEMENT_POWER_SUPPLY, 0) + 1] & 0x80, 0x00);
  EXPECT_EQ(s[offsetOf(m, ELEMENT_COOLING, 0) + 1] & 0x80, 0x80);
  u32 rpm = emu_->findTarget("yol.sim0")->enclosure->initialState["elements"]["fans"][0]["rpm"];
  EXPECT_EQ(s[offsetOf(m, ELEMENT_COOLING, 0) + 2], (rpm / 10) & 0xFF);  // the fan still reports its speed
  EXPECT_EQ(s[offsetOf(m, ELEMENT_ENCLOSURE, 0) + 1] & 0x80, 0x80);
  EXPECT_EQ(s[offsetOf(m, ELEMENT_TEMPERATURE, 3) + 1] & 0x80, 0x80);
  EXPECT_EQ(s[offsetOf(m, ELEMENT_VOLTAGE, 0) + 1] & 0x80, 0x80);
  // The power supply with AC FAIL still reports it.
  EXPECT_EQ(s[offsetOf(m, ELEMENT_POWER_SUPPLY, 1) + 3] & 0x42, 0x42);
}

// A disabled slot reads as its device switched off: "not available" with
// DEVICE OFF, DISABLED clear. A request that keeps DEVICE OFF keeps it
// disabled; one without DISABLE and DEVICE OFF enables it.
TEST_F(SesStatusTest, DisableRequestSwitchesTheSlotOffAndEnableOn) {
  const ModelInfo& m = *findModel("brisa");
  size_t at = offsetOf(m, ELEMENT_DEVICE_SLOT, 0);
  struct Case {
    u8 byte0, byte3;     // the control element
    u8 status0, status3;  // the status element after it
  };
  const Case cases[] = {
      {0xA0, 0x00, 0x07, 0x10},  // SELECT + DISABLE
      {0x80, 0x10, 0x07, 0x10},  // SELECT + DEVICE OFF, as the status reads: still disabled
      {0x80, 0x00, 0x01, 0x00},  // SELECT alone: enabled
  };
  for (const Case& k : cases) {
    std::vector<u8> c = controlPage("brisa.sim0");
    c[1] = 0x08;
    c[at] = k.byte0;
    c[at + 3] = k.byte3;
    ASSERT_EQ(send("brisa.sim0", c).status, 0);
    std::vector<u8> status = ask("brisa.sim0", rcvDiagCdb(0x02, 4096));
    EXPECT_EQ(status[at], k.status0) << int(k.byte0) << " " << int(k.byte3);
    EXPECT_EQ(status[at + 3] & 0x10, k.status3) << int(k.byte0) << " " << int(k.byte3);
  }
}

TEST_F(SesStatusTest, ControlPagesTheSimRefuses) {
  std::vector<u8> stale = controlPage("yol.sim0");
  putBe32(&stale[4], 7);  // expected generation code is not the current one
  std::vector<u8> nick(40);
  nick[0] = 0x0F, nick[1] = 1, nick[3] = 0x24;  // no subenclosure 1
  std::vector<u8> badText(40);
  badText[0] = 0x0F, badText[3] = 0x24, badText[8] = 'a', badText[9] = 0x07;
  std::vector<u8> stringOut(25);
  stringOut[0] = 0x04, stringOut[3] = 21, stringOut[4] = 99;  // unknown String Out command
  stale[offsetOf(*findModel("yol"), ELEMENT_DEVICE_SLOT, 1)] = 0x80;  // would turn slot 1's ident off
  std::vector<u8> status = ask("yol.sim0", rcvDiagCdb(0x02, 4096)), nickname = ask("yol.sim0", rcvDiagCdb(0x0F, 64));
  for (const auto& page : {stale, nick, badText, stringOut}) {
    Outcome o = send("yol.sim0", page);
    ASSERT_EQ(o.status, 0x02) << int(page[0]);
    EXPECT_EQ(o.sense[2], 0x05);
    EXPECT_EQ(o.sense[12], 0x26) << int(page[0]);
  }
  EXPECT_EQ(ask("yol.sim0", rcvDiagCdb(0x02, 4096)), status);
  EXPECT_EQ(ask("yol.sim0", rcvDiagCdb(0x0F, 64)), nickname);
}

TEST_F(SesStatusTest, ShortControlPageAppliesOnlyTheElementsItHolds) {
  const ModelInfo& m = *findModel("plv");
  std::vector<u8> c = controlPage("plv.sim0");
  size_t at3 = offsetOf(m, ELEMENT_DEVICE_SLOT, 3), at4 = offsetOf(m, ELEMENT_DEVICE_SLOT, 4);
  c[at3] = 0x80, c[at3 + 2] = 0x02;
  c[at4] = 0x80, c[at4 + 2] = 0x02;
  c.resize(at4);  // slot 4 lies past the page's end
  putBe16(&c[2], u32(c.size() - 4));
  ASSERT_EQ(send("plv.sim0", c).status, 0);
  std::vector<u8> s = ask("plv.sim0", rcvDiagCdb(0x02, 4096));
  EXPECT_EQ(s[at3 + 2], 0x02);  // IDENT now, RMV cleared
  EXPECT_EQ(s[at4 + 2], 0x00);
}

TEST_F(SesStatusTest, PulledDiskAndSimReadAsNotInstalled) {
  const ModelInfo& m = *findModel("marlo");
  vanish("marlo.d1");
  vanish("marlo.sim1");
  expectGoneFromMarloSim0(m);
}

TEST_F(SesStatusTest, DiskAndSimPulledByAFaultReadAsNotInstalledAtOnce) {
  const ModelInfo& m = *findModel("marlo");
  emu_->addFault(makeFault("marlo.d1", FaultKind::Pull));
  emu_->addFault(makeFault("marlo.sim1", FaultKind::Pull));
  expectGoneFromMarloSim0(m);
  emu_->clearFaults();
  std::vector<u8> s = ask("marlo.sim0", rcvDiagCdb(0x02, 4096));
  EXPECT_EQ(s[offsetOf(m, ELEMENT_DEVICE_SLOT, 1)] & 0x0F, 0x01);
  EXPECT_EQ(s[offsetOf(m, ELEMENT_ESC_ELECTRONICS, 1)] & 0x0F, 0x01);
}

// A wide port cabled to a pulled SIM reports nothing attached, on both ends
// of the cable, until the SIM is back.
TEST_F(SesStatusTest, PortsCabledToAPulledSimReportNothingAttached) {
  installSourceRig("rigs/chain.json");
  const u64 middle = 0x5001e67700fc303full, headSim1 = 0x500a0b8c55b0107eull;
  auto attached = [&](const std::string& sim) {
    std::vector<u8> p = ask(sim, rcvDiagCdb(0x1C, 4096));
    std::vector<std::pair<int, u64>> ports;  // device type, address
    for (size_t k = 0; k < 3; ++k) ports.emplace_back(p[256 + 16 * k + 1] & 7, getBe64(&p[256 + 16 * k + 4]));
    return ports;
  };
  using Ports = std::vector<std::pair<int, u64>>;
  Ports headPorts = attached("head.sim0"), tailPorts = attached("tail.sim0");
  ASSERT_EQ(std::count(headPorts.begin(), headPorts.end(), std::pair<int, u64>{2, middle}), 1);
  emu_->addFault(makeFault("middle.sim0", FaultKind::Pull));
  Ports pulledHead = headPorts, pulledTail = tailPorts;
  for (Ports* ports : {&pulledHead, &pulledTail})
    for (auto& port : *ports)
      if (port.second == middle) port = {0, 0};
  EXPECT_NE(pulledTail, tailPorts);  // the tail's upstream port led to it
  EXPECT_EQ(attached("head.sim0"), pulledHead);
  EXPECT_EQ(attached("tail.sim0"), pulledTail);
  EXPECT_EQ(attached("middle.sim1")[size_t(findModel("yol")->upstreamPort)], (std::pair<int, u64>{2, headSim1}));
  emu_->clearFaults();
  EXPECT_EQ(attached("head.sim0"), headPorts);
  EXPECT_EQ(attached("tail.sim0"), tailPorts);
}

void SesStatusTest::expectGoneFromMarloSim0(const ModelInfo& m) {
  std::vector<u8> s = ask("marlo.sim0", rcvDiagCdb(0x02, 4096));
  EXPECT_EQ(s[offsetOf(m, ELEMENT_DEVICE_SLOT, 1)] & 0x0F, 0x05);
  EXPECT_EQ(s[offsetOf(m, ELEMENT_DEVICE_SLOT, 0)] & 0x0F, 0x01);
  EXPECT_EQ(s[offsetOf(m, ELEMENT_ESC_ELECTRONICS, 1)] & 0x0F, 0x05);
  EXPECT_EQ(s[offsetOf(m, ELEMENT_ESC_ELECTRONICS, 0)] & 0x0F, 0x01);
  std::vector<u8> aes = ask("marlo.sim0", rcvDiagCdb(0x0A, 4096));
  const size_t slot1Phy = 8 + 36 + 8;
  EXPECT_EQ(aes[slot1Phy] & 0x70, 0);  // no device attached
  EXPECT_EQ(getBe64(&aes[slot1Phy + 12]), 0u);
  EXPECT_EQ(getBe64(&aes[8 + 8 + 12]), 0x5000c50000040001ull);  // slot 0's disk, port on SIM 0's side
}

TEST_F(SesStatusTest, OverallElementsAndPageFlagsReportTheWorstElement) {
  const ModelInfo& m = *findModel("osric");
  std::vector<u8> s = ask("osric.sim0", rcvDiagCdb(0x02, 4096));
  EXPECT_EQ(s[1] & 0x07, 0x06);                                          // CRIT and NON-CRIT
  EXPECT_EQ(s[offsetOf(m, ELEMENT_POWER_SUPPLY, -1)] & 0x0F, 0x02);      // one supply critical
  EXPECT_EQ(s[offsetOf(m, ELEMENT_TEMPERATURE, -1)] & 0x0F, 0x02);       // one sensor critical
  EXPECT_EQ(s[offsetOf(m, ELEMENT_VOLTAGE, -1)] & 0x0F, 0x03);           // one sensor noncritical
  EXPECT_EQ(s[offsetOf(m, ELEMENT_ESC_ELECTRONICS, -1)] & 0x0F, 0x01);
}

TEST_F(SesStatusTest, NicknameWrittenThroughOneSimReadsBackThroughTheOther) {
  std::vector<u8> c(40);
  c[0] = 0x0F, c[3] = 0x24;
  std::string name = "row4-left";
  std::copy(name.begin(), name.end(), c.begin() + 8);
  ASSERT_EQ(send("zas.sim0", c).status, 0);
  std::vector<u8> p = ask("zas.sim1", rcvDiagCdb(0x0F, 4096));
  ASSERT_EQ(p.size(), 48u);
  EXPECT_EQ(p[10], 0);  // nickname status
  EXPECT_EQ(std::string(p.begin() + 16, p.begin() + 16 + long(name.size())), name);
  EXPECT_EQ(std::vector<u8>(p.begin() + 16 + long(name.size()), p.end()), std::vector<u8>(32 - name.size(), ' '));
}

TEST_F(SesStatusTest, StringInCarriesIdentitiesRoleAndAddresses) {
  struct Case {
    const char* model;
    u8 page;
    bool vendorPage;
  } cases[] = {{"plv", 0x1C, true}, {"yol", 0x1C, true}, {"brisa", 0x04, false}, {"plv_isim", 0x1C, true}};
  for (const auto& c : cases) {
    std::string model = c.model;
    const EnclosureSpec& e = *emu_->findTarget(model + ".sim0")->enclosure;
    for (int sim = 0; sim < 2; ++sim) {
      std::string id = model + ".sim" + std::to_string(sim);
      std::vector<u8> p = ask(id, rcvDiagCdb(c.page, 4096));
      ASSERT_GE(p.size(), 304u) << id;
      EXPECT_EQ(p[0], c.page);
      EXPECT_EQ(getBe16(&p[2]) + 4u, p.size());
      auto field = [&](size_t at, size_t n) { return std::string(p.begin() + long(at), p.begin() + long(at + n)); };
      auto padded = [](std::string s, size_t n) { return s.append(n - s.size(), ' '); };
      EXPECT_EQ(field(105, 20), padded(e.serial, 20)) << id;
      auto text = [](const nlohmann::json& j) { return j.get<std::string>(); };
      EXPECT_EQ(field(90, 15), padded(text(e.initialState["fruIds"][2]["partNumber"]), 15));
      EXPECT_EQ(field(27, 20), padded(text(e.sims[0].fruId["serial"]), 20));
      EXPECT_EQ(field(66, 20), padded(text(e.sims[1].fruId["serial"]), 20));
      EXPECT_EQ(field(144, 20), padded(text(e.initialState["fruIds"][3]["serial"]), 20));
      EXPECT_EQ(p[236] & 1, sim == 0 ? 1 : 0) << id;
      EXPECT_EQ(getBe64(&p[240]), e.sims[size_t(sim)].sasAddress);
      EXPECT_EQ(p[257] & 7, 1);  // a host on wide port 0
      EXPECT_EQ(getBe64(&p[260]), e.sims[size_t(sim)].widePorts[0].attachedSasAddress);
      // The standard String In page carries the same; only models with the
      // extended control pages answer the vendor one.
      std::vector<u8> standard = ask(id, rcvDiagCdb(0x04, 4096));
      EXPECT_EQ(std::vector<u8>(standard.begin() + 1, standard.end()), std::vector<u8>(p.begin() + 1, p.end()));
      EXPECT_EQ(read(id, 0x1C).status, c.vendorPage ? 0 : 0x02) << id;
    }
  }
}

TEST_F(SesStatusTest, StringOutSetsTheClockAndAModuleSerial) {
  std::vector<u8> time(25);
  time[0] = 0x04, time[3] = 21, time[4] = 39;
  const u8 bcd[6] = {0x27, 0x11, 0x30, 0x08, 0x15, 0x00};
  std::copy(bcd, bcd + 6, time.begin() + 5);
  ASSERT_EQ(send("tavin.sim1", time).status, 0);
  std::vector<u8> config = ask("tavin.sim0", rcvDiagCdb(0x01, 4096));
  EXPECT_EQ(std::vector<u8>(config.begin() + 48, config.begin() + 54), std::vector<u8>(bcd, bcd + 6));

  std::vector<u8> field(25);
  field[0] = 0x04, field[3] = 21, field[4] = 4, field[5] = 2;  // module 1's serial
  std::string serial = "NEWPSU-0001";
  std::copy(serial.begin(), serial.end(), field.begin() + 6);
  ASSERT_EQ(send("tavin.sim0", field).status, 0);
  std::vector<u8> in = ask("tavin.sim1", rcvDiagCdb(0x04, 4096));
  EXPECT_EQ(std::string(in.begin() + 183, in.begin() + 203), serial + std::string(20 - serial.size(), ' '));
}

TEST_F(SesStatusTest, PhyPageHoldsCountersAndASpeedPerSlot) {
  struct Case {
    const char* model;
    u8 page, other, phys;
  } cases[] = {{"plv", 0x1D, 0x14, 108}, {"plv_isim", 0x1D, 0x14, 108}, {"marlo", 0x1D, 0x14, 36},
               {"tavin_1", 0x14, 0x1D, 24}};
  for (const auto& c : cases) {
    std::string sim = std::string(c.model) + ".sim0";
    std::vector<u8> p = ask(sim, rcvDiagCdb(c.page, 4096));
    size_t speeds = 8 + 4 * 4 * size_t(c.phys);
    ASSERT_EQ(p.size(), speeds + c.phys) << sim;
    EXPECT_EQ(p[0], c.page);
    EXPECT_EQ(getBe16(&p[2]) + 4u, p.size());
    EXPECT_EQ(p[4], c.phys);
    EXPECT_EQ(p[5], 4);
    // The rig's counters of PHYs 1 and 2; the others are zero.
    const auto& counters = emu_->findTarget(sim)->enclosure->initialState["simPhyCounters"][0];
    EXPECT_EQ(getBe32(&p[8 + 16]), counters[1][0].get<u32>()) << sim;
    EXPECT_EQ(getBe32(&p[8 + 16 + 4]), 3u);
    EXPECT_EQ(getBe32(&p[8 + 32 + 12]), 0xFFFFFFFFu);
    EXPECT_EQ(std::vector<u8>(p.begin() + 8 + 48, p.begin() + long(speeds)), std::vector<u8>(speeds - 56, 0));
    // Slots 0 to 4 hold disks (slot 3 at 1.5G); the others are empty.
    EXPECT_EQ(std::vector<u8>(p.begin() + long(speeds), p.begin() + long(speeds) + 6),
              (std::vector<u8>{3, 3, 3, 1, 3, 0}))
        << sim;
    EXPECT_EQ(read(sim, c.other).status, 0x02) << sim;
  }
}

// What a host reads of each SIM before its pages: the MIRQ mark with the
// platform revision in the standard INQUIRY data, and the SIM's SAS address
// as the target port designator of VPD page 0x83 (without PIV, as
// enclosure processors name it).
TEST_F(SesStatusTest, EverySimCarriesMirqAndItsPortAddress) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    std::vector<u8> inq = ask(t.id, inquiryCdb(-1, 96));
    ASSERT_GE(inq.size(), 44u);
    EXPECT_EQ(inq[0], 0x0D);
    EXPECT_EQ(std::string(inq.begin() + 36, inq.begin() + 40), "MIRQ") << t.id;
    EXPECT_EQ(getBe16(&inq[42]), t.sim->platformRevision) << t.id;
    std::vector<u8> vpd = ask(t.id, inquiryCdb(0x83, 255));
    bool found = false;
    for (size_t at = 4; at + 4 <= vpd.size(); at += 4 + size_t(vpd[at + 3])) {
      u8 assocType = vpd[at + 1] & 0x3F;
      if (assocType == 0x13 && vpd[at + 3] == 8) found = getBe64(&vpd[at + 4]) == t.sim->sasAddress;
    }
    EXPECT_TRUE(found) << t.id;
  }
}

}  // namespace
}  // namespace kiv::emu::test
