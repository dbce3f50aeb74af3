#include "sim_firmware.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "device_backend.h"
#include "fd_io.h"
#include "models.h"
#include "rig.h"
#include "scsi_opcodes.h"
#include "state_entries.h"

namespace kiv::emu {
namespace {

using nlohmann::json;

constexpr u8 PAGE_DOWNLOAD_MICROCODE = 0x0E;
constexpr u8 READ_BUFFER_DATA = 0x02;

// Download microcode status codes as these SIMs report them.
constexpr u8 MICROCODE_IDLE = 0x00;
constexpr u8 MICROCODE_IN_PROGRESS = 0x01;
constexpr u8 MICROCODE_COMPLETE = 0x11;  // complete: the SIM restarts with it
constexpr u8 MICROCODE_BUSY = 0x12;      // the image is being checked and written
constexpr u8 MICROCODE_FIELD_ERROR = 0x80;
constexpr u8 MICROCODE_FAILED = 0x85;
constexpr u8 MICROCODE_REFUSED = 0xF1;  // mode, buffer or image not for this SIM
constexpr u32 kMicrocodeHeader = 24;
constexpr u32 kMaxImage = 0x01000000;
// A SIM that is done answers so for this long before it restarts.
constexpr u64 kReportMs = 10000;

// --- Image files ------------------------------------------------------------------
//
// What a piece does to the files goes with the command's change of the
// state, which saving the state commits (SideSteps): a later piece is
// appended to the download's staging file and cut off again when the state
// is not saved; a first piece begins a download of the SIM's next number,
// whose staging file is a fresh one, removed again when the state is not
// saved; a whole image is linked to the image file the state will name
// before the save. The state store removes the files the saved state no
// longer names (the staging file of a download ended, an image that left
// the history). A process that dies between two steps leaves at worst a
// file no state names (removed by the next process that saves the state),
// or a download in progress whose staging file holds more or less than it
// took (its next piece is refused as one out of order): never a state that
// names an image file that is not there, nor a download that goes on in
// the file of another.

// The name of a SIM's file beside the state ("<state>.<name>"):
// "<sim>.<what>". The SIM's id is rig text, so a byte that could leave the
// state's directory or make two ids one name ('/' and '%', or anything but
// letters, digits, '.', '_' and '-') is written as %XX.
std::string simFileName(const std::string& id, const std::string& what) {
  std::string name;
  for (unsigned char ch : id) {
    if (std::isalnum(ch) || ch == '.' || ch == '_' || ch == '-') {
      name += char(ch);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", ch);
      name += hex;
    }
  }
  return name + "." + what;
}

// The path of a file beside the state ("<state>.<name>").
std::string besideState(const CommandContext& c, const std::string& name) { return c.stateFile + "." + name; }

std::string simFilePath(const CommandContext& c, const std::string& what) {
  return besideState(c, simFileName(c.target.id, what));
}

// The staging file of a download arriving: "staging<n>", n counting the
// SIM's downloads ("downloads" in its state, the download's "download").
std::string stagingName(const json& microcode) {
  auto d = microcode.find("download");
  return "staging" + std::to_string(d != microcode.end() && d->is_number_unsigned() ? d->get<u64>() : 0);
}
std::string stagingPath(const CommandContext& c, const json& microcode) {
  return simFilePath(c, stagingName(microcode));
}
bool arriving(const json& microcode) {
  return microcode.is_object() && microcode.contains("total") && !microcode.contains("received");
}

// false with `why` set when the piece cannot be written whole. A fresh file
// is a new one, never a file another name still holds.
bool writeAt(const std::string& path, u64 offset, const u8* data, u32 n, bool fresh, std::string& why) {
  if (fresh) ::unlink(path.c_str());
  bool notRegular = false;
  int fd = openRegularFile(path, O_WRONLY | O_CREAT | (fresh ? O_EXCL : 0), notRegular);
  if (fd < 0) {
    why = notRegular ? kNotRegularFile : std::strerror(errno);
    return false;
  }
  bool ok = ::lseek(fd, off_t(offset), SEEK_SET) >= 0 && platform::writeAll(fd, data, n);
  if (!ok) why = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    why = std::strerror(errno);
    return false;
  }
  return ok;
}

// An image file of the emulator's own that cannot be written (a full disk)
// ends the program, as the state file does: the command changes nothing.
[[noreturn]] void imageFileFailed(SideSteps& files, const std::string& path, const std::string& why) {
  files.failed("go on", "a firmware image file cannot be written (" + path + "): " + why);
}

// Adds a piece to the download `m` names; the file that holds it.
std::string stagePiece(CommandContext& c, const json& m, u32 offset, const u8* data, u32 n) {
  std::string staging = stagingPath(c, m);
  SideSteps& files = c.files;
  if (offset > 0) {
    files.undoUnlessSaved([staging, offset] { (void)::truncate(staging.c_str(), off_t(offset)); });
  } else {
    files.undoUnlessSaved([staging] { ::unlink(staging.c_str()); });
  }
  std::string why;
  if (!writeAt(staging, offset, data, n, offset == 0, why)) imageFileFailed(files, staging, why);
  return staging;
}

// The bytes of the image that has arrived so far: none when something but
// a regular file stands in the staging file's place (a link, a FIFO), which
// is never followed.
std::optional<u64> stagedBytes(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return u64(st.st_size);
}

// Bytes of an image file; a file that is gone or is not a regular file
// (never waited on) is an image the SIM lost.
std::vector<u8> readAt(const std::string& path, u64 offset, u32 n) {
  std::vector<u8> out(n);
  bool notRegular = false;
  int fd = openRegularFile(path, O_RDONLY, notRegular);
  if (fd < 0) throw ScsiError{0x4, 0x44, 0x00};
  ssize_t got = ::pread(fd, out.data(), n, off_t(offset));
  ::close(fd);
  out.resize(got > 0 ? size_t(got) : 0);
  return out;
}

// --- The image a SIM holds before any download ---------------------------------------

u32 seedOf(const std::string& id) {
  u32 h = 2166136261u;
  for (char ch : id) h = (h ^ u8(ch)) * 16777619u;
  return h;
}

std::vector<u8> builtInImage(const SimSpec& sim, const FirmwareInfo& fw, const std::string& revision,
                             u64 offset, u32 n) {
  u32 size = sim.download.imageSize;
  std::vector<u8> header(fw.headerSize, 0);
  putText(&header[kImageRevisionAt], revision, 4);
  u8* field = &header[fw.sizeAt];
  for (u32 k = 0; k < fw.sizeBytes; ++k) field[k] = u8(size >> (8 * k));
  u32 seed = seedOf(sim.id);
  std::vector<u8> out(n);
  for (u32 k = 0; k < n; ++k) {
    u64 i = offset + k;
    if (i < header.size()) {
      out[k] = header[size_t(i)];
    } else {
      u32 x = u32(i) * 2654435761u ^ seed;
      out[k] = u8(x ^ (x >> 13) ^ (x >> 24));
    }
  }
  return out;
}

// --- What a completed download left -------------------------------------------------

const json* historyOf(const json& enclosureState, int simIndex) {
  if (!enclosureState.is_object() || !enclosureState.contains("simFirmware")) return nullptr;
  const json& all = enclosureState.at("simFirmware");
  if (!all.is_array() || size_t(simIndex) >= all.size()) return nullptr;
  return &all.at(size_t(simIndex));
}

// The latest image in effect at that time, or null for the built-in one.
const json* imageNow(const json& enclosureState, int simIndex, u64 nowMs) {
  const json* list = historyOf(enclosureState, simIndex);
  if (!list) return nullptr;
  for (auto it = list->rbegin(); it != list->rend(); ++it)
    if (it->value("fromMs", u64(0)) <= nowMs) return &*it;
  return nullptr;
}

const FirmwareInfo& firmwareOf(const SesPageContext& s) { return *s.enclosure.model->firmware; }

bool accepts(const FirmwareInfo& fw, u8 mode, u8 bufferId) {
  bool knownMode = std::find(fw.modes.begin(), fw.modes.end(), mode) != fw.modes.end();
  return knownMode && (bufferId == fw.bothBoardsBuffer || bufferId == fw.oneBoardBuffer);
}

u64 restartEnd(const SimSpec& sim, u64 completeAt) {
  return completeAt + kReportMs + u64(sim.download.restartSeconds) * 1000;
}

// A whole image arrived (in the file `whole`): the SIM checks it for
// busySeconds, then takes it (for both SIMs when the buffer says so) or fails.
void completeDownload(SesPageContext& s, json& m, u32 total, const std::string& whole) {
  const SimSpec& sim = s.sim;
  u64 completeAt = s.command.nowMs + u64(sim.download.busySeconds) * 1000;
  // Each image the enclosure takes gets a number of its own: past the last
  // one it takes none, and the download fails as the rig's failing SIMs do.
  u64 images = s.state.value("imageCount", u64(0));
  bool failed = sim.download.outcome == SimSpec::DownloadOutcome::Failed || images == kCountTop;
  m["status"] = MICROCODE_BUSY;
  m["completeAtMs"] = completeAt;
  m["outcome"] = failed ? "failed" : "done";
  if (failed) return;
  u64 count = countedOnce(images);
  s.state["imageCount"] = count;
  // Named after the SIM that took it: each enclosure counts its own images.
  std::string name = simImageName(s.enclosure, {size_t(s.simIndex), count});
  std::string image = besideState(s.command, name);
  // No saved state names an image of this number yet: a file there was left
  // by a command whose state was never saved.
  ::unlink(image.c_str());
  if (::link(whole.c_str(), image.c_str()) != 0) imageFileFailed(s.command.files, image, std::strerror(errno));
  s.command.files.undoUnlessSaved([image] { ::unlink(image.c_str()); });
  std::vector<u8> head = readAt(image, 0, kImageRevisionAt + 4);
  std::string revision = imageRevision(head.data(), u32(head.size()));

  u64 from = completeAt + kReportMs, until = restartEnd(sim, completeAt);
  bool both = m.value("bufferId", -1) == firmwareOf(s).bothBoardsBuffer;
  json& all = s.state["simFirmware"];
  if (!all.is_array()) all = json::array();
  while (all.size() < s.enclosure.sims.size()) all.push_back(json::array());
  for (size_t k = 0; k < s.enclosure.sims.size(); ++k) {
    if (!both && int(k) != s.simIndex) continue;
    const SimSpec& target = s.enclosure.sims[k];
    std::string rev = revision.empty() ? simRevisionNow(s.state, target, int(k), s.command.nowMs) : revision;
    json& list = all[k];
    list.push_back({{"revision", rev}, {"image", name}, {"size", total}, {"fromMs", until},
                    {"restartFromMs", from}, {"restartUntilMs", until}});
    while (list.size() > kSimHistory) list.erase(list.begin());
  }
}

// --- Download Microcode Control and Status (0x0E) -------------------------------------

void writeMicrocode(SesPageContext& s, const u8* page, u32 len) {
  if (len < kMicrocodeHeader) throw parameterListLengthError();
  if (page[1] != 0) throw invalidFieldInParameters();  // the primary subenclosure only
  u8 mode = page[8], bufferId = page[11];
  u32 offset = getBe32(&page[12]), total = getBe32(&page[16]), n = getBe32(&page[20]);
  if (n > len - kMicrocodeHeader) throw parameterListLengthError();
  json& m = s.command.targetState["microcode"];
  if (!accepts(firmwareOf(s), mode, bufferId) ||
      s.sim.download.outcome == SimSpec::DownloadOutcome::Refused) {
    m = {{"status", MICROCODE_REFUSED}};
    throw invalidFieldInParameters();
  }
  // While an image arrives its staging file counts the bytes received, so
  // that a piece changes nothing else; a whole image notes its size. A
  // first piece begins the SIM's next download.
  if (offset == 0) {
    json& count = s.command.targetState["downloads"];
    u64 download = count.is_number_unsigned() && count.get<u64>() < UINT32_MAX ? count.get<u64>() + 1 : 1;
    count = download;
    m = {{"mode", mode}, {"bufferId", bufferId}, {"total", total}, {"download", download}};
  }
  std::optional<u64> staged = u64(0);
  if (offset > 0 && arriving(m)) {
    std::string staging = stagingPath(s.command, m);
    staged = stagedBytes(staging);
    if (!staged) imageFileFailed(s.command.files, staging, kNotRegularFile);
  }
  bool follows = arriving(m) && m.value("mode", -1) == mode && m.value("bufferId", -1) == bufferId &&
                 m.value("total", u32(0)) == total && *staged == offset;
  if (!follows || total == 0 || total > kMaxImage || n > total - offset) {
    // A piece that does not fit discards the image, as the SIM does.
    m = {{"status", MICROCODE_FIELD_ERROR}};
    throw invalidFieldInParameters();
  }
  std::string held = stagePiece(s.command, m, offset, page + kMicrocodeHeader, n);
  m["scripted"] = 0;
  if (offset + n < total) {
    m["status"] = MICROCODE_IN_PROGRESS;
    return;
  }
  m["received"] = total;
  if (!s.sim.microcodeStatus.empty()) {
    m["status"] = MICROCODE_COMPLETE;  // the rig scripts what follows
  } else {
    completeDownload(s, m, total, held);
  }
}

// The status of the download: a whole image reports the rig's scripted
// sequence, one byte per read, the last one staying; else what its virtual
// time says.
u8 microcodeStatus(SesPageContext& s) {
  auto found = s.command.targetState.find("microcode");
  if (found == s.command.targetState.end() || !found->is_object()) return MICROCODE_IDLE;
  json& m = *found;
  u8 status = m.value("status", MICROCODE_IDLE);
  const std::vector<u8>& script = s.sim.microcodeStatus;
  if (status == MICROCODE_COMPLETE && !script.empty()) {
    return script[size_t(countRead(s.command, m, s.command.processState, "scripted", script.size() - 1))];
  }
  if (!m.contains("completeAtMs")) return status;
  u64 now = s.command.nowMs, completeAt = m.value("completeAtMs", u64(0));
  if (now < completeAt) return MICROCODE_BUSY;
  if (m.value("outcome", "") == "failed") return MICROCODE_FAILED;
  return now < restartEnd(s.sim, completeAt) ? MICROCODE_COMPLETE : MICROCODE_IDLE;
}

std::vector<u8> readMicrocode(SesPageContext& s) {
  std::vector<u8> p(kMicrocodeHeader);
  p[0] = PAGE_DOWNLOAD_MICROCODE;
  putBe16(&p[2], u32(p.size() - 4));
  u8* d = &p[8];  // the primary subenclosure's descriptor
  d[1] = 0;
  d[2] = microcodeStatus(s);
  putBe32(&d[4], kMaxImage);
  const json& m = s.command.targetState.value("microcode", json());
  if (m.is_object()) {
    d[11] = m.value("bufferId", u8(0));
    u64 received = arriving(m) ? stagedBytes(stagingPath(s.command, m)).value_or(0) : m.value("received", u32(0));
    putBe32(&d[12], u32(received));
  }
  return p;
}

// --- READ BUFFER: the SIM's image ---------------------------------------------------

void readImage(CommandContext& c, const CommandHandler& other) {
  const FirmwareInfo& fw = *c.target.enclosure->model->firmware;
  u8 mode = c.cdb[1] & 0x1F, bufferId = c.cdb[2];
  if (mode != READ_BUFFER_DATA || bufferId != fw.readBackBuffer) {
    if (!other) throw invalidFieldInCdb();
    return other(c);
  }
  u32 offset = getBe24(&c.cdb[3]), alloc = getBe24(&c.cdb[6]);
  const SimSpec& sim = *c.target.sim;
  const json* image = imageNow(c.enclosureState, c.target.simIndex, c.nowMs);
  u64 size = image ? image->value("size", u64(0)) : sim.download.imageSize;
  if (offset > size) throw invalidFieldInCdb();
  u32 n = u32(std::min<u64>(alloc, size - offset));
  if (image) {
    std::optional<std::string> file = simImageFile(image->value("image", ""), *c.rig, *c.target.enclosure);
    if (!file) throw ScsiError{0x4, 0x44, 0x00};  // the load takes no other name
    c.respond(readAt(besideState(c, *file), offset, n), alloc);
  } else {
    std::string revision = simRevisionNow(c.enclosureState, sim, c.target.simIndex, c.nowMs);
    c.respond(builtInImage(sim, fw, revision, offset, n), alloc);
  }
}

}  // namespace

std::string imageRevision(const u8* image, u32 len) {
  if (len < kImageRevisionAt + 4) return "";
  std::string rev(reinterpret_cast<const char*>(image + kImageRevisionAt), 4);
  for (char ch : rev)
    if (ch < 0x21 || ch > 0x7E) return "";
  return rev;
}

std::optional<SimImage> simImageNamed(const std::string& name, const Rig& rig, const EnclosureSpec& e) {
  // What follows "<sim>.image": the image's number, 20 digits at most (the
  // count stops at 2^64 - 1), no leading zero.
  size_t digitsAt = name.find_last_not_of("0123456789") + 1;  // npos + 1: all digits
  std::string digits = name.substr(digitsAt);
  if (digits.empty() || digits.size() > 20 || digits[0] == '0') return std::nullopt;
  errno = 0;
  unsigned long long number = std::strtoull(digits.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  // What stands before it: "<sim>.image" (the name beside the state), or a
  // path that ends in it after a '.'. The SIM is the one of the longest such
  // name of the rig that fits: an id that ends in another ("x.plv0" and
  // "plv0") names its own SIM's images.
  std::string_view stem(name.data(), digitsAt);
  auto fits = [&](const std::string& lead) {
    return stem.ends_with(lead) && (stem.size() == lead.size() || stem[stem.size() - lead.size() - 1] == '.');
  };
  const EnclosureSpec* owner = nullptr;
  size_t sim = 0, longest = 0;
  for (const EnclosureSpec& other : rig.enclosures)
    for (size_t k = 0; k < other.sims.size(); ++k) {
      std::string lead = simFileName(other.sims[k].id, "image");
      if (lead.size() > longest && fits(lead)) {
        owner = &other;
        sim = k;
        longest = lead.size();
      }
    }
  if (!owner || owner->id != e.id) return std::nullopt;
  return SimImage{sim, u64(number)};
}

std::string simImageName(const EnclosureSpec& e, const SimImage& image) {
  return simFileName(e.sims.at(image.sim).id, "image" + std::to_string(image.number));
}

std::optional<std::string> simImageFile(const std::string& name, const Rig& rig, const EnclosureSpec& e) {
  std::optional<SimImage> named = simImageNamed(name, rig, e);
  if (!named) return std::nullopt;
  return simImageName(e, *named);
}

std::string simRevisionNow(const json& enclosureState, const SimSpec& sim, int simIndex, u64 nowMs) {
  const json* image = imageNow(enclosureState, simIndex, nowMs);
  return image ? image->value("revision", sim.revision) : sim.revision;
}

bool simRestarting(const json& enclosureState, int simIndex, u64 nowMs) {
  const json* list = historyOf(enclosureState, simIndex);
  if (!list) return false;
  for (const json& e : *list)
    if (e.value("restartFromMs", u64(0)) <= nowMs && nowMs < e.value("restartUntilMs", u64(0)))
      return true;
  return false;
}

namespace {

// The names beside the state of the images a state's SIM histories name.
// (A state is also read at the program's exit: nothing here is a static.)
void imagesNamed(const json& state, const Rig& rig, std::set<std::string>& names) {
  auto enclosures = state.find("enclosures");
  if (enclosures == state.end() || !enclosures->is_object()) return;
  for (const EnclosureSpec& spec : rig.enclosures) {
    auto enclosure = enclosures->find(spec.id);
    if (enclosure == enclosures->end() || !enclosure->is_object()) continue;
    auto lists = enclosure->find("simFirmware");
    if (lists == enclosure->end() || !lists->is_array()) continue;
    for (const json& list : *lists) {
      if (!list.is_array()) continue;
      for (const json& entry : list) {
        auto image = entry.is_object() ? entry.find("image") : entry.end();
        if (image == entry.end() || !image->is_string()) continue;
        if (std::optional<std::string> file = simImageFile(image->get<std::string>(), rig, spec)) names.insert(*file);
      }
    }
  }
}

// Whether `rest` is what follows "<sim>." in the name of a file a SIM keeps.
bool simFileKind(const std::string& rest) {
  auto numbered = [&](const char* kind) {
    size_t n = std::strlen(kind);
    return rest.starts_with(kind) && rest.find_first_not_of("0123456789", n) == std::string::npos;
  };
  return (numbered("image") && rest.size() > 5) || numbered("staging") || rest == "staging.new";
}

}  // namespace

SideFiles simSideFiles(const Rig& rig) {
  std::vector<std::string> sims, leads;  // each SIM's id, and what its files' names begin with
  for (const auto& e : rig.enclosures)
    for (const auto& sim : e.sims) {
      sims.push_back(sim.id);
      leads.push_back(simFileName(sim.id, ""));
    }
  SideFiles files;
  files.ours = [leads](const std::string& name) {
    for (const std::string& lead : leads)
      if (name.starts_with(lead) && simFileKind(name.substr(lead.size()))) return true;
    return false;
  };
  files.named = [sims, &rig](const json& state) {
    std::set<std::string> names;
    // The images of the SIMs' histories.
    imagesNamed(state, rig, names);
    // The staging file of each download arriving.
    auto targets = state.is_object() ? state.find("targets") : state.end();
    for (const std::string& id : sims) {
      if (targets == state.end() || !targets->is_object() || !targets->contains(id)) continue;
      const json& t = targets->at(id);
      auto m = t.is_object() ? t.find("microcode") : t.end();
      if (m != t.end() && arriving(*m)) names.insert(simFileName(id, stagingName(*m)));
    }
    return names;
  };
  return files;
}

void registerSimFirmware() {
  registerSesPage("", PAGE_DOWNLOAD_MICROCODE, readMicrocode, writeMicrocode);
  CommandHandler other = registeredCommand(TargetKind::Ses, "", OP_READ_BUFFER);
  registerCommand(TargetKind::Ses, "", OP_READ_BUFFER,
                  [other](CommandContext& c) { readImage(c, other); });
}

}  // namespace kiv::emu
