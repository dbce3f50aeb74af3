// State that lives with the rig across processes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bytes.h"
#include "emu_fixture.h"
#include "enclosure_clock.h"

namespace kiv::emu::test {
namespace {

using StateTest = EmuTest;
using nlohmann::json;
using namespace std::string_literals;

// Runs f in a child process; true when it exited 0.
template <typename F>
bool inChild(F f) {
  pid_t pid = fork();
  if (pid == 0) _exit(f() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(StateTest, AnotherProcessSeesWhatOneWrote) {
  Emulator& emu = install();
  EXPECT_EQ(emu.nowMs(), 0u);  // this process has read the state once
  std::string rig = dir_.file("rig.json"), state = dir_.file("state.json");
  ASSERT_TRUE(inChild([&] {
    Emulator other(loadRig(rig), state);
    other.advanceMs(1234);
    other.addFault(makeFault("b", FaultKind::Busy));
    return true;
  }));
  EXPECT_EQ(emu.nowMs(), 1234u);
  ASSERT_EQ(emu.faults().size(), 1u);
  EXPECT_EQ(emu.faults()[0].device, "b");

  // A reset by another process restores the rig's initial state here too.
  ASSERT_TRUE(inChild([&] {
    Emulator other(loadRig(rig), state);
    other.reset();
    return true;
  }));
  EXPECT_EQ(emu.nowMs(), 0u);
  EXPECT_TRUE(emu.faults().empty());
}

TEST_F(StateTest, ConcurrentWritersLoseNothing) {
  Emulator& emu = install();
  std::string rig = dir_.file("rig.json"), state = dir_.file("state.json");
  auto writer = [&] {
    Emulator other(loadRig(rig), state);
    for (int i = 0; i < 50; ++i) other.advanceMs(1);
    return true;
  };
  pid_t a = fork();
  if (a == 0) _exit(writer() ? 0 : 1);
  bool mine = writer();
  int status = 0;
  waitpid(a, &status, 0);
  ASSERT_TRUE(mine && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(emu.nowMs(), 100u);
}

// The clock alone is rewritten in place: the file stays the same file, a
// state every process reads; anything else replaces the file.
TEST_F(StateTest, ClockIsRewrittenInPlaceAndCrossesProcesses) {
  Emulator& emu = install();
  std::string rig = dir_.file("rig.json"), state = dir_.file("state.json");
  emu.addFault(makeFault("b", FaultKind::Busy));
  auto inode = [&] {
    struct stat st;
    return ::stat(state.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  ino_t saved = inode();
  ASSERT_NE(saved, ino_t(0));
  for (u64 step : {7u, 1000u, 123456789u}) {
    SCOPED_TRACE(step);
    u64 before = emu.nowMs();
    ASSERT_TRUE(inChild([&] {
      Emulator other(loadRig(rig), state);
      other.advanceMs(step);
      return other.nowMs() == before + step;
    }));
    EXPECT_EQ(emu.nowMs(), before + step);
    emu.advanceMs(1);
    ASSERT_TRUE(inChild([&] { return Emulator(loadRig(rig), state).nowMs() == before + step + 1; }));
    json file = json::parse(std::ifstream(state));
    EXPECT_EQ(file["state"]["clockMs"], before + step + 1);
    EXPECT_EQ(inode(), saved);
  }
  ASSERT_TRUE(inChild([&] {
    Emulator other(loadRig(rig), state);
    other.clearFaults();
    return true;
  }));
  EXPECT_NE(inode(), saved);
  EXPECT_TRUE(emu.faults().empty());
  EXPECT_EQ(emu.nowMs(), 7u + 1000u + 123456789u + 3u);
}

// The counter is rewritten in place only where the load took it: in a
// text where another key of its name stands first where the counter's own
// would (a hand edit; the programs write each object's keys at their own
// depth), the next change of the counter saves the whole state.
TEST_F(StateTest, TheCounterIsRewrittenInPlaceOnlyWhereTheLoadTookIt) {
  const std::string path = dir_.file("store.json");
  const json fresh = {{"n", 0}, {"x", {{"n", 0}}}};
  const std::string field = "0" + std::string(19, ' ');
  dir_.write("store.json",
             "{\"rig\": \"rig\", \"state\": {\"x\": {\n  \"n\": " + field + "},\n  \"n\": " + field + "}}\n");
  StateStore store(path, fresh, {"rig"}, "n");
  store.transact([](json& st) { st["n"] = 7; });
  StateStore other(path, fresh, {"rig"}, "n");
  EXPECT_EQ(other.read([](const json& st) { return st; }), json({{"n", 7}, {"x", {{"n", 0}}}}));
}

// A SIM image arriving in pieces: what one process received, the next one
// continues; a piece changes no more than the image's own file.
TEST_F(StateTest, ImageArrivingInPiecesCrossesProcesses) {
  Emulator& emu = install();
  std::string rig = dir_.file("rig.json"), state = dir_.file("state.json");
  auto piece = [](Emulator& e, u32 offset, u32 n, u32 total) {
    std::vector<u8> page(24 + n, 0x5A);
    std::fill_n(page.begin(), 24, 0);
    page[0] = 0x0E;
    putBe16(&page[2], 20 + n);
    page[8] = 7;   // the mode these SIMs take
    page[11] = 1;  // both boards
    putBe32(&page[12], offset);
    putBe32(&page[16], total);
    putBe32(&page[20], n);
    std::vector<u8> cdb = sendDiagCdb(u16(page.size()));
    return e.execute(*e.findTarget("e.sim0"), 0, cdb.data(), 6, SCSI_IOCTL_DATA_OUT, page.data(),
                     u32(page.size())).status;
  };
  auto received = [](Emulator& e) {
    std::vector<u8> page(24);
    std::vector<u8> cdb = rcvDiagCdb(0x0E, 24);
    e.execute(*e.findTarget("e.sim0"), 0, cdb.data(), 6, SCSI_IOCTL_DATA_IN, page.data(), 24);
    return std::make_pair(page[10], getBe32(&page[20]));
  };
  ASSERT_EQ(piece(emu, 0, 1000, 3000), 0);
  struct stat before;
  ASSERT_EQ(::stat(state.c_str(), &before), 0);
  ASSERT_TRUE(inChild([&] {
    Emulator other(loadRig(rig), state);
    return received(other) == std::make_pair(u8(0x01), 1000u) && piece(other, 1000, 1000, 3000) == 0;
  }));
  struct stat after;
  ASSERT_EQ(::stat(state.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(received(emu), std::make_pair(u8(0x01), 2000u));
  EXPECT_NE(piece(emu, 1000, 1000, 3000), 0) << "a piece out of order";
  EXPECT_EQ(received(emu), std::make_pair(u8(0x80), 0u));
}

// The virtual clock stops where an enclosure clock shows no later time: the
// state it leaves there is read by the next process as any other.
TEST_F(StateTest, ClockStopsAtTheEndOfWhatTheEnclosureClockShows) {
  Emulator& emu = install();
  emu.advanceMs(kClockSpanMs - 5);
  emu.advanceMs(10);
  EXPECT_EQ(emu.nowMs(), kClockSpanMs);
  testing::internal::CaptureStderr();
  Emulator other(loadRig(dir_.file("rig.json")), dir_.file("state.json"));
  EXPECT_EQ(other.nowMs(), kClockSpanMs);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// At the stop a sleep still counts as the time it asked for on the clock a
// program measures its waits with; the enclosures' time stays at the stop.
TEST_F(StateTest, AtTheClocksStopASleepStillCountsTheTimeItAskedFor) {
  Emulator& emu = install();
  platform::Clock& clock = emu.clock();
  emu.advanceMs(kClockSpanMs - 5);
  const u64 before = clock.nowMs();
  clock.sleepMs(10);  // 5 ms of it past the stop
  EXPECT_EQ(clock.nowMs(), before + 10);
  clock.sleepMs(100);
  EXPECT_EQ(clock.nowMs(), before + 110);
  EXPECT_EQ(emu.nowMs(), kClockSpanMs);
}

TEST_F(StateTest, StateOfAnotherRigOrAGarbledFileIsNotUsed) {
  Emulator& emu = install();
  emu.advanceMs(500);
  std::string rig = kSmallRig;
  rig.replace(rig.find("YOL-1"), 5, "YOL-2");
  install(rig);  // same state file, other rig
  EXPECT_EQ(emu_->nowMs(), 0u);
  dir_.write("state.json", "{ not json");
  EXPECT_EQ(emu_->nowMs(), 0u);
  emu_->advanceMs(3);
  std::string saved;
  std::getline(std::ifstream(dir_.file("state.json")), saved, '\0');
  saved.replace(saved.find("\"faults\": []"), 13, "\"faults\": 5");
  dir_.write("state.json", saved);
  EXPECT_EQ(emu_->nowMs(), 0u);
  emu_->advanceMs(7);
  EXPECT_EQ(emu_->nowMs(), 7u);
}

// Brackets inside a text are no nesting: a state holding them is taken.
TEST_F(StateTest, BracketsInATextAreNoNesting) {
  Emulator& emu = install();
  emu.addFault(makeFault("b", FaultKind::Busy));
  // A text of the state (a revision a disk's image named) that holds more
  // brackets, quotes and backslashes than a state nests.
  const std::string text = "\"\\" + std::string(40, '[') + "\\\"" + std::string(40, '{');
  const std::string state = dir_.file("state.json");
  json saved = json::parse(std::ifstream(state));
  saved["state"]["targets"]["b"]["revision"] = text;
  std::ofstream(state, std::ios::trunc) << saved.dump(1);
  testing::internal::CaptureStderr();
  Emulator other(loadRig(dir_.file("rig.json")), state);
  ASSERT_EQ(other.faults().size(), 1u);
  EXPECT_EQ(other.targetState("b")["revision"], text);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Guards nest: a read inside a change sees the change and leaves the lock
// to the change until it is saved; a change inside a read is a logic error,
// never made under a lock taken for reading.
TEST_F(StateTest, GuardsNestUnderTheOutermostLock) {
  std::string path = dir_.file("store.json");
  const json fresh = {{"n", 0}, {"x", 1}};
  StateStore store(path, fresh, {"rig"}, "n");
  // Whether another process could take the lock for a change now.
  auto lockFree = [&] {
    int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return free;
  };
  auto savedX = [&] { return StateStore(path, fresh, {"rig"}, "n").read([](const json& st) { return st["x"]; }); };
  store.transact([&](json& st) {
    st["x"] = 2;
    EXPECT_EQ(store.read([](const json& now) { return now["x"]; }), 2);
    EXPECT_FALSE(lockFree()) << "the read inside let go of the change's lock";
  });
  EXPECT_TRUE(lockFree());
  EXPECT_EQ(savedX(), 2);
  auto changeInsideARead = [&] {
    store.read([&](const json&) { return store.transact([](json& st) { return st["x"] = 3; }); });
  };
  EXPECT_THROW(changeInsideARead(), std::logic_error);
  EXPECT_TRUE(lockFree());
  EXPECT_EQ(savedX(), 2);
}

TEST_F(StateTest, DefaultPlaceFollowsTheEnvironment) {
  setenv("KIV_EMU_STATE", "/somewhere/state.json", 1);
  EXPECT_EQ(StateStore::defaultPath("rigs/demo.json"), "/somewhere/state.json");
  unsetenv("KIV_EMU_STATE");
  std::string a = StateStore::defaultPath(dir_.write("one.json", "{}"));
  std::string b = StateStore::defaultPath(dir_.write("two.json", "{}"));
  EXPECT_NE(a, b);
}

// A state file with one bad entry, or saved for another rig, is ignored as
// a whole, with a warning: nothing of it is trusted and no operation fails
// on it.
TEST_F(StateTest, MalformedStateIsIgnoredWhole) {
  struct Case {
    const char* change;  // a JSON patch over a saved state holding one busy fault on "a"
    const char* warning;
    std::string after = "";  // bytes written after the patched state
  } cases[] = {
      {R"([{"op":"replace","path":"/state/faults/0/kind","value":"melt"}])", "/faults/0: unknown fault kind \"melt\""},
      {R"([{"op":"add","path":"/state/absent/-","value":7}])", "/absent/0: number where string belongs"},
      {R"([{"op":"replace","path":"/state/faults/0/count","value":"x"}])", "/faults/0: count must be a whole number"},
      {R"([{"op":"replace","path":"/state/faults/0/key","value":300}])", "/faults/0: key must be 0 to 15"},
      {R"([{"op":"replace","path":"/state/faults/0/sense","value":[1,2,-3]}])", "/faults/0: sense must hold bytes"},
      {R"([{"op":"add","path":"/state/faults/-","value":[]}])", "/faults/1: a fault must be an object"},
      {R"([{"op":"replace","path":"/state/clockMs","value":-5}])", "/clockMs: not a time"},
      {R"([{"op":"replace","path":"/state/clockMs","value":1e300}])", "/clockMs: not a time"},
      {R"([{"op":"replace","path":"/state/clockMs","value":18446744073709551615}])",
       "/clockMs: past what the enclosure clock can show"},
      {R"([{"op":"replace","path":"/state/clockMs","value":3155760000001}])",
       "/clockMs: past what the enclosure clock can show"},
      {R"([{"op":"replace","path":"/state/targets/a","value":[1]}])", "/targets/a: array where object belongs"},
      {R"([{"op":"replace","path":"/state/enclosures/e/elements/fans","value":{"0":1}}])",
       "/enclosures/e/elements/fans: object where array belongs"},
      {R"([{"op":"replace","path":"/state/enclosures/e/elements/fans/0/rpm","value":1e300}])",
       "/enclosures/e/elements/fans/0/rpm: not a whole number"},
      {R"([{"op":"replace","path":"/state/enclosures/e/nickname","value":5}])",
       "/enclosures/e/nickname: number where string belongs"},
      {R"([{"op":"add","path":"/state/enclosures/e/elements/controllers/0/disabled","value":5}])",
       "/enclosures/e/elements/controllers/0/disabled: number where boolean belongs"},
      {R"([{"op":"replace","path":"/state/absent","value":{}}])", "its entries are not those of a state"},
      {R"([{"op":"replace","path":"/rig","value":5}])", "\"rig\": not the digest of a rig"},
      {R"([{"op":"replace","path":"/rig","value":"0123"}])",
       "saved for another rig, or for this rig before its file was edited"},
      {R"([{"op":"add","path":"/clockMs","value":0}])",
       "\"clockMs\" beside \"rig\" and \"state\": an entry where none belongs"},
      // A NUL byte, where the JSON parser would take the text for ended.
      {"[]", "not a state file", "\0{\"this is\": not json"s},
      {"[]", "not a state file", "\0"s},
      {R"([{"op":"replace","path":"/state/enclosures/e/time","value":"2026-01-01 00:00:0\u0000"}])",
       "/enclosures/e/time: not a date"},
      // Lists in lists far deeper than a state nests ("%DEEP%" below).
      {R"([{"op":"replace","path":"/state/eventsTaken","value":"%DEEP%"}])", "nested deeper than 32 levels"},
  };
  Emulator& emu = install();
  std::string state = dir_.file("state.json");
  emu.addFault(makeFault("a", FaultKind::Busy));
  json saved = json::parse(std::ifstream(state));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    std::string text = saved.patch(json::parse(c.change)).dump();
    if (size_t deep = text.find("\"%DEEP%\""); deep != std::string::npos)
      text.replace(deep, 8, std::string(200000, '[') + std::string(200000, ']'));
    std::ofstream(state) << text << c.after;
    testing::internal::CaptureStderr();
    Emulator fresh(loadRig(dir_.file("rig.json")), state);
    EXPECT_TRUE(fresh.faults().empty());
    EXPECT_TRUE(fresh.present(*fresh.findTarget("a")));
    DWORD error = 0;
    EXPECT_TRUE(fresh.reenumerate(error));
    std::vector<u8> buf(36);
    std::vector<u8> cdb = inquiryCdb(-1, 36);
    EXPECT_EQ(fresh.execute(*fresh.findTarget("a"), 0, cdb.data(), 6, SCSI_IOCTL_DATA_IN, buf.data(), 36).status, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(state + ": ignored, the rig's initial state is used: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.warning), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace kiv::emu::test
