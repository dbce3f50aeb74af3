// SES pages of the emulated SIMs: the configuration page laid out as the
// standard defines it, and the registry that later models extend.
#include "emu_fixture.h"
#include "platform/bytes.h"

namespace kiv::emu::test {
namespace {

using SesTest = EmuTest;

std::string text(const std::vector<u8>& p, size_t at, size_t n) {
  return std::string(p.begin() + long(at), p.begin() + long(at + n));
}

TEST_F(SesTest, ConfigurationPageCarriesIdentityWhereTheCoreReadsIt) {
  install();
  std::vector<u8> p = ask("e.sim1", rcvDiagCdb(0x01, 4096));
  ASSERT_GE(p.size(), 100u);
  EXPECT_EQ(p[0], 0x01);
  EXPECT_EQ(getBe16(&p[2]) + 4u, p.size());
  EXPECT_EQ(p[8], 0x22);  // relative process 2 of 2
  EXPECT_EQ(p[9], 0);     // primary subenclosure
  EXPECT_EQ(getBe64(&p[12]), 0x5001e67700aa2000ull);
  EXPECT_EQ(text(p, 20, 8), "ZOL     ");
  EXPECT_EQ(text(p, 28, 16), "Storage Yol     ");
  EXPECT_EQ(text(p, 44, 4), "0206");  // its own revision
  EXPECT_EQ(text(p, 54, 4), "    ");  // no model code: matched by product name
  EXPECT_EQ(text(p, 64, 4), "0205");  // the peer's

  // Type descriptor headers follow the enclosure descriptor; texts follow them.
  size_t headers = 12 + p[11];
  const ModelInfo& m = *findModel("yol");
  ASSERT_EQ(p[10], m.elements.size());
  size_t textAt = headers + 4 * m.elements.size();
  for (size_t i = 0; i < m.elements.size(); ++i) {
    const u8* h = &p[headers + 4 * i];
    EXPECT_EQ(h[0], m.elements[i].type);
    EXPECT_EQ(h[1], m.elements[i].count);
    EXPECT_EQ(text(p, textAt, h[3]), m.elements[i].text);
    textAt += h[3];
  }
  EXPECT_EQ(textAt, p.size());
}

// The vendor-specific bytes each model keeps in its own place.
TEST_F(SesTest, ModelsPlaceCodeClockAndPeerRevisionWhereTheirDriversRead) {
  struct Case {
    const char* model;
    const char* code;
    size_t timeAt, peerAt;
  } cases[] = {
      {"plv_isim", "PLVI", 48, 64}, {"plv", "PLV ", 48, 64},  {"marlo", "    ", 128, 64},
      {"yol", "    ", 48, 64},      {"brisa", "    ", 48, 95},
  };
  for (const auto& c : cases) {
    std::string rig = kSmallRig;
    rig.replace(rig.find("\"yol\""), 5, std::string("\"") + c.model + "\"");
    rig.replace(rig.find("\"slot\": 0"), 9, "\"slot\": 1");  // every model has a slot 1
    rig.insert(rig.find("\"sims\""), "\"time\": \"2026-02-28 23:59:30\", ");
    install(rig);
    Sleep(45000);
    std::vector<u8> p = ask("e.sim0", rcvDiagCdb(0x01, 4096));
    ASSERT_GE(p.size(), c.timeAt + 6) << c.model;
    EXPECT_EQ(text(p, 54, 4), c.code) << c.model;
    EXPECT_EQ(std::vector<u8>(p.begin() + long(c.timeAt), p.begin() + long(c.timeAt) + 6),
              (std::vector<u8>{0x26, 0x03, 0x01, 0x00, 0x00, 0x15}))
        << c.model;
    EXPECT_EQ(text(p, c.peerAt, 4), "0206") << c.model;
  }
}

TEST_F(SesTest, AbsentPeerLeavesItsRevisionBlank) {
  install();
  emu_->addFault(makeFault("e.sim1", FaultKind::Vanish));
  DWORD error = 0;
  emu_->reenumerate(error);
  std::vector<u8> p = ask("e.sim0", rcvDiagCdb(0x01, 4096));
  EXPECT_EQ(std::vector<u8>(p.begin() + 64, p.begin() + 68), std::vector<u8>(4, 0));
}

// A vendor page as a model registers it: it reads the enclosure state and
// its control counterpart changes it.
void registerFanPage() {
  registerSesPage(
      "yol", 0x80,
      [](SesPageContext& s) {
        std::vector<u8> p(8);
        p[0] = 0x80;
        putBe16(&p[2], 4);
        putBe16(&p[4], s.state["elements"]["fans"][0]["rpm"].get<u32>());
        return p;
      },
      [](SesPageContext& s, const u8* page, u32 len) {
        if (len < 6) throw invalidFieldInParameters();
        s.state["elements"]["fans"][0]["rpm"] = getBe16(&page[4]);
      });
}

TEST_F(SesTest, ControlPageChangesWhatTheNextStatusReadShows) {
  registerFanPage();
  install();
  HANDLE port = openDevice("\\\\.\\scsi0:");
  std::vector<u8> status;
  ASSERT_EQ(in(port, 4, rcvDiagCdb(0x80, 64), status), SEND_OK);
  EXPECT_EQ(getBe16(&status[4]), 5000);  // the rig's default
  ASSERT_EQ(out(port, 4, sendDiagCdb(8), {0x80, 0, 0, 4, 0x0B, 0xB8, 0, 0}), SEND_OK);
  ASSERT_EQ(in(port, 4, rcvDiagCdb(0x80, 64), status), SEND_OK);
  EXPECT_EQ(getBe16(&status[4]), 3000);
  // The other SIM of the enclosure sees the same state.
  EXPECT_EQ(getBe16(&ask("e.sim1", rcvDiagCdb(0x80, 64))[4]), 3000);
  // Page 0x00 lists the model's pages, with the maintenance and system-log pages of every SIM.
  std::vector<u8> supported = ask("e.sim0", rcvDiagCdb(0x00, 64));
  EXPECT_EQ(std::vector<u8>(supported.begin() + 4, supported.end()),
            (std::vector<u8>{0x00, 0x01, 0x02, 0x04, 0x0A, 0x0E, 0x0F, 0x13, 0x1B, 0x1C, 0x1D, 0x80}));
}

TEST_F(SesTest, SendDiagnosticRefusesWhatItCannotApply) {
  registerFanPage();
  Emulator& emu = install();
  struct Case {
    std::vector<u8> page;
    u16 paramLen;
    u8 asc;
  } cases[] = {
      {{0x01, 0, 0, 0}, 4, 0x26},                   // configuration page has no writer
      {{0x55, 0, 0, 0}, 4, 0x26},                   // no such page
      {{0x80, 0, 0, 8, 0, 0, 0, 0}, 8, 0x1A},       // page longer than the list
      {{0x80, 0}, 2, 0x1A},                         // no room for a header
      {{0x80, 0, 0, 4, 0x0B, 0xB8, 0, 0}, 4, 0x1A}, // list cut shorter than the page
  };
  for (const auto& c : cases) {
    std::vector<u8> cdb = sendDiagCdb(c.paramLen);
    std::vector<u8> data = c.page;
    Outcome o = emu.execute(*emu.findTarget("e.sim0"), 0, cdb.data(), 6, SCSI_IOCTL_DATA_OUT, data.data(),
                            u32(data.size()));
    ASSERT_EQ(o.status, 0x02);
    EXPECT_EQ(o.sense[2], 0x05);
    EXPECT_EQ(o.sense[12], c.asc) << int(c.page[0]);
  }
}

}  // namespace
}  // namespace kiv::emu::test
