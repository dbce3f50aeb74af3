// FRU control through the real model drivers on a rig of every model, with
// every module registered on its own row (the unregistered wrn and glr
// modules included): the pages each request puts on the wire, what the
// emulated enclosure makes of them, and the identity writes.
#include <array>
#include <cstdlib>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "core/fru/defaults.h"
#include "emu/faults.h"
#include "models/rows.h"
#include "tests/discovery/rig_fixture.h"

namespace {

using namespace coretest;
using Bytes = std::vector<u8>;

// Two registration lists that between them put every module on a row of its
// own: the console program's, and one with the unregistered wrn and glr.
using RowSet = std::array<ProductInit, 5>;
const RowSet kProgramRows = {plv_init, plv_isim_init, zas_init, marlo_init, yol_init};
const RowSet kOtherRows = {osric_init, wrn_init, tavin_init, plv_init, marlo_init};

// Where each module's page-2 control elements sit, in 4-byte units.
struct ControlLayout {
  const char* enclosure;  // rig id
  int pageLength, disk0, ps0, sim0, encl;  // -1: none
};
const ControlLayout kLayouts[] = {
    {"plv", 696, 3, 64, 91, 94},  {"zas", 696, 3, 64, 91, 94},     {"plv_isim", 220, 3, -1, 28, -1},
    {"marlo", 376, 3, 28, 45, 48}, {"yol", 376, 3, 28, 45, 48},    {"osric", 376, 3, 28, 45, 48},
    {"brisa", 220, 3, 16, 36, 39}, {"tavin", 220, 3, 16, 36, 39},
};
const char* const kExtCtrlEnclosures[] = {"plv", "zas", "plv_isim", "marlo", "yol", "osric"};

Bytes fromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(u8(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

class FruControlRigTest : public RigTest, public testing::WithParamInterface<RowSet> {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    installRig("rigs/all-models.json");
    for (ProductInit& init : g_product_init) init = nullptr;
    std::copy(GetParam().begin(), GetParam().end(), g_product_init);
    g_product_init_count = int(GetParam().size());
    ASSERT_EQ(initSES(0), 0);
  }

  // The JBOD number of an enclosure, or -1: its midplane serial is the key,
  // SIM 0's serial for the integrated-SIM model.
  // A write of the midplane serial changes the key: the numbers are those of
  // the first discovery pass.
  int find(const std::string& id) {
    if (!jbods_.count(id)) {
      const auto& e = spec(id);
      std::string key = id == "plv_isim" ? e.sims.at(0).fruId.value("serial", "") : e.serial;
      jbods_[id] = -1;
      for (int i = 0; i < g_jbod_count; ++i)
        if (std::string(g_jbod[i]->serialNo) == key.substr(0, 20)) jbods_[id] = i;
    }
    return jbods_[id];
  }
  // Whether the enclosure is on a row of its own module in this registration.
  bool landed(const std::string& id) {
    static const std::map<std::string, std::string> kRowName = {
        {"plv", "PLV SIM"}, {"zas", "ZAS SIM"},         {"plv_isim", "PLV ISIM"}, {"marlo", "Storage Marlo"},
        {"yol", "Storage"}, {"osric", "Storage Osric"}, {"brisa", "Brisa"},       {"tavin", "Bravonetix Tavin"}};
    int j = find(id);
    return j >= 0 && kRowName.count(id) &&
           std::string(product[g_jbod[j]->productIndex].product_name) == kRowName.at(id);
  }
  int jbod(const std::string& id) {
    int j = find(id);
    if (j < 0) ADD_FAILURE() << "no JBOD for " << id;
    return j < 0 ? 0 : j;
  }
  const ProductDesc& row(const std::string& id) { return product[g_jbod[jbod(id)]->productIndex]; }
  JbodRecord* rec(const std::string& id) { return g_jbod[jbod(id)]; }
  // The last page a SIM of the enclosure received through SEND DIAGNOSTIC.
  Bytes lastSent(const std::string& id, int sim = 0) {
    return fromHex(emu_->targetState(spec(id).sims.at(size_t(sim)).id).value("lastSentBytes", ""));
  }
  nlohmann::json enclosureState(const std::string& id) {
    std::ifstream in(emu_->statePath());
    nlohmann::json j = nlohmann::json::parse(in);
    return (j.contains("state") ? j["state"] : j)["enclosures"][id];
  }

  std::map<std::string, int> jbods_;
};

// One selected element, as the enclosure received it: the page has the
// module's length, the header the control page's, every other byte is zero.
void expectOneElement(const Bytes& page, const ControlLayout& l, int position, Bytes element,
                      u8 headerByte1 = 0) {
  ASSERT_EQ(page.size(), size_t(l.pageLength)) << l.enclosure;
  Bytes expected(page.size(), 0);
  expected[0] = 0x02;
  expected[1] = headerByte1;
  expected[2] = u8((l.pageLength - 4) >> 8);
  expected[3] = u8(l.pageLength - 4);
  std::copy(element.begin(), element.end(), expected.begin() + 4 * position);
  auto at = [&](const Bytes& p) { return Bytes(p.begin() + 4 * position, p.begin() + 4 * position + 4); };
  EXPECT_EQ(at(page), element) << l.enclosure << " element " << position;
  EXPECT_EQ(page, expected) << l.enclosure << " element " << position;
}

TEST_P(FruControlRigTest, LocatorRequestsSelectTheFrusElementOnEveryModule) {
  for (const ControlLayout& l : kLayouts) {
    if (!landed(l.enclosure)) continue;
    SCOPED_TRACE(l.enclosure);
    JbodRecord* r = rec(l.enclosure);
    const ProductDesc& p = row(l.enclosure);
    ASSERT_EQ(p.toggleIndicator(r, 0, FRU_DISK, 5), TOGGLE_DONE);
    expectOneElement(lastSent(l.enclosure), l, l.disk0 + 5, {0x80, 0x00, 0x02, 0x00});
    // SIM 1's LED toggles to the other state: RQST IDENT follows the new one.
    int simLed = p.getIndicatorState(r, 0, FRU_SIM, 1), enclosureLed = p.getIndicatorState(r, 0, FRU_SES, 0);
    ASSERT_EQ(p.toggleIndicator(r, 0, FRU_SIM, 1), TOGGLE_DONE);
    expectOneElement(lastSent(l.enclosure), l, l.sim0 + 1, {0x80, u8(simLed ? 0x00 : 0x80), 0x00, 0x00});
    if (l.ps0 < 0) {
      Bytes before = lastSent(l.enclosure);
      EXPECT_EQ(p.toggleIndicator(r, 0, FRU_PS, 1), TOGGLE_NO_REQUEST);
      EXPECT_EQ(p.toggleIndicator(r, 0, FRU_SES, 0), TOGGLE_NO_REQUEST);
      EXPECT_EQ(lastSent(l.enclosure), before) << "nothing sent";
    } else {
      // The supply's RQST ON is carried over from its RQSTED ON.
      ASSERT_EQ(p.toggleIndicator(r, 0, FRU_PS, 1), TOGGLE_DONE);
      expectOneElement(lastSent(l.enclosure), l, l.ps0 + 1, {0x80, 0x80, 0x00, 0x20});
      ASSERT_EQ(p.toggleIndicator(r, 0, FRU_SES, 0), TOGGLE_DONE);
      expectOneElement(lastSent(l.enclosure), l, l.encl, {0x80, u8(enclosureLed ? 0x00 : 0x80), 0x00, 0x00});
    }
    EXPECT_EQ(p.toggleIndicator(r, 0, FRU_DISK, p.getFruCount(FRU_DISK)), TOGGLE_NO_REQUEST);
    EXPECT_EQ(p.toggleIndicator(r, 0, FRU_FAN, 0), TOGGLE_NO_REQUEST);
    // The enclosure took them: the next status read shows the new states.
    refreshJbod(r);
    EXPECT_EQ(p.getIndicatorState(r, 0, FRU_DISK, 5), 1);
    EXPECT_EQ(p.getIndicatorState(r, 1, FRU_SIM, 1), 1 - simLed);
    EXPECT_EQ(p.getIndicatorState(r, 0, FRU_PS, 1), l.ps0 < 0 ? 0 : 1);
    EXPECT_EQ(p.getIndicatorState(r, 0, FRU_SES, 0), l.encl < 0 ? 0 : 1 - enclosureLed);
  }
}

// A request carries the states the element reports as requested: slot 3
// has a remove request pending, slot 1 its LED on (rig).
TEST_P(FruControlRigTest, ARequestChangesOnlyWhatItAsksFor) {
  for (const ControlLayout& l : kLayouts) {
    if (!landed(l.enclosure)) continue;
    SCOPED_TRACE(l.enclosure);
    JbodRecord* r = rec(l.enclosure);
    const ProductDesc& p = row(l.enclosure);
    ASSERT_EQ(p.getRemoveState(r, 0, FRU_DISK, 3), 1);
    ASSERT_EQ(p.toggleIndicator(r, 0, FRU_DISK, 3), TOGGLE_DONE);
    expectOneElement(lastSent(l.enclosure), l, l.disk0 + 3, {0x80, 0x00, 0x06, 0x00});
    ASSERT_EQ(p.getIndicatorState(r, 0, FRU_DISK, 1), 1);
    ASSERT_EQ(p.toggleRemove(r, 0, FRU_DISK, 1), TOGGLE_DONE);
    expectOneElement(lastSent(l.enclosure), l, l.disk0 + 1, {0x80, 0x00, 0x06, 0x00});
    refreshJbod(r);
    EXPECT_EQ(p.getRemoveState(r, 0, FRU_DISK, 3), 1) << "the remove request stays";
    EXPECT_EQ(p.getIndicatorState(r, 0, FRU_DISK, 1), 1) << "the LED stays on";
    EXPECT_EQ(p.getRemoveState(r, 0, FRU_DISK, 1), 1);
    EXPECT_EQ(p.toggleRemove(r, 0, FRU_SIM, 0), TOGGLE_NO_REQUEST) << "disks only";
  }
}

// Extended control 0x8003 on every module but wrn, in the header its SIM's
// revision asks for (marlo's SIM 1 reads the short one); wrn and the slots
// whose numbers are the SIMs' take the page-2 DISABLE.
TEST_P(FruControlRigTest, EnableRequests) {
  for (const char* id : kExtCtrlEnclosures) {
    if (!landed(id)) continue;
    SCOPED_TRACE(id);
    JbodRecord* r = rec(id);
    const ProductDesc& p = row(id);
    int sim = std::string(id) == "marlo" ? 1 : 0;  // through the SIM of the short header
    bool shortHeader = spec(id).sims.at(size_t(sim)).platformRevision < 110;
    ASSERT_EQ(p.toggleEnable(r, sim, FRU_DISK, 7), TOGGLE_DONE) << "an empty slot reads disabled";
    Bytes expected = shortHeader ? Bytes{0x1B, 0, 0, 7, 0, 1, 7, 0x80, 0x03, 1, 1}
                                 : Bytes{0x1B, 0, 0, 9, 0, 1, 0, 7, 0x80, 0x03, 0, 1, 1};
    EXPECT_EQ(lastSent(id, sim), expected);
    ASSERT_EQ(p.toggleEnable(r, sim, FRU_SIM, 1 - sim), TOGGLE_DONE);
    Bytes shutdown = shortHeader ? Bytes{0x1B, 0, 0, 7, 0, 1, u8(39 - sim), 0x80, 0x03, 1, 0}
                                 : Bytes{0x1B, 0, 0, 9, 0, 1, 0, u8(39 - sim), 0x80, 0x03, 0, 1, 0};
    EXPECT_EQ(lastSent(id, sim), shutdown);
    EXPECT_EQ(enclosureState(id)["elements"]["controllers"][1 - sim]["disabled"], true);
    // The shut-down SIM reads failed through its peer, which can enable it again.
    refreshFru(r, sim, FRU_SIM, sim);
    EXPECT_EQ(p.getEnableState(r, sim, FRU_SIM, 1 - sim), 0);
    ASSERT_EQ(p.toggleEnable(r, sim, FRU_SIM, 1 - sim), TOGGLE_DONE);
    EXPECT_EQ(lastSent(id, sim).back(), 1);
    EXPECT_EQ(enclosureState(id)["elements"]["controllers"][1 - sim]["disabled"], false);
  }
  // Slot 38 of a 60-slot model: element 38 of the request would be SIM 0.
  ASSERT_TRUE(landed("plv"));
  JbodRecord* plv = rec("plv");
  ASSERT_EQ(row("plv").toggleEnable(plv, 0, FRU_DISK, 38), TOGGLE_DONE);
  expectOneElement(lastSent("plv"), kLayouts[0], 3 + 38, {0x80, 0, 0, 0}, 0x08);
  EXPECT_EQ(enclosureState("plv")["elements"]["controllers"][0].value("disabled", false), false);
  if (!landed("brisa")) return;
  // wrn: the page-2 DISABLE, header byte 1 0x08 whether it disables or enables.
  JbodRecord* brisa = rec("brisa");
  ASSERT_EQ(row("brisa").getEnableState(brisa, 0, FRU_DISK, 0), 1);
  ASSERT_EQ(row("brisa").toggleEnable(brisa, 0, FRU_DISK, 0), TOGGLE_DONE);
  expectOneElement(lastSent("brisa"), kLayouts[6], 3, {0xA0, 0, 0, 0}, 0x08);
  refreshJbod(brisa);
  EXPECT_EQ(row("brisa").getFruStatus(brisa, 0, FRU_DISK, 0), STATUS_FAILED) << "disabled reads failed";
  ASSERT_EQ(row("brisa").toggleEnable(brisa, 0, FRU_DISK, 0), TOGGLE_DONE);
  // The status reads DEVICE OFF, which the enable request clears.
  expectOneElement(lastSent("brisa"), kLayouts[6], 3, {0x80, 0, 0, 0}, 0x08);
  refreshJbod(brisa);
  EXPECT_EQ(row("brisa").getFruStatus(brisa, 0, FRU_DISK, 0), STATUS_NORMAL);
  // Its SIM shutdown and restart are the same request to the SIM's element
  // (which carries the SIM's locator over).
  u8 ident = row("brisa").getIndicatorState(brisa, 0, FRU_SIM, 1) ? 0x80 : 0x00;
  ASSERT_EQ(row("brisa").toggleEnable(brisa, 0, FRU_SIM, 1), TOGGLE_DONE);
  expectOneElement(lastSent("brisa"), kLayouts[6], 37, {0xA0, ident, 0, 0}, 0x08);
  refreshFru(brisa, 0, FRU_SIM, 0);
  ASSERT_EQ(row("brisa").getEnableState(brisa, 0, FRU_SIM, 1), 0);
  ASSERT_EQ(row("brisa").toggleEnable(brisa, 0, FRU_SIM, 1), TOGGLE_DONE);
  expectOneElement(lastSent("brisa"), kLayouts[6], 37, {0x80, ident, 0, 0}, 0x08);
  EXPECT_EQ(enclosureState("brisa")["elements"]["controllers"][1]["disabled"], false);
}

TEST_P(FruControlRigTest, TheOnlySimPresentIsNotShutDown) {
  JbodRecord* r = rec("plv");
  const ProductDesc& p = row("plv");
  ASSERT_EQ(p.toggleEnable(r, 0, FRU_SIM, 1), TOGGLE_DONE);
  ASSERT_EQ(rescanSES(), 0);
  ASSERT_NE(r->sim[1].state, SIM_PRESENT) << "a shut-down SIM answers nothing";
  Bytes before = lastSent("plv");
  EXPECT_EQ(p.toggleEnable(r, 0, FRU_SIM, 0), TOGGLE_LAST_SIM);
  EXPECT_EQ(lastSent("plv"), before) << "nothing sent";
}

TEST_P(FruControlRigTest, ClockIsSetAndReadInEachModulesForm) {
  for (const char* id : {"plv", "plv_isim", "zas", "marlo", "yol", "osric", "brisa"}) {
    if (!landed(id)) continue;
    SCOPED_TRACE(id);
    JbodRecord* r = rec(id);
    const ProductDesc& p = row(id);
    int sim = std::string(id) == "marlo" ? 1 : 0;
    ASSERT_EQ(p.setTime(r, sim, 2013, 10, 15, 3, 36, 0), 1);
    // wrn sends String Out (data from byte 5), the others extended control.
    bool stringOut = std::string(id) == "brisa";
    Bytes sent = lastSent(id, sim);
    ASSERT_GE(sent.size(), 11u);
    EXPECT_EQ(sent[0], stringOut ? 0x04 : 0x1B);
    auto data = stringOut ? sent.begin() + 5 : sent.end() - 6;
    EXPECT_EQ(Bytes(data, data + 6), (Bytes{0x13, 0x10, 0x15, 0x03, 0x36, 0x00}));
    u8 t[6] = {};
    ASSERT_EQ(p.getTime(r, sim, t), 0);
    EXPECT_EQ(Bytes(t, t + 5), (Bytes{0x13, 0x10, 0x15, 0x03, 0x36}));
    // Fields out of range are refused before anything is sent.
    for (auto bad : {std::array<int, 6>{2100, 1, 1, 0, 0, 0}, {2013, 13, 1, 0, 0, 0}, {2013, 1, 0, 0, 0, 0},
                     {2013, 1, 1, 24, 0, 0}, {2013, 1, 1, 0, 60, 0}, {2013, 1, 1, 0, 0, 60}})
      EXPECT_EQ(p.setTime(r, sim, bad[0], bad[1], bad[2], bad[3], bad[4], bad[5]), 0);
    EXPECT_EQ(lastSent(id, sim), sent);
  }
}

TEST_P(FruControlRigTest, AShortConfigurationPageGivesNoTime) {
  for (const char* id : {"plv", "marlo"}) {
    JbodRecord* r = rec(id);
    auto f = kiv::emu::makeFault(spec(id).sims[0].id, kiv::emu::FaultKind::ShortTransfer);
    f.page = 0x01;
    f.bytes = 50;  // the clock of either offset is cut off
    emu_->addFault(f);
    u8 t[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(row(id).getTime(r, 0, t), SEND_FAILED) << id;
    EXPECT_EQ(Bytes(t, t + 6), (Bytes{1, 2, 3, 4, 5, 6})) << id;
  }
}

TEST_P(FruControlRigTest, IdentityWriters) {
  struct Case {
    const char* enclosure;
    int type, index;
    std::string text;
    int result;
  };
  const Case serials[] = {
      {"plv", FRU_SES, 0, "ABCDE12345", 0},          {"plv", FRU_SES, 0, "ABCDE1234", 10},
      {"plv", FRU_PS, 1, "PSU1SERIAL1234567", 0},    {"plv", FRU_PS, 1, "PSU1SERIAL123456", 17},
      {"plv", FRU_PS, 2, "PSU1SERIAL1234567", -1},   {"plv_isim", FRU_PS, 0, "PSU1SERIAL1234567", -1},
      {"plv", FRU_SIM, 0, "ABCDE12345", -1},         {"marlo", FRU_PS, 0, "PSU0SERIAL1234567", 0},
      {"brisa", FRU_SES, 0, "BRSNEW0001", 0},        {"brisa", FRU_FAN, 2, "FANMODULE00000002", 0},
      {"brisa", FRU_PS, 0, "PSU1SERIAL1234567", -1},
  };
  for (const Case& c : serials) {
    if (!landed(c.enclosure)) continue;
    SCOPED_TRACE(std::string(c.enclosure) + " " + c.text);
    EXPECT_EQ(row(c.enclosure).setFruSerialNo(rec(c.enclosure), 0, c.type, c.index, c.text.data(),
                                              int(c.text.size())),
              c.result);
  }
  EXPECT_EQ(enclosureState("plv")["fruIds"][2]["serial"], "ABCDE12345");
  EXPECT_EQ(enclosureState("plv")["fruIds"][4]["serial"], "PSU1SERIAL1234567");
  if (landed("brisa")) {
    EXPECT_EQ(enclosureState("brisa")["fruIds"][3]["serial"], "FANMODULE00000002");
    EXPECT_EQ(row("brisa").setFruPartNo, nullptr);
    EXPECT_EQ(row("brisa").setFruRevision, nullptr);
  }
  if (!landed("zas")) return;
  char out[20];
  ASSERT_EQ(row("marlo").getFruSerialNo(rec("marlo"), 1, FRU_PS, 0, out), 0);
  EXPECT_EQ(std::string(out, 17), "PSU0SERIAL1234567") << "both SIMs read the one record";

  const ProductDesc& zas = row("zas");
  std::string part19(19, 'P'), part20(20, 'P');
  EXPECT_EQ(zas.setFruPartNo(rec("zas"), 0, FRU_SES, 0, part19.data(), 19), 0);
  EXPECT_EQ(zas.setFruPartNo(rec("zas"), 0, FRU_SES, 0, part20.data(), 20), 20);
  EXPECT_EQ(zas.setFruPartNo(rec("zas"), 0, FRU_PS, 0, part19.data(), 19), -1);
  EXPECT_EQ(zas.setFruRevision(rec("zas"), 1, FRU_SES, 0, 0x4A), 0);
  EXPECT_EQ(zas.setFruRevision(rec("zas"), 1, FRU_DISK, 0, 0x4A), -1);
  EXPECT_EQ(enclosureState("zas")["fruIds"][2]["revision"], 0x4A);
  // A write the enclosure refuses.
  auto f = kiv::emu::makeFault(spec("yol").sims[0].id, kiv::emu::FaultKind::CheckCondition);
  f.opcode = 0x1D;
  f.key = 5;
  f.asc = 0x26;
  emu_->addFault(f);
  EXPECT_EQ(row("yol").setFruRevision(rec("yol"), 0, FRU_SES, 0, 1), -2);
}

// The midplane serial is the enclosure's key: after a write, a rescan in
// the same process finds the enclosure under its number.
TEST_P(FruControlRigTest, ANewMidplaneSerialKeepsTheEnclosuresNumber) {
  int count = g_jbod_count, plv = jbod("plv");
  JbodRecord* r = g_jbod[plv];
  ASSERT_EQ(row("plv").setFruSerialNo(r, 0, FRU_SES, 0, "NEWPLV0001", 10), 0);
  ASSERT_EQ(rescanSES(), 0);
  EXPECT_EQ(g_jbod_count, count);
  EXPECT_STREQ(g_jbod[plv]->serialNo, "NEWPLV0001");
  EXPECT_EQ(g_jbod[plv]->scanMark, SCAN_SEEN);
  for (int s = 0; s < 2; ++s) EXPECT_EQ(g_jbod[plv]->sim[s].state, SIM_PRESENT);
}

INSTANTIATE_TEST_SUITE_P(Registrations, FruControlRigTest, testing::Values(kProgramRows, kOtherRows));

}  // namespace
