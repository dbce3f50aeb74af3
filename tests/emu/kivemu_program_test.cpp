// kivemu and kiv_cli run as programs on the demo rig: kivemu's help and its
// fault checks, the emulator's own files (the rig, KIV_EMU_STATE,
// KIV_EMU_LOG) where they cannot be used, and standard output that cannot be
// written. Every program run here is bounded in time: one that would wait
// for ever fails the test instead.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "faults.h"
#include "rig.h"
#include "tests/cli/cli_process.h"
#include "tests/firmware_image.h"
#include "tests/other_user.h"

namespace {

namespace fs = std::filesystem;

using clitest::Cli;
using clitest::CliRun;
using clitest::quote;

struct SplitRun {
  std::string out, err;
  int status;
};

// A shell command line that ends (status 124) after two minutes at most.
std::string bounded(const std::string& cmd) { return "timeout 120 sh -c " + quote(cmd); }

using kivtest::anotherUserReaches;
using kivtest::asAnotherUser;

class EmuProgram : public Cli {
 protected:
  void TearDown() override {
    std::error_code ec;
    if (!shared_.empty()) fs::remove_all(shared_, ec);
    Cli::TearDown();
  }

  // A directory of the test's own that the other user reaches: the test's
  // directory when it does (a temporary directory may be private), else a
  // fresh one in a place open to all, removed at the end. Empty when there
  // is none.
  fs::path reachableDir() {
    ::chmod(dir_.c_str(), 0755);
    if (anotherUserReaches(dir_.string())) return dir_;
    shared_ = kivtest::reachableTempDir("kiv-emu-test");
    return shared_;
  }

  // The program on the demo rig (env_ set first), standard output and
  // standard error apart.
  SplitRun runSplit(const std::vector<std::string>& args, const std::string& program) {
    std::string errFile = (dir_ / "stderr.txt").string();
    CliRun r = shell("(" + bounded(command(args, program)) + " 2>" + quote(errFile) + ")");
    return {r.out, fileText(errFile), r.status};
  }

  // kiv_cli and kivemu copied where the other user may run them (in `own`,
  // a directory it reaches): they link no library of the build tree, and
  // kiv_cli loads the StoreLib stand-in from beside itself. Their paths.
  std::pair<std::string, std::string> programsForAnotherUser(const fs::path& own) {
    fs::path bin = own / "bin";
    fs::create_directory(bin);
    for (fs::path file :
         {fs::path(KIV_CLI_PATH), fs::path(KIV_CLI_PATH).parent_path() / "libstorelib.so", fs::path(KIVEMU_PATH)}) {
      fs::copy_file(file, bin / file.filename(), fs::copy_options::overwrite_existing);
      fs::permissions(bin / file.filename(), fs::perms(0755));
    }
    return {(bin / "kiv_cli").string(), (bin / "kivemu").string()};
  }

  // The files the emulator keeps beside a state (its lock, a SIM's image
  // arriving or taken) as they stand: each one's name, file, mode, owner and
  // bytes. kiv_cli's record of the JBOD numbers, which a listing writes, is
  // not one of them.
  std::map<std::string, std::string> besideNow(const fs::path& state) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(state.parent_path())) {
      std::string name = entry.path().filename().string();
      struct stat st;
      if (!name.starts_with("emu.state.") || name.find("numbering") != std::string::npos ||
          name.find("jbod-numbers") != std::string::npos || ::lstat(entry.path().c_str(), &st) != 0)
        continue;
      files[name] = std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " " +
                    std::to_string(st.st_uid) + " " + fileText(entry.path());
    }
    return files;
  }

  // kiv_cli (the program at `kivCli`, run after `as`) sends a 16 MiB image,
  // 4096 pieces, to jbod0.sim0 of `rig` with its state at `state`. Between
  // two pieces (after the first, while the test holds the state's lock,
  // which the program waits for), `between` runs. The program's run.
  CliRun downloadPausedOnce(const std::string& as, const std::string& kivCli, const std::string& rig,
                            const std::string& state, const std::function<void()>& between) {
    const fs::path dir = fs::path(state).parent_path();
    const std::string image = kivtest::writeFirmwareImage((dir / "sim.img").string(), 16 << 20, "0300");
    ::chmod(image.c_str(), 0644);
    const std::string staging = fs::path(state).filename().string() + ".plv0.sim0.staging1";
    int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(watch, 0);
    EXPECT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    CliRun update{"", -1};
    std::atomic<bool> ended{false};
    std::thread program([&] {
      update = shell(bounded("KIV_RIG=" + quote(rig) + " KIV_EMU_STATE=" + quote(state) + " " + as + quote(kivCli) +
                             " fwupdate jbod0.sim0 " + quote(image)));
      ended = true;
    });
    // The first piece arrived: its staging file is there.
    bool arrived = false;
    for (int waits = 0; !arrived && !ended && waits < 1200; ++waits) {
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      alignas(inotify_event) char events[4096];
      ssize_t got = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->len > 0 && staging == e->name) arrived = true;
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    ::close(watch);
    EXPECT_TRUE(arrived) << "the first piece never arrived";
    // Between two pieces: the program waits for the lock.
    int lock = ::open((state + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(lock, 0);
    EXPECT_EQ(::flock(lock, LOCK_EX), 0);
    between();
    ::flock(lock, LOCK_UN);
    ::close(lock);
    program.join();
    return update;
  }

  fs::path shared_;  // the directory reachableDir() made, if any
};

size_t count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST_F(EmuProgram, HelpOptionsPrintTheHelpAndSucceed) {
  SplitRun help = runSplit({"help"}, KIVEMU_PATH);
  ASSERT_EQ(help.status, 0) << help.err;
  ASSERT_NE(help.out.find("usage: kivemu"), std::string::npos) << help.out;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"list", "--help"}, {"fault", "-h"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    SplitRun r = runSplit(args, KIVEMU_PATH);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, help.out);
    EXPECT_EQ(r.err, "");
  }
  // No rig is needed for the help.
  for (const char* option : {"--help", "-h"}) {
    CliRun r = shell("env -u KIV_RIG " + quote(KIVEMU_PATH) + " " + option);
    EXPECT_EQ(r.status, 0) << option << "\n" << r.out;
    EXPECT_EQ(r.out, help.out) << option;
  }
}

// Every program that runs on a rig, with a command that reads: each ends at
// once when its rig or state file cannot be used.
struct ProgramRun {
  std::string program;
  std::string args;
  std::string prefix;  // what runs the program (the dialog program needs a display)
};
std::vector<ProgramRun> everyProgram() {
  std::vector<ProgramRun> programs = {{KIVEMU_PATH, "list", ""}, {KIV_CLI_PATH, "show jbod", ""}};
#ifdef KIV_PATH
  programs.push_back({KIV_PATH, "", "xvfb-run -a -s '-screen 0 640x480x24' "});
#endif
  return programs;
}

// The rig or the state file a variable names is missing, a directory, a FIFO
// or a device, or the rig nests 20,000 lists deep: every program stops at
// once, before it reads anything (the deep rig: before it reads past 16
// levels), with status 20 and a message naming the variable and the path.
// So does the demo rig followed by a NUL byte and more text: the text is
// read to its end, not to the NUL, and refused at the NUL's line.
// The dialog program and the Java library refuse the same way (and
// tests/jni).
TEST_F(EmuProgram, RigOrStateThatCannotBeUsedStopsEveryProgramAtOnce) {
  ::chmod(dir_.c_str(), 0755);
  std::string missing = (dir_ / "missing" / "emu.state").string();
  std::string directory = (dir_ / "a-directory").string();
  std::string fifo = (dir_ / "a-fifo").string();
  std::string device = (dir_ / "a-device").string();
  std::string deep = (dir_ / "deep.json").string();
  fs::create_directory(directory);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", device);
  std::ofstream(deep) << std::string(20000, '[') << std::string(20000, ']');
  std::string nul = (dir_ / "nul.json").string();
  std::string demoText = fileText(rig_);
  std::ofstream(nul, std::ios::binary) << demoText << '\0' << "{\"this is\": not json";
  std::string nulLine = std::to_string(1 + count(demoText, "\n"));
  std::string deepPath;
  for (int level = 0; level < 16; ++level) deepPath += "[0]";
  struct Case {
    bool rig;  // else the state file
    std::string path;
    std::string reason;
    std::string place = ": cannot be read: ";  // what follows a rig's path
  };
  const char* notRegular = "not a regular file (a directory, a FIFO or a device)";
  const Case cases[] = {
      {false, missing, "No such file or directory"}, {false, directory, notRegular}, {false, fifo, notRegular},
      {false, device, notRegular},                   {true, directory, notRegular},  {true, fifo, notRegular},
      {true, device, notRegular},
      {true, deep, "nested deeper than 16 levels", ":1: " + deepPath + ": "},
      {true, nul, "not valid JSON: a NUL byte", ":" + nulLine + ": "},
  };
  std::string demoRig = rig_;
  std::string state = (dir_ / "emu.state").string();
  for (const Case& c : cases) {
    for (const ProgramRun& p : everyProgram()) {
      SCOPED_TRACE(p.program + (c.rig ? " with KIV_RIG=" : " with KIV_EMU_STATE=") + c.path);
      std::string rig = c.rig ? c.path : demoRig;
      std::string cmd = "KIV_RIG=" + quote(rig) + " KIV_EMU_STATE=" + quote(c.rig ? state : c.path) + " " +
                        p.prefix + quote(p.program) + (p.program == KIVEMU_PATH ? " --rig " + quote(rig) : "") +
                        " " + p.args;
      CliRun r = shell(bounded(cmd));
      EXPECT_EQ(r.status, 20) << r.out;  // the emulator cannot start
      EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
      if (c.rig) {
        EXPECT_NE(r.out.find(c.path + c.place + c.reason), std::string::npos) << r.out;
      } else {
        EXPECT_NE(r.out.find("KIV_EMU_STATE=" + c.path), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("KIV_RIG"), std::string::npos) << "the rig is not at fault:\n" << r.out;
      }
    }
  }
}

// A state file this user may not write, or one in a directory where it may
// not create the replacement, or whose lock it may not write (one it may
// only read, another user's, or none where it cannot make one): what the
// state holds is read and used, and every read ends as it does on a
// writable copy of the state (reads that first send the SIM a request, as
// the system log's, and reads that go on with a sequence, as a scripted
// download status, a FRU-id page that grows at each read or a RAID
// controller's events handed over once, among them); a change (the next
// piece of a firmware download among them) is refused with 20 and a message
// that the state file cannot be written; the file and those beside it (its
// lock, the image arriving) stay as they were.
TEST_F(EmuProgram, StateThatCannotBeWrittenIsReadAndChangesAreRefused) {
  CliRun other = shell(asAnotherUser() + "true");
  if (other.status != 0) GTEST_SKIP() << "no other user can be taken: " << other.out;
  fs::path own = reachableDir();
  ASSERT_FALSE(own.empty()) << "no directory the other user may reach";
  const auto programs = programsForAnotherUser(own);
  const std::string kivCli = programs.first, kivemu = programs.second;
  ASSERT_TRUE(anotherUserReaches(kivCli) && anotherUserReaches(kivemu));
  // The rig where the other user can read it. Its first SIM scripts its
  // download status, its first enclosure's FRU-id page grows, and an Adaptec
  // adapter queues an event.
  std::string rigText = fileText(rig_);
  auto insert = [&](const std::string& after, const std::string& text) {
    size_t at = rigText.find(after);
    ASSERT_NE(at, std::string::npos) << after;
    rigText.insert(at + after.size(), text);
  };
  insert("\"ports\": 2,", R"( "controllers": [ { "id": "arc0", "kind": "adaptec",
    "events": [ { "type": 8192, "subtype": 24, "text": "Device configuration changed" } ] } ],)");
  insert("\"id\": \"plv0\",", R"( "fruIdFault": "growingPage",)");
  insert("\"platformRevision\": 112,", R"( "microcodeStatus": [18, 18, 0],)");
  rig_ = (own / "demo.json").string();
  std::ofstream(rig_) << rigText;
  // A program on the rig and a state file, run by `user` ("": the test's).
  auto runOn = [&](const fs::path& on, const std::string& user, const std::string& program, const std::string& args) {
    std::string cmd = "KIV_RIG=" + quote(rig_) + " KIV_EMU_STATE=" + quote(on.string()) + " " + user +
                      quote(program) + (program == kivemu ? " --rig " + quote(rig_) : "") + " " + args;
    return shell(bounded(cmd));
  };
  // A state saved by the test's user in a directory of its own, its lock
  // beside it: a fault discovery never meets, and a whole image the SIM
  // scripts the status of. The state file is made read-only.
  auto saved = [&](const char* name) {
    fs::path state = own / name / "emu.state";
    fs::create_directory(state.parent_path());
    ::chmod(state.parent_path().c_str(), 0777);
    EXPECT_EQ(runOn(state, "", kivemu, "fault add d0 busy --opcode 0x3b --count 2").status, 0);
    EXPECT_EQ(runOn(state, "", kivemu, "send-diag plv0.sim0 0e000018000000000700000000000000000000040000000400000000")
                  .status,
              0);
    ::chmod(state.c_str(), 0444);
    return state;
  };
  auto lockOf = [](const fs::path& state) { return state.string() + ".lock"; };
  auto lockOpenToAll = [&](const fs::path& state) {
    std::ofstream{lockOf(state), std::ios::app};
    ::chmod(lockOf(state).c_str(), 0666);
  };
  // As root the other user's lock is root's own; a user but root makes one
  // it may not open either.
  const mode_t anotherUsersLock = ::geteuid() == 0 ? 0600 : 0000;
  using Runs = std::vector<std::pair<std::string, std::string>>;  // program, arguments
  const Runs someReads = {
      {kivemu, "fault list"}, {kivemu, "list"}, {kivCli, "show jbod"}, {kivemu, "diag plv0.sim0 0x0e"}};
  const char* readOnly = " is read-only; nothing was changed";
  auto notWritable = [](const fs::path& directory) {
    return directory.string() + " is not writable: Permission denied; nothing was changed";
  };
  const fs::path readOnlyDirectory = own / "readonly-directory", downloading = own / "download-in-readonly-directory";
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // the state file's path
    Runs reads;                      // as the other user
    std::string reason;
    Runs changes = {};  // refused as well as those every state refuses
  };
  const std::vector<Case> cases = {
      {"a state file that is read-only in a directory open to all",
       [&] {
         fs::path state = saved("readonly-file");
         lockOpenToAll(state);
         return state;
       },
       {{kivemu, "fault list"}, {kivCli, "show jbod"}, {kivCli, "syslog jbod0.sim0"},
        {kivCli, "getInterposerPhySetting jbod1.disk0-2"}, {kivemu, "diag plv0.sim0 0x0e"},
        {kivCli, "show_partno jbod0"}},
       readOnly},
      {"a state file in a directory that is not writable, its lock writable",
       [&] {
         fs::create_directory(readOnlyDirectory);
         fs::path state = readOnlyDirectory / "emu.state";
         lockOpenToAll(state);
         ::chmod(readOnlyDirectory.c_str(), 0555);
         return state;
       },
       {{kivemu, "list"}, {kivemu, "diag plv0.sim0 0x0e"}, {kivCli, "show jbod"}, {kivCli, "syslog jbod0.sim0 -y"},
        {kivCli, "getInterposerErrCntSATA jbod1.disk0-3"}, {kivCli, "show_partno jbod0"}},
       notWritable(readOnlyDirectory)},
      // A SIM image arriving in pieces of 4 bytes (of 12): the first was
      // taken, the next one is refused as any change is.
      {"a download in progress, the state, its lock and the image arriving the other user's, in a directory it "
       "may not write",
       [&] {
         fs::create_directory(downloading);
         fs::path state = downloading / "emu.state";
         CliRun first =
             runOn(state, "", kivemu, "send-diag plv0.sim0 0e0000180000000007000000000000000000000c0000000401020304");
         EXPECT_EQ(first.status, 0) << first.out;
         for (const auto& file : fs::directory_iterator(downloading)) kivtest::giveToAnotherUser(file.path().string());
         ::chmod(downloading.c_str(), 0555);
         return state;
       },
       {},
       notWritable(downloading),
       {{kivemu, "send-diag plv0.sim0 0e0000180000000007000000000000040000000c0000000405060708"}}},
      {"a read-only state file whose lock is another user's",
       [&] {
         fs::path state = saved("lock-of-another-user");
         ::chmod(lockOf(state).c_str(), anotherUsersLock);
         return state;
       },
       someReads, readOnly},
      {"a read-only state file whose lock is read-only",
       [&] {
         fs::path state = saved("readonly-lock");
         ::chmod(lockOf(state).c_str(), 0444);
         return state;
       },
       someReads, readOnly},
      {"a read-only state file without a lock, in a directory that is not writable",
       [&] {
         fs::path state = saved("no-lock");
         fs::remove(lockOf(state));
         ::chmod(state.parent_path().c_str(), 0555);
         return state;
       },
       someReads, readOnly},
      {"a read-only state file saved for the rig file's bytes, as the earlier versions saved it",
       [&] {
         fs::path state = saved("earlier-version");
         lockOpenToAll(state);
         std::string text = fileText(state);
         const std::string lead = "\"rig\": \"";
         EXPECT_NE(text.find(lead), std::string::npos);
         text.replace(text.find(lead) + lead.size(), 16, kiv::emu::digestOf(rigText));
         ::chmod(state.c_str(), 0644);
         std::ofstream(state, std::ios::trunc | std::ios::binary) << text;
         ::chmod(state.c_str(), 0444);
         return state;
       },
       someReads, readOnly},
      {"a state file open to all whose lock is read-only",
       [&] {
         fs::path state = saved("writable-file-readonly-lock");
         ::chmod(state.c_str(), 0666);
         ::chmod(lockOf(state).c_str(), 0444);
         return state;
       },
       someReads, ".lock for writing: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path state = c.make();
    std::string before = fileText(state);
    auto besideBefore = besideNow(state);
    auto runAs = [&](const std::string& program, const std::string& args) {
      return runOn(state, asAnotherUser(), program, args);
    };
    for (const auto& [program, args] : c.reads) {
      SCOPED_TRACE(program + " " + args);
      // The same read on a copy of the state this user may write.
      fs::path writable = own / "writable";
      fs::remove_all(writable);
      fs::create_directory(writable);
      if (fs::exists(state)) std::ofstream(writable / "emu.state") << before;
      CliRun expected = runOn(writable / "emu.state", "", program, args);
      // Every read ends 0 there, but the part number of a FRU-id page that grows.
      EXPECT_EQ(expected.status, args == "show_partno jbod0" ? 13 : 0) << expected.out;
      CliRun r = runAs(program, args);
      EXPECT_EQ(r.status, expected.status) << r.out;
      // The same output, but for the state's path and the warning that no
      // listing can be recorded beside a state in a directory not writable.
      std::regex noRecord("Warning: the JBOD numbers shown could not be recorded[^\n]*\n");
      std::string out = std::regex_replace(r.out, noRecord, "");
      for (size_t at; (at = out.find(state.string())) != std::string::npos;)
        out.replace(at, state.string().size(), (writable / "emu.state").string());
      EXPECT_EQ(out, expected.out);
      EXPECT_EQ(r.out.find("ignored"), std::string::npos) << "a valid state file is not damaged:\n" << r.out;
      if (args == "fault list") EXPECT_EQ(r.out, "d0 busy opcode 0x3B, 2 more\n");
    }
    Runs changes = {{kivemu, "fault add d1 busy"}, {kivemu, "reset"}, {kivCli, "indicator_on jbod1.disk3"}};
    changes.insert(changes.end(), c.changes.begin(), c.changes.end());
    for (const auto& [program, args] : changes) {
      SCOPED_TRACE(program + " " + args);
      CliRun r = runAs(program, args);
      EXPECT_EQ(r.status, 20) << r.out;
      std::string named = "KIV_EMU_STATE=" + state.string();
      EXPECT_NE(r.out.find("The enclosure emulator cannot go on:\nthe state file cannot be written (" + named + "): "),
                std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    }
    EXPECT_TRUE(fileText(state) == before) << "the state file was changed";
    EXPECT_EQ(besideNow(state), besideBefore) << "a file beside the state was changed";
    ::chmod(state.parent_path().c_str(), 0755);  // the test's user may clean up
  }
}

// The state made read-only, or its lock read-only or another user's, while
// a program runs, between two pieces of a firmware download: the next
// piece judges the files as they stand, and is refused as any change on
// such a state is (20, the state file cannot be written); the state file
// and those beside it stay as they were when it was made so. The pause
// between two pieces is the state's lock, which the test holds while it
// changes the files.
TEST_F(EmuProgram, AStateMadeReadOnlyBetweenTwoPiecesIsNeverReplaced) {
  CliRun other = shell(asAnotherUser() + "true");
  if (other.status != 0) GTEST_SKIP() << "no other user can be taken: " << other.out;
  fs::path own = reachableDir();
  ASSERT_FALSE(own.empty()) << "no directory the other user may reach";
  const std::string kivCli = programsForAnotherUser(own).first;
  ASSERT_TRUE(anotherUserReaches(kivCli));
  const std::string rig = (own / "demo.json").string();
  fs::copy_file(rig_, rig, fs::copy_options::overwrite_existing);
  // As root the other user's lock is made root's own; a user but root makes
  // its own lock one it may not open.
  auto anotherUsers = [](const std::string& lock) {
    if (::geteuid() == 0) return ::chown(lock.c_str(), 0, 0) == 0 && ::chmod(lock.c_str(), 0600) == 0;
    return ::chmod(lock.c_str(), 0000) == 0;
  };
  struct Case {
    const char* name;
    std::function<bool(const std::string& state)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"the state made read-only", [](const std::string& state) { return ::chmod(state.c_str(), 0444) == 0; },
       " is read-only; nothing was changed"},
      {"its lock made read-only",
       [](const std::string& state) { return ::chmod((state + ".lock").c_str(), 0444) == 0; },
       ".lock for writing: Permission denied"},
      {"its lock made another user's", [&](const std::string& state) { return anotherUsers(state + ".lock"); },
       ".lock for writing: Permission denied"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory the other user may write, where the state is its own.
    fs::path dir = own / ("between-pieces-" + std::to_string(n++));
    fs::create_directory(dir);
    ::chmod(dir.c_str(), 0777);
    const std::string state = (dir / "emu.state").string();
    // The test changes the files and notes them while it holds the lock.
    std::string before;
    std::map<std::string, std::string> besideBefore;
    struct stat st;
    ino_t inode = 0;
    CliRun update = downloadPausedOnce(asAnotherUser(), kivCli, rig, state, [&] {
      EXPECT_TRUE(c.make(state));
      before = fileText(state);
      besideBefore = besideNow(state);
      EXPECT_EQ(::stat(state.c_str(), &st), 0);
      inode = st.st_ino;
    });
    EXPECT_EQ(update.status, 20) << update.out;
    EXPECT_NE(update.out.find("The enclosure emulator cannot go on:\nthe state file cannot be written (KIV_EMU_STATE=" +
                              state + "): "),
              std::string::npos)
        << update.out;
    EXPECT_NE(update.out.find(c.reason), std::string::npos) << update.out;
    ASSERT_EQ(::stat(state.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "the state file was replaced";
    EXPECT_TRUE(fileText(state) == before) << "the state file was changed";
    EXPECT_EQ(besideNow(state), besideBefore) << "a file beside the state was changed";
  }
}

// A download's staging file swapped for a link between two pieces (to a
// file outside, a copy of what arrived): the next piece never writes
// through it, and the program ends as for a file it cannot write (20),
// leaving the file outside as it was.
TEST_F(EmuProgram, ALinkBesideTheStateIsNeverFollowed) {
  const std::string state = (dir_ / "emu.state").string();
  const fs::path staging = state + ".plv0.sim0.staging1", outside = dir_ / "outside.bin";
  std::string kept;
  CliRun update = downloadPausedOnce("", KIV_CLI_PATH, rig_, state, [&] {
    fs::rename(staging, outside);
    fs::create_symlink(outside, staging);
    kept = fileText(outside);
  });
  EXPECT_EQ(update.status, 20) << update.out;
  EXPECT_NE(update.out.find("The enclosure emulator cannot go on:\na firmware image file cannot be written (" +
                            staging.string() + "): not a regular file"),
            std::string::npos)
      << update.out;
  EXPECT_FALSE(kept.empty());
  EXPECT_TRUE(fileText(outside) == kept) << "the file outside was written through the link";
}

// Each failure of the emulator and its state, and each warning, names the
// paths and texts it was given on the one line it is printed on: a C0
// control (a line break, an ESC), DEL or a C1 control (U+0080 to U+009F in
// UTF-8, or a lone byte of that range where the path is not UTF-8) as an
// escape, printable UTF-8 as it is. A link where a regular file belongs is
// named as one; a warning names the entry by its whole path.
TEST_F(EmuProgram, EveryMessageShowsItsPathsOnOneLineWithControlsEscaped) {
  const std::string d = dir_.string();
  const std::string kivemu = quote(KIVEMU_PATH) + " --rig " + quote(rig_) + " ", kivCli = quote(KIV_CLI_PATH) + " ";
  auto onState = [&](const std::string& state, const std::string& program, const std::string& args) {
    return shell(bounded("KIV_RIG=" + quote(rig_) + " KIV_EMU_STATE=" + quote(state) + " " + program + args));
  };
  const std::string notRegular = " is not a regular file (a link, a directory, a FIFO or a device)";
  // The state file `shown` (its name in the test's directory, as a
  // message shows it) cannot be used: `what` of it.
  auto unusable = [&](const std::string& shown, const std::string& what) {
    return "the state file cannot be used (KIV_EMU_STATE=" + d + "/" + shown + "): " + d + "/" + shown + what;
  };
  struct Case {
    const char* name;
    std::function<CliRun()> run;
    int status;
    std::string line;  // a whole line of the output
    std::string raw;   // what the path holds raw, which the output never shows
  };
  const std::vector<Case> cases = {
      {"a state file that is a FIFO, a line break in its path (kivemu list)",
       [&] {
         EXPECT_EQ(::mkfifo((d + "/fi\nfo.state").c_str(), 0600), 0);
         return onState(d + "/fi\nfo.state", kivemu, "list");
       },
       20,
       "kivemu: " + unusable("fi\\u000afo.state", " is not a regular file (a directory, a FIFO or a device)"),
       "fi\nfo"},
      {"a lock that is a directory, an ESC in the state's path (kiv_cli show jbod)",
       [&] {
         fs::create_directory(d + "/\x1b[31mred.state.lock");
         return onState(d + "/\x1b[31mred.state", kivCli, "show jbod");
       },
       20,
       unusable("\\u001b[31mred.state", ".lock" + notRegular),
       "\x1b"},
      {"a lock that is a link, C1 controls and printable UTF-8 in the state's path (kivemu list)",
       [&] {
         std::ofstream(d + "/lock-target");
         fs::create_symlink(d + "/lock-target", d + "/c1 \xc2\x9b \x9b \xc3\xa9.state.lock");
         return onState(d + "/c1 \xc2\x9b \x9b \xc3\xa9.state", kivemu, "list");
       },
       20,
       "kivemu: " + unusable("c1 \\u009b \\x9b \xc3\xa9.state", ".lock" + notRegular),
       "\x9b"},
      {"a TMPDIR holding a line break, its kivemu-<uid> open to all (kiv_cli show jbod)",
       [&] {
         std::string own = d + "/t\nmp/kivemu-" + std::to_string(::getuid());
         fs::create_directories(own);
         ::chmod(own.c_str(), 0777);
         return shell(bounded("env -u KIV_EMU_STATE TMPDIR=" + quote(d + "/t\nmp") + " KIV_RIG=" + quote(rig_) + " " +
                              kivCli + "show jbod"));
       },
       20,
       d + "/t\\u000amp/kivemu-" + std::to_string(::getuid()) +
           " is not a private directory of this user; set KIV_EMU_STATE",
       "t\nmp"},
      {"a staging file swapped for a link, a line break in the state's path (kiv_cli fwupdate)",
       [&] {
         fs::create_directory(d + "/new\nline");
         const std::string state = d + "/new\nline/emu.state", staging = state + ".plv0.sim0.staging1";
         return downloadPausedOnce("", KIV_CLI_PATH, rig_, state, [&] {
           fs::rename(staging, d + "/outside.bin");
           fs::create_symlink(d + "/outside.bin", staging);
         });
       },
       20,
       "a firmware image file cannot be written (" + d + "/new\\u000aline/emu.state.plv0.sim0.staging1): " +
           notRegular.substr(4),
       "new\nline"},
      {"a warning: a saved fault of an unknown kind, an ESC in it (kivemu list)",
       [&] {
         const std::string state = d + "/warned.state";
         EXPECT_EQ(onState(state, kivemu, "fault add d0 busy").status, 0);
         std::string text = fileText(state);
         EXPECT_NE(text.find("\"busy\""), std::string::npos);
         text.replace(text.find("\"busy\""), 6, "\"melt\\u001b\"");
         std::ofstream(state, std::ios::trunc) << text;
         return onState(state, kivemu, "list");
       },
       0,
       d + "/warned.state: ignored, the rig's initial state is used: /faults/0: unknown fault kind \"melt\\u001b\"",
       "\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRun r = c.run();
    EXPECT_EQ(r.status, c.status) << r.out;
    std::vector<std::string> lines;
    for (size_t from = 0, to; from < r.out.size(); from = to + 1) {
      to = std::min(r.out.find('\n', from), r.out.size());
      lines.push_back(r.out.substr(from, to - from));
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << r.out;
    EXPECT_EQ(r.out.find(c.raw), std::string::npos) << r.out;
  }
}

// The rig edited while a download runs, and a change made on the edited
// rig (a nickname, saved for that rig): the download's next piece finds
// the state saved for another rig since it read it, ends with 20 and saves
// nothing, so the change another program reported done is kept. The same
// holds for two rigs that name one state file, as here while the rig's
// file is edited: the nickname is set on a copy of the edited rig.
TEST_F(EmuProgram, ARigEditedWhileAProgramRunsLosesNoChangeMadeOnIt) {
  const std::string rig = (dir_ / "rig.json").string(), edited = (dir_ / "edited.json").string();
  const std::string state = (dir_ / "emu.state").string(), other = (dir_ / "other.state").string();
  std::string text = fileText(rig_);
  std::ofstream(rig) << text;
  ASSERT_NE(text.find("\"rpm\": 5"), std::string::npos);
  text.replace(text.find("\"rpm\": 5"), 8, "\"rpm\": 6");
  std::ofstream(edited) << text;
  auto cli = [&](const std::string& onRig, const std::string& onState, const std::string& args) {
    return shell(bounded("KIV_RIG=" + quote(onRig) + " KIV_EMU_STATE=" + quote(onState) + " " + quote(KIV_CLI_PATH) +
                         " " + args));
  };
  CliRun set = cli(edited, other, "nickname jbod1 X");
  ASSERT_EQ(set.status, 0) << set.out;
  CliRun update = downloadPausedOnce("", KIV_CLI_PATH, rig, state, [&] {
    std::ofstream(rig, std::ios::trunc) << text;
    fs::rename(other, state);
  });
  EXPECT_EQ(update.status, 20) << update.out;
  EXPECT_NE(update.out.find("The enclosure emulator cannot go on:\nthe state file was saved by a program on another "
                            "rig since this one read it (KIV_EMU_STATE=" +
                            state + "): its rig file was edited, or another rig names this state file; nothing "
                                    "was changed\n"),
            std::string::npos)
      << update.out;
  CliRun read = cli(rig, state, "nickname jbod1");
  EXPECT_EQ(read.status, 0) << read.out;
  EXPECT_NE(read.out.find("X"), std::string::npos) << read.out;
  EXPECT_EQ(read.out.find("ignored"), std::string::npos) << read.out;
}

// A lock the program could open for reading only, made writable while it
// runs (the menu, between two screens): the next change takes it, as it
// takes a state file or directory made writable.
TEST_F(EmuProgram, ALockMadeWritableWhileAProgramRunsIsTaken) {
  CliRun other = shell(asAnotherUser() + "true");
  if (other.status != 0) GTEST_SKIP() << "no other user can be taken: " << other.out;
  fs::path own = reachableDir();
  ASSERT_FALSE(own.empty()) << "no directory the other user may reach";
  const std::string kivCli = programsForAnotherUser(own).first;
  const std::string rig = (own / "demo.json").string();
  fs::copy_file(rig_, rig, fs::copy_options::overwrite_existing);
  fs::path dir = own / "lock-made-writable";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0777);
  const std::string state = (dir / "emu.state").string(), lock = state + ".lock", input = (dir / "menu.in").string();
  const std::string env = "KIV_RIG=" + quote(rig) + " KIV_EMU_STATE=" + quote(state) + " " + asAnotherUser();
  // The state and its lock, the other user's own; the lock read-only.
  ASSERT_EQ(shell(bounded(env + quote(kivCli) + " indicator_off jbod0.disk1")).status, 0);
  ASSERT_EQ(::chmod(lock.c_str(), 0444), 0);
  // The menu reads what the test writes, when it writes it.
  ASSERT_EQ(::mkfifo(input.c_str(), 0666), 0);
  ::chmod(input.c_str(), 0666);
  int feed = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  FILE* menu = ::popen((bounded(env + quote(kivCli) + " < " + quote(input)) + " 2>&1").c_str(), "r");
  ASSERT_NE(menu, nullptr);
  std::string out;
  // Reads what the menu writes until `mark` (or, empty, to its end).
  auto readUntil = [&](const std::string& mark) {
    char buf[4096];
    ssize_t n;
    while ((mark.empty() || out.find(mark) == std::string::npos) && (n = ::read(fileno(menu), buf, sizeof buf)) > 0)
      out.append(buf, size_t(n));
  };
  readUntil("Select: ");  // the menu runs: it opened the lock, for reading
  ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
  // JBOD 0, its disks, Disk 0: Locator LED On; then out of the menu.
  const std::string steps = "0\n1\n2\n1\n1\n99\n";
  ASSERT_EQ(::write(feed, steps.data(), steps.size()), ssize_t(steps.size()));
  ::close(feed);
  readUntil("");
  int status = ::pclose(menu);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out.find("cannot"), std::string::npos) << out;
  EXPECT_NE(out.find("Locator LED Off"), std::string::npos) << out;
}

// A state file reached through a symbolic link (relative, from another
// directory, to a file not made yet): the file the link leads to is written
// through and locked, the link stays a link, and both paths name one state.
TEST_F(EmuProgram, StateThroughALinkIsTheStateOfTheFileItLeadsTo) {
  fs::create_directory(dir_ / "real");
  fs::create_directory(dir_ / "links");
  fs::path real = dir_ / "real" / "emu.state", link = dir_ / "links" / "emu.state";
  fs::create_symlink("../real/emu.state", link);
  auto cli = [&](const fs::path& state, const std::string& args) {
    return shell(bounded("KIV_RIG=" + quote(rig_) + " KIV_EMU_STATE=" + quote(state.string()) + " " +
                         quote(KIV_CLI_PATH) + " " + args));
  };
  struct Step {
    const fs::path& state;
    const char* args;
    int status;  // 12: already so, through the other path
  };
  const Step steps[] = {{link, "indicator_off jbod0.disk1", 0},
                        {real, "indicator_on jbod0.disk0", 0},
                        {link, "indicator_on jbod0.disk0", 12},
                        {real, "indicator_off jbod0.disk1", 12}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.state.string() + " " + s.args);
    CliRun r = cli(s.state, s.args);
    EXPECT_EQ(r.status, s.status) << r.out;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
  }
  EXPECT_FALSE(fs::exists(link.string() + ".lock")) << "the file the link leads to is locked";
  EXPECT_TRUE(fs::exists(real.string() + ".lock"));
}

TEST_F(EmuProgram, UnwritableLogIsWarnedOfOnceAndCommandsGoOn) {
  struct Case {
    std::string log;
    const char* error;
  };
  // A FIFO without a reader is not waited for.
  std::string fifo = (dir_ / "commands.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<Case> logs = {{(dir_ / "missing" / "commands.log").string(), "No such file or directory"},
                                  {dir_.string(), "Is a directory"},
                                  {fifo, "a FIFO without a reader"}};
  // Both send many commands: discovery, and one page read.
  for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {KIV_CLI_PATH, {"show", "jbod"}}, {KIVEMU_PATH, {"diag", "plv0.sim0", "1"}}}) {
    env_ = "";
    SplitRun plain = runSplit(args, program);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const Case& c : logs) {
      SCOPED_TRACE(program + " with KIV_EMU_LOG=" + c.log);
      env_ = "KIV_EMU_LOG=" + quote(c.log) + " ";
      SplitRun r = runSplit(args, program);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, plain.out);
      EXPECT_EQ(count(r.err, "KIV_EMU_LOG"), 1u) << r.err;
      EXPECT_NE(r.err.find("KIV_EMU_LOG=" + c.log + " "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
  }
}

// A FIFO with a reader gets every command: the program keeps it open from
// its first command to its end, so a reader that stops at the end of its
// input (cat) reads them all.
TEST_F(EmuProgram, LogOnAFifoReachesItsReader) {
  std::string file = (dir_ / "commands.log").string();
  env_ = "KIV_EMU_LOG=" + quote(file) + " ";
  ASSERT_EQ(runSplit({"show", "jbod"}, KIV_CLI_PATH).status, 0);
  std::string logged = fileText(file);
  ASSERT_GT(count(logged, "\n"), 10u);
  ASSERT_LT(logged.size(), 60000u) << "more than a FIFO holds unread";

  std::string fifo = (dir_ / "commands.fifo").string();
  std::string received = (dir_ / "received.log").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // This process holds a reading end (that reads nothing) for the whole
  // run, so the program never meets a FIFO without a reader.
  int held = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(held, 0);
  env_ = "KIV_EMU_LOG=" + quote(fifo) + " ";
  CliRun r = shell(bounded("cat " + quote(fifo) + " > " + quote(received) + " & reader=$!; " +
                           command({"show", "jbod"}, KIV_CLI_PATH) + "; status=$?; wait $reader; exit $status"));
  ::close(held);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("KIV_EMU_LOG"), std::string::npos) << r.out;
  EXPECT_EQ(count(fileText(received), "\n"), count(logged, "\n"));
}

// What the programs print must arrive: standard output that cannot be
// written (a full device, or a closed descriptor, which no file the program
// opens takes) fails the program, with a message on standard error. A
// command that failed keeps its own status. The state stays as it was.
TEST_F(EmuProgram, OutputThatCannotBeWrittenFailsTheProgram) {
  ASSERT_EQ(run({"indicator_on", "jbod0.disk0"}).status, 0);
  fs::path state = dir_ / "emu.state";
  std::string saved = fileText(state);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int status;
    const char* redirection;
  };
  const Case cases[] = {
      {KIV_CLI_PATH, {"show", "jbod"}, 8, ">/dev/full"},  {KIV_CLI_PATH, {"help"}, 8, ">/dev/full"},
      {KIV_CLI_PATH, {"version"}, 8, ">/dev/full"},       {KIV_CLI_PATH, {"show", "jbod0"}, 1, ">/dev/full"},
      {KIVEMU_PATH, {"list"}, 2, ">/dev/full"},           {KIVEMU_PATH, {"--help"}, 2, ">/dev/full"},
      {KIVEMU_PATH, {"diag", "plv0.sim0", "1"}, 2, ">/dev/full"},
      {KIV_CLI_PATH, {"show", "jbod"}, 8, ">&-"},         {KIV_CLI_PATH, {"show", "jbod"}, 8, "<&- >&-"},
      {KIVEMU_PATH, {"list"}, 2, ">&-"},                  {KIVEMU_PATH, {"list"}, 2, "<&- >&-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args[0] + " " + c.redirection);
    CliRun r = shell("(" + bounded(command(c.args, c.program) + " " + c.redirection) + ")");
    EXPECT_EQ(r.status, c.status) << r.out;
    std::string name = fs::path(c.program).filename().string();
    EXPECT_NE(r.out.find(name + ": standard output cannot be written: "), std::string::npos) << r.out;
    EXPECT_TRUE(fileText(state) == saved) << "the state file was changed";
    EXPECT_EQ(fileText(state.string() + ".lock"), "");
  }
  CliRun again = run({"indicator_on", "jbod0.disk0"});
  EXPECT_EQ(again.status, 12) << again.out;  // still on
}

// A fault that could never fire is refused (1, with the reason): a kind of
// the other RAID controller, or a page with an opcode whose commands name
// none. The faults that can fire are taken, and fire.
TEST_F(EmuProgram, FaultsThatWouldNeverFireAreRefused) {
  struct Case {
    const char* rig;
    std::vector<std::string> add;
    const char* refusal;       // null: taken
    std::vector<std::string> hit;  // a command the fault fails (status 3)
  };
  const Case cases[] = {
      {"raid", {"arc0", "sl-init-error"},
       "sl-init-error is a fault of a MegaRAID controller; arc0 is an Adaptec controller, where it would never fire",
       {}},
      {"raid", {"mr0", "sdk-rescan-busy", "--count", "3"},
       "sdk-rescan-busy is a fault of an Adaptec controller; mr0 is a MegaRAID controller, where it would never fire",
       {}},
      {"demo", {"plv0.sim0", "busy", "--opcode", "0x4d", "--page", "0x35"},
       "--page: commands of opcode 0x4d name no page, so the fault would never fire", {}},
      {"demo", {"d2", "check-condition", "--opcode", "0x3c", "--page", "2"},
       "--page: commands of opcode 0x3c name no page, so the fault would never fire", {}},
      {"raid", {"mr0", "sl-init-error"}, nullptr, {}},
      {"raid", {"arc0", "sdk-rescan-busy", "--count", "3"}, nullptr, {}},
      {"demo", {"plv0.sim0", "busy", "--opcode", "0x1c", "--page", "2"}, nullptr, {"diag", "plv0.sim0", "2"}},
      {"demo", {"plv0.sim0", "busy", "--opcode", "0x12", "--page", "0x83"}, nullptr, {"inquiry", "plv0.sim0", "0x83"}},
      {"demo", {"plv0.sim0", "busy", "--page", "1"}, nullptr, {"diag", "plv0.sim0", "1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"fault", "add"};
    args.insert(args.end(), c.add.begin(), c.add.end());
    SCOPED_TRACE(std::string(c.rig) + ": " + c.add[0] + " " + c.add[1]);
    rig_ = clitest::sourceDir() + "/rigs/" + c.rig + ".json";
    fs::remove(dir_ / "emu.state");
    SplitRun r = runSplit(args, KIVEMU_PATH);
    SplitRun list = runSplit({"fault", "list"}, KIVEMU_PATH);
    if (c.refusal) {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.err.find(std::string("kivemu: ") + c.refusal + "\nusage: kivemu"), 0u) << r.err;
      EXPECT_EQ(list.out, "") << "nothing was added";
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(list.out, "");
    if (!c.hit.empty()) EXPECT_EQ(runSplit(c.hit, KIVEMU_PATH).status, 3) << "the fault fires";
  }
}

// The help names the options each command takes, which controller takes
// which kinds of fault, and the exit statuses.
TEST_F(EmuProgram, HelpSaysWhichOptionsGoWithWhichCommand) {
  std::string help = runSplit({"--help"}, KIVEMU_PATH).out;
  size_t adaptec = help.find("an Adaptec controller:"), megaraid = help.find("a MegaRAID controller:");
  ASSERT_NE(adaptec, std::string::npos) << help;
  ASSERT_NE(megaraid, std::string::npos) << help;
  // Every kind, in its paragraph: the Adaptec SDK's kinds are sdk-*, StoreLib's sl-*.
  for (int k = int(kiv::emu::FaultKind::Busy); k <= int(kiv::emu::FaultKind::SlUninitError); ++k) {
    std::string name = kiv::emu::kindName(kiv::emu::FaultKind(k));
    SCOPED_TRACE(name);
    size_t at = help.find(" " + name);
    ASSERT_NE(at, std::string::npos);
    if (name.rfind("sdk-", 0) == 0) EXPECT_TRUE(at > adaptec && at < megaraid);
    else if (name.rfind("sl-", 0) == 0) EXPECT_GT(at, megaraid);
    else EXPECT_LT(at, adaptec);
  }
  for (const char* options : {"      short-transfer                     --bytes N\n",
                              "      latency                            --ms N\n",
                              "  fault add CONTROLLER KIND [--count N] [--code N]\n",
                              "  inquiry DEVICE [PAGE] [--len N] [--path N] [--raw]\n"})
    EXPECT_NE(help.find(options), std::string::npos) << options;
  size_t statuses = help.find("Exit status: ");
  ASSERT_NE(statuses, std::string::npos) << help;
  for (const char* status : {" 0 done", "; 1 a bad command line", "; 2 another failure", "; 3 the device", "; 20 the"})
    EXPECT_NE(help.find(status, statuses), std::string::npos) << status;
}

}  // namespace
