// Injected faults as the core's send path sees them, and the command log.
#include <optional>

#include "emu_fixture.h"

namespace kiv::emu::test {
namespace {

// Each case runs on the small rig, whose disk "a" is target 10 on port 0 (and also on port 1),
// "big" is target 11 on port 0, and the enclosure's SIMs are target 4 on both ports.
class FaultTest : public EmuTest {
 protected:
  void SetUp() override {
    install();
    port_ = openDevice("\\\\.\\scsi0:");
  }
  // A standard INQUIRY when `page` is -1 (EVPD bit clear), otherwise the given VPD page, always to
  // target 10 on scsi0 with a 36-byte allocation.
  int inquiry(std::vector<u8>& data, int page = -1) { return in(port_, 10, inquiryCdb(page, 36), data); }
  // Every command the emulator executed, repeats by the send path included, so it counts retries
  // too.
  size_t sends() const { return emu_->commandLog().size(); }
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(FaultTest, EachKindReachesTheHostAsItsTransportResult) {
  struct Case {
    const char* name;
    Fault fault;
    int result;
    size_t sends;  // the send path repeats BUSY and fixed unit attentions up to 3 times
  };
  // Every fault here targets disk "a"; a count of -1 keeps it firing, as the "busy always" case
  // shows.
  auto with = [](FaultKind k, int count, SenseForm form = SenseForm::Fixed) {
    Fault f = makeFault("a", k);
    f.count = count;
    f.form = form;
    return f;
  };
  // Traced: BUSY twice gives two BUSY answers and a good third try, so 3 sends and SEND_OK; BUSY
  // always stops after 3 sends with SEND_BUSY; a fixed unit attention is tried once more (2
  // sends); deferred and descriptor unit attentions are not repeated (1 send).
  Case cases[] = {
      {"busy twice", with(FaultKind::Busy, 2), SEND_OK, 3},
      {"busy always", with(FaultKind::Busy, -1), SEND_BUSY, 3},
      {"unit attention", with(FaultKind::UnitAttention, 1), SEND_OK, 2},
      {"deferred UA", with(FaultKind::UnitAttention, 1, SenseForm::Deferred), SEND_CHECK_CONDITION, 1},
      {"descriptor UA", with(FaultKind::UnitAttention, 1, SenseForm::Descriptor), SEND_CHECK_CONDITION, 1},
      {"check condition", with(FaultKind::CheckCondition, 1), SEND_CHECK_CONDITION, 1},
      {"transport", with(FaultKind::TransportFailure, 1), SEND_FAILED, 1},
  };
  for (const auto& c : cases) {
    // Faults and log are cleared per case so the send count belongs to that case alone.
    emu_->clearFaults();
    emu_->clearLog();
    emu_->addFault(c.fault);
    std::vector<u8> data;
    EXPECT_EQ(inquiry(data), c.result) << c.name;
    EXPECT_EQ(sends(), c.sends) << c.name;
  }
}

TEST_F(FaultTest, SenseFormsAreThoseAsked) {
  struct Case {
    SenseForm form;
    u8 responseCode;
    size_t keyAt;
  } cases[] = {{SenseForm::Fixed, 0x70, 2}, {SenseForm::Deferred, 0x71, 2}, {SenseForm::Descriptor, 0x72, 1}};
  for (const auto& c : cases) {
    Fault f = makeFault("a", FaultKind::UnitAttention);
    f.form = c.form;
    emu_->addFault(f);
    std::vector<u8> buf(36);
    std::vector<u8> cdb = inquiryCdb(-1, 36);
    // Executing on the emulator directly skips the send path, so the unit attention is not
    // repeated and CHECK CONDITION (0x02) comes back as is.
    Outcome o = emu_->execute(*emu_->findTarget("a"), 0, cdb.data(), 6, SCSI_IOCTL_DATA_IN, buf.data(), 36);
    ASSERT_EQ(o.status, 0x02);
    EXPECT_EQ(o.sense[0], c.responseCode);
    EXPECT_EQ(o.sense[c.keyAt] & 0x0F, 0x06);
  }
  // Explicit sense bytes replace the generated ones; byte 12 of fixed sense is the ASC, read back
  // from what the core kept.
  Fault raw = makeFault("a", FaultKind::CheckCondition);
  raw.sense = {0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11, 0x00};
  emu_->addFault(raw);
  std::vector<u8> data;
  EXPECT_EQ(inquiry(data), SEND_CHECK_CONDITION);
  EXPECT_EQ(lastCommandSense().data[12], 0x11);
}

TEST_F(FaultTest, OpcodeAndPageNarrowAFault) {
  // Only INQUIRY of VPD page 0x83 on "a" matches, and with count -1 the fault stays for later
  // commands.
  Fault f = makeFault("a", FaultKind::CheckCondition);
  f.opcode = 0x12;
  f.page = 0x83;
  f.count = -1;
  emu_->addFault(f);
  std::vector<u8> data;
  EXPECT_EQ(inquiry(data), SEND_OK);
  EXPECT_EQ(inquiry(data, 0x80), SEND_OK);
  EXPECT_EQ(inquiry(data, 0x83), SEND_CHECK_CONDITION);
  // Target 11 is "big", so the same page there passes.
  EXPECT_EQ(in(port_, 11, inquiryCdb(0x83, 64), data), SEND_OK);  // another device
}

TEST_F(FaultTest, ShortTransferReportsTheBytesThatMoved) {
  Fault f = makeFault("a", FaultKind::ShortTransfer);
  // Only 7 of the 36 bytes arrive, and `in` shrinks `data` to that.
  f.bytes = 7;
  emu_->addFault(f);
  std::vector<u8> data;
  ASSERT_EQ(inquiry(data), SEND_OK);
  EXPECT_EQ(data.size(), 7u);
  ASSERT_EQ(inquiry(data), SEND_OK);
  EXPECT_EQ(data.size(), 36u);  // once only
}

// A data-out list cut short: GOOD, only the bytes that moved are counted,
// and the device takes none of it (its nickname stays as it was). A cut at
// or past the list's end cuts nothing: the device takes the whole list, and
// the log says so.
TEST_F(FaultTest, ShortDataOutIsCountedAndNotTaken) {
  struct Case {
    const char* name;
    u32 bytes;
    u32 transferred;
    bool taken;
  };
  // The list is 40 bytes: a cut at 10 moves 10 and nothing is taken; a cut at 40 moves all 40; a
  // cut at 100 is capped at 40.
  const Case cases[] = {
      {"cut", 10, 10, false},
      {"at the end", 40, 40, true},
      {"past the end", 100, 40, true},
  };
  // The nickname is read back with RECEIVE DIAGNOSTIC page 0x0F straight from the emulator.
  auto nickname = [&] { return ask("e.sim0", rcvDiagCdb(0x0F, 64)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> page(40);
    page[0] = 0x0F;
    // The page length counts the bytes after the 4-byte header, 4 + 36 = 40; the case name from
    // byte 8 makes each case set a different nickname.
    page[3] = 36;
    const std::string name = c.name;
    std::copy(name.begin(), name.end(), page.begin() + 8);
    auto send = [&] {
      std::vector<u8> cdb = sendDiagCdb(u16(page.size()));
      return emu_->execute(*emu_->findTarget("e.sim0"), 0, cdb.data(), u8(cdb.size()), SCSI_IOCTL_DATA_OUT,
                           page.data(), u32(page.size()));
    };
    std::vector<u8> before = nickname();
    Fault f = makeFault("e.sim0", FaultKind::ShortTransfer);
    f.opcode = 0x1D;
    f.bytes = c.bytes;
    emu_->addFault(f);
    // Cleared after the nickname read so the log holds just the cut send.
    emu_->clearLog();
    Outcome first = send();
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.transferred, c.transferred);
    ASSERT_EQ(emu_->commandLog().size(), 1u);
    EXPECT_EQ(emu_->commandLog().back().transferred, c.transferred);
    EXPECT_EQ(nickname() != before, c.taken);
    Outcome whole = send();  // the fault was used up
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.transferred, 40u);
    EXPECT_NE(nickname(), before);
  }
}

TEST_F(FaultTest, LatencyCostsVirtualTimePerCommand) {
  Fault f = makeFault("a", FaultKind::Latency);
  f.ms = 250;
  emu_->addFault(f);
  // Time is virtual: 250 ms per delayed command, and with no count set both inquiries are delayed,
  // 2 × 250 = 500.
  u64 t0 = emu_->nowMs();
  std::vector<u8> data;
  inquiry(data);
  inquiry(data);
  EXPECT_EQ(emu_->nowMs(), t0 + 500);
  EXPECT_EQ(emu_->commandLog().back().atMs, t0 + 500);
}

// A latency fault with a count delays that many commands, then is gone.
TEST_F(FaultTest, LatencyHonoursItsCount) {
  Fault f = makeFault("a", FaultKind::Latency);
  f.ms = 250;
  f.count = 2;
  emu_->addFault(f);
  u64 t0 = emu_->nowMs();
  std::vector<u8> data;
  // Three inquiries but only two delays, 2 × 250 = 500, and the spent fault leaves the list.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(inquiry(data), SEND_OK);
  EXPECT_EQ(emu_->nowMs(), t0 + 500);
  EXPECT_TRUE(emu_->faults().empty());
}

TEST_F(FaultTest, DevicesVanishAndAppearAtTheNextReenumeration) {
  emu_->addFault(makeFault("a", FaultKind::Vanish));
  emu_->addFault(makeFault("b", FaultKind::Vanish));
  std::vector<u8> data;
  // A vanish takes effect only when the device tree is re-enumerated.
  EXPECT_EQ(inquiry(data), SEND_OK);  // not yet
  DEVINST root = 0;
  ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, 0), CR_SUCCESS);
  ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
  EXPECT_EQ(inquiry(data), SEND_FAILED);
  // PhysicalDrive0 is disk "b" in the small rig, vanished with it.
  EXPECT_EQ(open("\\\\.\\PhysicalDrive0"), INVALID_HANDLE_VALUE);

  emu_->addFault(makeFault("a", FaultKind::Appear));
  ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
  EXPECT_EQ(inquiry(data), SEND_OK);
}

// A pulled device is gone at once, from every listing, whatever is sent to
// it and whatever re-enumerates, until its fault is removed.
TEST_F(FaultTest, APulledDeviceIsGoneAtOnceUntilItsFaultIsRemoved) {
  using Units = std::vector<std::pair<int, int>>;
  HANDLE port1 = openDevice("\\\\.\\scsi1:");
  for (const char* id : {"a", "b", "e.sim1"}) emu_->addFault(makeFault(id, FaultKind::Pull));
  std::vector<u8> data;
  EXPECT_EQ(inquiry(data), SEND_FAILED);
  // Port 0 loses "a" at target 10; port 1 keeps only "c" (target 13, claimed) after "a", "b" and
  // the SIM at target 4 are pulled.
  EXPECT_EQ(portUnits(port_), (Units{{4, 0}, {11, 0}}));
  EXPECT_EQ(portUnits(port1), (Units{{13, 1}}));
  EXPECT_EQ(open("\\\\.\\PhysicalDrive0"), INVALID_HANDLE_VALUE);
  // PhysicalDrive5 is "c", which was not pulled.
  EXPECT_NE(open("\\\\.\\PhysicalDrive5"), INVALID_HANDLE_VALUE);
  DWORD error = 0;
  // Re-enumeration does not bring a pulled device back.
  emu_->reenumerate(error);
  EXPECT_EQ(inquiry(data), SEND_FAILED);
  ASSERT_EQ(emu_->faults().size(), 3u);  // nothing used up
  EXPECT_EQ(describe(emu_->faults()[0]), "a pull, until cleared");

  emu_->clearFaults("a");
  EXPECT_EQ(inquiry(data), SEND_OK);
  // Clearing "a" alone returns it at once on port 1 as well.
  EXPECT_EQ(portUnits(port1), (Units{{10, 0}, {13, 1}}));
  emu_->clearFaults();
  EXPECT_EQ(portUnits(port1), (Units{{4, 0}, {10, 0}, {12, 1}, {13, 1}}));
  EXPECT_NE(open("\\\\.\\PhysicalDrive0"), INVALID_HANDLE_VALUE);
}

TEST_F(FaultTest, LogRecordsEveryCommandWithItsResult) {
  std::vector<u8> data;
  inquiry(data);
  emu_->addFault(makeFault("a", FaultKind::CheckCondition));
  inquiry(data);
  auto log = emu_->commandLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].device, "a");
  // The path reads port:path:target:lun.
  EXPECT_EQ(log[0].via, "scsi0:0:10:0");
  EXPECT_EQ(log[0].cdb, inquiryCdb(-1, 36));
  EXPECT_EQ(log[0].direction, SCSI_IOCTL_DATA_IN);
  EXPECT_EQ(log[0].transferred, 36u);
  EXPECT_EQ(log[1].status, 0x02);
  // These are the sense values a CheckCondition fault with no sense of its own produces.
  EXPECT_EQ(log[1].senseKey, 0x04);
  EXPECT_EQ(log[1].asc, 0x44);
  EXPECT_NE(formatLogEntry(log[1]).find("sense 4/44/00"), std::string::npos);
}

// The in-memory log keeps the last commands only; each command here asks
// for one byte more than the one before, so the entries show which remain.
TEST_F(FaultTest, LogKeepsTheLastCommandsUpToItsCapacity) {
  const size_t def = Emulator::kDefaultLogCapacity;
  struct Case {
    std::optional<size_t> capacity;  // none: as the emulator starts
    size_t sent, kept;
  } cases[] = {{std::nullopt, def + 5, def}, {4, 10, 4}, {4, 3, 3}, {0, 5, 0}, {def, 7, 7}};
  // Command i asks for i bytes, so `requested` numbers the commands; with capacity 4 and 10 sent,
  // entries 7 to 10 remain, and capacity 0 keeps none.
  std::vector<u8> buffer(def + 16);
  const Target& a = *emu_->findTarget("a");
  for (const auto& c : cases) {
    // The capacity carries over between cases; the last one leaves it at the default with 7
    // entries logged.
    if (c.capacity) emu_->setLogCapacity(*c.capacity);
    emu_->clearLog();
    for (size_t i = 1; i <= c.sent; ++i) {
      u8 cdb[6] = {0x12, 0, 0, u8(i >> 8), u8(i), 0};
      emu_->execute(a, 0, cdb, 6, SCSI_IOCTL_DATA_IN, buffer.data(), u32(i));
    }
    auto log = emu_->commandLog();
    ASSERT_EQ(log.size(), c.kept) << c.sent;
    for (size_t k = 0; k < log.size(); ++k) EXPECT_EQ(log[k].requested, c.sent - c.kept + 1 + k) << c.sent;
  }
  // From those 7 entries, shrinking to 3 keeps requests 5, 6 and 7.
  emu_->setLogCapacity(3);  // shrinking keeps the newest
  auto log = emu_->commandLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.back().requested, 7u);
  EXPECT_EQ(log.front().requested, 5u);
}

TEST_F(FaultTest, LogFileCollectsCommandsAcrossPrograms) {
  std::string file = dir_.file("commands.log");
  setenv("KIV_EMU_LOG", file.c_str(), 1);
  // The variable is read when the emulator is built, so unsetting it afterwards still leaves the
  // file in use.
  install();  // the log file is taken at start
  unsetenv("KIV_EMU_LOG");
  std::vector<u8> data;
  in(openDevice("\\\\.\\scsi0:"), 10, inquiryCdb(0x80, 64), data, 64);
  std::ifstream log(file);
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  // The line holds virtual time, device, path, CDB, direction, bytes moved out of bytes asked, and
  // status.
  EXPECT_EQ(line, "0 ms a via scsi0:0:10:0: [12 01 80 00 40 00] in 12/64 bytes, good");
}

}  // namespace
}  // namespace kiv::emu::test
