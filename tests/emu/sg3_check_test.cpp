// The independent check: sg3-utils decodes the emulator's answers for the
// demo rig and for a rig of every model, and the decoded fields equal the
// rig's.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/discovery/discovery.h"
#include "core/ops/element_ops.h"
#include "core/ops/interposer.h"
#include "core/send/scsi_commands.h"
#include "emu_fixture.h"
#include "fruid_pages.h"

namespace kiv::emu::test {
namespace {

// Base fixture that runs the sg3_utils command-line tools over the emulator's raw answers.
// decode() turns a byte answer into the tools' hex input format, runs the named tool on it and
// hands back everything it printed. Tests then look for the decoded field texts in that output.
// hex64 formats SAS addresses and identifiers the way those tools print them, so the two can be
// compared.
class Sg3Decoder : public EmuTest {
 protected:
  // Writes the bytes as the tools' ASCII hex and returns what the tool prints.
  std::string decode(const std::vector<u8>& bytes, const std::string& tool, const std::string& options) {
    // Each byte becomes two lowercase hex digits followed by a space, and every sixteenth byte is
    // followed by a newline instead. For example, 20 bytes give one full line of 16 and a second
    // line of 4, and the newline added below closes that second line.
    std::string hex;
    // Room for two hex digits plus the terminating null.
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
      std::snprintf(b, sizeof b, "%02x", bytes[i]);
      hex += std::string(b) + (i % 16 == 15 ? "\n" : " ");
    }
    // The returned path is what --inhex reads. A tool given --inhex decodes the bytes in that file
    // instead of querying a device.
    std::string file = dir_.write("answer.hex", hex + "\n");
    // Line-buffered, so that a remark on standard error never splits a line.
    std::string cmd = "stdbuf -oL " + tool + " --inhex=" + file + " " + options + " 2>&1";
    // If popen fails, EXPECT_NE records the failure but the test goes on. The read loop and pclose
    // below are guarded on p, so in that case the method returns an empty string and every
    // following EXPECT_HAS fails.
    FILE* p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) {
      // A nonzero exit status from the tool fails the test, and the failure message shows both the
      // command and its output.
      EXPECT_EQ(pclose(p), 0) << cmd << "\n" << out;
    }
    return out;
  }
  // Always 16 zero-padded digits. For example, 0x5001e67700aa2000 prints as "5001e67700aa2000", or
  // as "5001E67700AA2000" with upper set. Uppercase is used where a SIM's serial number is its SAS
  // address.
  static std::string hex64(u64 v, bool upper = false) {
    char b[20];
    std::snprintf(b, sizeof b, upper ? "%016llX" : "%016llx", static_cast<unsigned long long>(v));
    return b;
  }
};

// Plain substring search over the tool's output. On a miss, the failure message shows the missing
// text followed by the whole output.
#define EXPECT_HAS(text, what) EXPECT_NE((text).find(what), std::string::npos) << "missing \"" << (what) << "\" in\n" << (text)

// The standard pages of every device, on the demo rig and on a rig of every model.
class Sg3Check : public Sg3Decoder, public testing::WithParamInterface<const char*> {
 protected:
  // Each parameter is a rig file, so every TEST_P of this suite runs once per rig and checks all
  // of that rig's targets.
  void SetUp() override { installSourceRig(GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(Rigs, Sg3Check, testing::Values("rigs/demo.json", "rigs/all-models.json"));

TEST_P(Sg3Check, StandardInquiryOfEveryDevice) {
  for (const Target& t : emu_->targets()) {
    std::string out = decode(ask(t.id, inquiryCdb(-1, 255)), "sg_inq", "");
    // A target without a SIM is treated as a disk, and t.disk is then dereferenced without a
    // check.
    if (t.sim) {
      EXPECT_HAS(out, "enclosure services device");
      EXPECT_HAS(out, "EncServ=1");
      EXPECT_HAS(out, "Vendor identification: " + t.enclosure->vendor);
      EXPECT_HAS(out, "Product identification: " + t.enclosure->product);
      EXPECT_HAS(out, "Product revision level: " + t.sim->revision);
    } else {
      EXPECT_HAS(out, "Peripheral device type: disk");
      EXPECT_HAS(out, "Vendor identification: " + t.disk->vendor);
      EXPECT_HAS(out, "Product identification: " + t.disk->product);
      EXPECT_HAS(out, "Product revision level: " + t.disk->revision);
      // MultiP=1 is expected only for a disk that has more than one path.
      EXPECT_HAS(out, std::string("MultiP=") + (t.disk->paths.size() > 1 ? "1" : "0"));
    }
  }
}

TEST_P(Sg3Check, VpdPagesOfEveryDevicePath) {
  for (const Target& t : emu_->targets()) {
    // The supported-pages list must name pages 0x80 and 0x83, both of which are read next.
    std::string supported = decode(ask(t.id, inquiryCdb(0x00, 255)), "sg_vpd", "--page=0x00");
    EXPECT_HAS(supported, "Unit serial number");
    EXPECT_HAS(supported, "Device identification");
    std::string serial = decode(ask(t.id, inquiryCdb(0x80, 255)), "sg_vpd", "--page=0x80");
    // A SIM's serial number is its SAS address.
    EXPECT_HAS(serial, "Unit serial number: " + (t.disk ? t.disk->serial : hex64(t.sim->sasAddress, true)));
    for (size_t path = 0; path < t.addresses().size(); ++path) {
      // The last argument picks which of the target's addresses answers. This lets each path's
      // device identification page be decoded on its own.
      std::string id = decode(ask(t.id, inquiryCdb(0x83, 255), 255, int(path)), "sg_vpd", "--page=0x83");
      EXPECT_HAS(id, "Addressed logical unit:");
      EXPECT_HAS(id, "Target port:");
      if (t.disk) {
        // The disk's NAA name, in lowercase with a 0x prefix, the form sg_vpd prints.
        EXPECT_HAS(id, "0x" + hex64(t.disk->naa));
        EXPECT_HAS(id, "0x" + hex64(t.disk->paths[path].sasAddress));
        EXPECT_HAS(id, "Serial Attached SCSI");
        // Relative target ports count from 1, so path 0 is expected as port 0x1 and path 1 as 0x2.
        EXPECT_HAS(id, "Relative target port: 0x" + std::to_string(path + 1));
      } else {
        EXPECT_HAS(id, "0x" + hex64(t.sim->sasAddress));
      }
    }
  }
}

TEST_P(Sg3Check, ConfigurationPageOfEverySim) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    const EnclosureSpec& e = *t.enclosure;
    std::string out = decode(ask(t.id, rcvDiagCdb(0x01, 4096)), "sg_ses", "--status --page=cf");
    // simIndex counts from 0, while sg_ses prints the relative process id counting from 1. So the
    // second SIM of two is expected as "relative ES process id: 2, number of ES processes: 2".
    EXPECT_HAS(out, "relative ES process id: " + std::to_string(t.simIndex + 1) +
                        ", number of ES processes: " + std::to_string(e.sims.size()));
    EXPECT_HAS(out, "number of type descriptor headers: " + std::to_string(e.model->elements.size()));
    EXPECT_HAS(out, "enclosure logical identifier (hex): " + hex64(e.logicalId));
    EXPECT_HAS(out, "enclosure vendor: " + e.vendor);
    EXPECT_HAS(out, "product: " + e.product);
    EXPECT_HAS(out, "rev: " + t.sim->revision);
    // Element types in order, each with its count and text.
    size_t at = 0;
    for (const auto& el : e.model->elements) {
      // The six spaces match sg_ses's indentation of the text line below its count line. The count
      // and the text therefore have to belong to the same type descriptor to match.
      std::string entry = "number of possible elements: " + std::to_string(el.count) + "\n      text: " + el.text;
      size_t found = out.find(entry, at);
      EXPECT_NE(found, std::string::npos) << entry << "\nin\n" << out;
      // Each match moves the search start past itself, so the types must appear in the model's
      // order. On a miss the start stays where it was, so the types after it are still checked.
      if (found != std::string::npos) at = found + entry.size();
    }
  }
}

TEST_P(Sg3Check, SupportedPagesOfEverySim) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    std::string out = decode(ask(t.id, rcvDiagCdb(0x00, 4096)), "sg_ses", "--status --page=sdp");
    // Every SIM, on both rigs, must list all six of these pages.
    for (const char* name : {"Supported Diagnostic Pages", "Configuration (SES)", "Enclosure Status/Control (SES)",
                             "String In/Out (SES)", "Additional Element Status (SES-2)", "Subenclosure Nickname"})
      EXPECT_HAS(out, name);
  }
}

// Every model: sg_ses decodes the status pages by the configuration page's
// type descriptor headers, and what it reads equals the rig's state.
class Sg3ModelCheck : public Sg3Decoder {
 protected:
  // A rig with every model, so the element layouts of all models are decoded.
  void SetUp() override { installSourceRig("rigs/all-models.json"); }

  // sg_ses's text per element: for each type (in configuration page order)
  // the lines of each individual element descriptor.
  using Decoded = std::vector<std::vector<std::string>>;
  // Splits sg_ses's output into element types and, within each type, the descriptors of its
  // elements. An "Element type:" line opens a new type. An "Element N descriptor:" line opens a
  // new element and collects the lines that follow it. An "Overall descriptor:" line and the lines
  // before the first type are dropped, because current is null while they are read.
  static Decoded elementsOf(const std::string& out) {
    Decoded types;
    std::istringstream lines(out);
    std::string line;
    std::string* current = nullptr;
    while (std::getline(lines, line)) {
      if (line.find("Element type:") != std::string::npos) {
        types.emplace_back();
        current = nullptr;
      } else if (line.find("Overall descriptor:") != std::string::npos) {
        current = nullptr;
      } else if (!types.empty() && line.find("Element ") != std::string::npos &&
                 line.find(" descriptor:") != std::string::npos) {
        types.back().emplace_back();
        current = &types.back().back();
      } else if (current) {
        *current += line + "\n";
      }
    }
    return types;
  }

  static std::string statusText(const std::string& rigStatus) {
    static const std::map<std::string, std::string> names = {
        {"ok", "OK"},           {"critical", "Critical"},         {"noncritical", "Noncritical"},
        {"unrecoverable", "Unrecoverable"}, {"notInstalled", "Not installed"}, {"unknown", "Unknown"},
        {"notAvailable", "Not available"},  {"noAccess", "No access allowed"}};
    // names.at throws for a word missing from this table, and gtest reports that as a failure of
    // the test.
    return "status: " + names.at(rigStatus);
  }
  // For example, bit("Ident", true) gives "Ident=1".
  static std::string bit(const char* name, bool on) { return std::string(name) + "=" + (on ? "1" : "0"); }

  std::vector<u8> pages(const std::string& sim, std::initializer_list<u8> codes) {
    std::vector<u8> all;
    for (u8 c : codes) {
      // Every page is read with an 8192-byte allocation length, and the pages are joined in the
      // order given. The configuration page comes first because sg_ses decodes the status pages
      // that follow by its type descriptor headers.
      std::vector<u8> p = ask(sim, rcvDiagCdb(c, 8192), 8192);
      all.insert(all.end(), p.begin(), p.end());
    }
    return all;
  }

  // The expected text of one element of the rig's state.
  static std::vector<std::string> expected(const Target& t, u8 type, size_t i, const nlohmann::json& el,
                                           bool diskThere) {
    // A flag missing from the rig's element counts as 0.
    auto on = [&](const char* key) { return el.value(key, false); };
    std::string status = el.value("status", "ok");
    switch (type) {
      case ELEMENT_DEVICE_SLOT:
        // An empty slot is expected as "Not installed" whatever status the rig gives it.
        return {statusText(diskThere ? status : "notInstalled"), "Slot address: " + std::to_string(i),
                bit("Ident", on("ident")), bit("RMV", on("remove")), bit("Fault sensed", on("fault")),
                bit("Device off", on("deviceOff"))};
      case ELEMENT_POWER_SUPPLY:
        // Fail is expected to be set when either the AC fail or the DC fail flag is set.
        return {statusText(status), bit("Ident", on("ident")), bit("AC fail", on("acFail")),
                bit("DC fail", on("dcFail")), bit("Fail", on("acFail") || on("dcFail")), bit("Off", on("off")),
                bit("Requested on", !on("off") && status != "notInstalled")};
      case ELEMENT_COOLING:
        return {statusText(status), bit("Ident", on("ident")),
                "Actual speed=" + std::to_string(el["rpm"].get<int>() / 10 * 10) + " rpm"};
      case ELEMENT_TEMPERATURE: {
        // The status word chooses failure or warning, and the under flag chooses which side. For
        // example, "critical" with under unset gives OT failure=1 and the other three bits 0.
        bool under = on("under"), crit = status == "critical", warn = status == "noncritical";
        return {statusText(status), bit("Ident", on("ident")),
                "Temperature=" + std::to_string(el["celsius"].get<int>()) + " C", bit("OT failure", crit && !under),
                bit("UT failure", crit && under), bit("OT warning", warn && !under), bit("UT warning", warn && under)};
      }
      case ELEMENT_VOLTAGE: {
        bool under = on("under"), crit = status == "critical", warn = status == "noncritical";
        int mv = el["millivolts"].get<int>();
        char volts[32];
        // Hundredths are truncated: 12050 mV prints as "12.05 volts" and 3300 mV as "3.30 volts".
        std::snprintf(volts, sizeof volts, "Voltage: %d.%02d volts", mv / 1000, mv % 1000 / 10);
        return {statusText(status), bit("Ident", on("ident")), volts, bit("Crit Over", crit && !under),
                bit("Crit Under", crit && under), bit("Warn Over", warn && !under), bit("Warn Under", warn && under)};
      }
      case ELEMENT_ESC_ELECTRONICS:
        // Report is expected only on the controller element whose index equals this SIM's own
        // index.
        return {statusText(status), bit("Ident", on("ident")), bit("Report", int(i) == t.simIndex)};
      case ELEMENT_ENCLOSURE:
      case ELEMENT_SAS_CONNECTOR:
      case ELEMENT_SAS_EXPANDER:
        // For these types only the status and the Ident bit are compared.
        return {statusText(status), bit("Ident", on("ident"))};
      default:
        return {statusText(status)};
    }
  }

  // Maps an element type to its list's key in the rig state. Any type not listed here falls
  // through to "sasConnectors".
  static const char* kindKey(u8 type) {
    switch (type) {
      case ELEMENT_DEVICE_SLOT: return "slots";
      case ELEMENT_POWER_SUPPLY: return "powerSupplies";
      case ELEMENT_COOLING: return "fans";
      case ELEMENT_TEMPERATURE: return "temperatureSensors";
      case ELEMENT_AUDIBLE_ALARM: return "alarms";
      case ELEMENT_ESC_ELECTRONICS: return "controllers";
      case ELEMENT_ENCLOSURE: return "enclosureElement";
      case ELEMENT_VOLTAGE: return "voltageSensors";
      case ELEMENT_SAS_EXPANDER: return "sasExpanders";
      default: return "sasConnectors";
    }
  }

  // sg_ses's decoding of the SIM's status page, element by element, equals
  // the rig's state.
  void expectStatusPageEqualsRig(const Target& t) {
    const EnclosureSpec& e = *t.enclosure;
    // Page 0x01 is read before page 0x02, so sg_ses can lay out the status elements by type.
    std::string out = decode(pages(t.id, {0x01, 0x02}), "sg_ses", "--status --page=es");
    EXPECT_HAS(out, "Enclosure Status diagnostic page:");
    Decoded types = elementsOf(out);
    // An ASSERT here returns from this method only, so the caller goes on to the next SIM.
    ASSERT_EQ(types.size(), e.model->elements.size()) << t.id;
    for (size_t k = 0; k < types.size(); ++k) {
      const ElementTypeDef& def = e.model->elements[k];
      ASSERT_EQ(types[k].size(), def.count) << t.id << " type " << int(def.type);
      const nlohmann::json& list = e.initialState["elements"][kindKey(def.type)];
      for (size_t i = 0; i < types[k].size(); ++i) {
        // Elements beyond the rig's list are compared as an empty object, so their status defaults
        // to ok and their flags to 0.
        nlohmann::json el = i < list.size() ? list[i] : nlohmann::json::object();
        // Whether a disk sits in the slot matters only for device slots, but it is looked up for
        // every type.
        for (const std::string& want : expected(t, def.type, i, el, diskIn(e, i) != nullptr))
          EXPECT_HAS(types[k][i], want) << t.id << " type " << int(def.type) << " element " << i;
      }
    }
  }

  // Linear search of the rig's disks by enclosure id and slot. It returns null for an empty slot.
  const DiskSpec* diskIn(const EnclosureSpec& e, size_t slot) {
    for (const auto& d : emu_->rig().disks)
      if (d.enclosure == e.id && d.slot == int(slot)) return &d;
    return nullptr;
  }
};

// Each model key counts once, so the rig must hold at least one enclosure of every registered
// model.
TEST_F(Sg3ModelCheck, RigHoldsEveryModel) {
  std::set<std::string> models;
  for (const auto& e : emu_->rig().enclosures) models.insert(e.model->key);
  EXPECT_EQ(models.size(), allModels().size());
}

TEST_F(Sg3ModelCheck, StatusPageElementsEqualTheRigsState) {
  for (const Target& t : emu_->targets())
    if (t.sim) expectStatusPageEqualsRig(t);
}

// Every status word on every kind of element of every model is its SES-2
// element status code, as sg_ses names it: unrecoverable 4, unknown 6 and no
// access 8 among them.
TEST_F(Sg3ModelCheck, EveryStatusWordIsItsStatusCode) {
  // The eight rig words that statusText maps to sg_ses's status names.
  static const char* const kWords[] = {"ok",      "critical",     "noncritical", "unrecoverable",
                                       "notInstalled", "unknown", "notAvailable", "noAccess"};
  // Without KIV_SOURCE_DIR set, the rig is read relative to the working directory.
  const char* src = std::getenv("KIV_SOURCE_DIR");
  nlohmann::json rig = nlohmann::json::parse(std::ifstream(std::string(src ? src : ".") + "/rigs/all-models.json"));
  for (auto& e : rig["enclosures"]) {
    const ModelInfo* model = findModel(e["model"].get<std::string>());
    ASSERT_NE(model, nullptr);
    for (size_t k = 0; k < model->elements.size(); ++k) {
      const ElementTypeDef& def = model->elements[k];
      nlohmann::json& list = e[kindKey(def.type)];
      for (int i = 0; i < def.count; ++i) {
        // Element lists come by index or, in older rigs, as arrays from element 0.
        nlohmann::json& el = list.is_array() ? list[size_t(i)] : list[std::to_string(i)];
        // Cycling by element index plus type index spreads all eight words across each model. For
        // example, type 1, element 2 gets word 3, "unrecoverable".
        el["status"] = kWords[(size_t(i) + k) % std::size(kWords)];
      }
    }
  }
  // The edited rig replaces the one the fixture installed.
  install(rig.dump());
  std::set<std::string> words;
  for (const auto& e : emu_->rig().enclosures)
    for (const auto& [kind, list] : e.initialState["elements"].items())
      for (const auto& el : list) words.insert(el.value("status", "ok"));
  // All eight words have to survive loading into the parsed state before the status pages are
  // compared.
  EXPECT_EQ(words.size(), std::size(kWords));
  for (const Target& t : emu_->targets())
    if (t.sim) expectStatusPageEqualsRig(t);
}

// sg_ses decodes the element descriptor page of every model that has one:
// each type's overall text, then each element's, in configuration order.
TEST_F(Sg3ModelCheck, ElementDescriptorPageNamesEveryElement) {
  // Counts the SIMs that were checked, so the test fails rather than passes if no model offers
  // page 0x07.
  int decoded = 0;
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    std::vector<u8> supported = ask(t.id, rcvDiagCdb(0x00, 512));
    // The list of supported pages starts after the page's 4-byte header.
    if (std::find(supported.begin() + 4, supported.end(), 0x07) == supported.end()) continue;
    std::string out = decode(pages(t.id, {0x01, 0x07}), "sg_ses", "--status --page=ed");
    EXPECT_HAS(out, "Element Descriptor");
    size_t at = 0;
    for (const auto& el : t.enclosure->model->elements) {
      // Index -1 stands for the type's overall descriptor, whose text is the type's own text.
      // Indices from 0 up give each element's text.
      for (int i = -1; i < el.count; ++i) {
        std::string text = i < 0 ? std::string(el.text) : elementDescriptorText(el.type, el.text, i);
        size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << t.id << ": " << text << " in\n" << out;
        // Each match moves the search start past itself, so the texts must appear in configuration
        // order. An ASSERT miss ends the whole test.
        at = found + text.size();
      }
    }
    ++decoded;
  }
  EXPECT_GT(decoded, 0);
}

TEST_F(Sg3ModelCheck, AdditionalStatusNamesEachDiskBySlotAndAddress) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    const EnclosureSpec& e = *t.enclosure;
    std::string out = decode(pages(t.id, {0x01, 0x0A}), "sg_ses", "--status --page=aes");
    // The slot count comes from the first element type, which is asserted to be the device slot
    // type.
    size_t slots = e.model->elements[0].count;
    ASSERT_EQ(e.model->elements[0].type, ELEMENT_DEVICE_SLOT);
    std::vector<std::string> entries;
    std::istringstream lines(out);
    std::string line, entry;
    while (std::getline(lines, line)) {
      // A new entry starts at each "Element index:" line, so entry 0 holds the page header text
      // that comes before the first element.
      if (line.find("Element index:") != std::string::npos && !entry.empty()) entries.push_back(entry), entry.clear();
      entry += line + "\n";
    }
    entries.push_back(entry);
    // One header entry plus one entry per slot: a model with 12 slots gives 13 entries.
    ASSERT_EQ(entries.size(), slots + 1) << out;  // the page header, then one per slot
    for (size_t i = 0; i < slots; ++i) {
      const std::string& d = entries[i + 1];
      // The trailing space keeps index 1 from matching the line for index 10.
      EXPECT_HAS(d, "Element index: " + std::to_string(i) + " ");
      EXPECT_HAS(d, "device slot number: " + std::to_string(i));
      EXPECT_HAS(d, "attached SAS address: 0x" + hex64(t.sim->sasAddress));
      // A disk is attached to this SIM's expander only through a path on the SIM's port.
      const DiskSpec* disk = diskIn(e, i);
      const DiskPath* path = nullptr;
      // Only a path on the SIM's own port counts, and if several match, the last one is kept.
      for (size_t k = 0; disk && k < disk->paths.size(); ++k)
        if (disk->paths[k].address.port == t.sim->address.port) path = &disk->paths[k];
      if (!path) {
        EXPECT_HAS(d, "no SAS device attached");
        // The two leading spaces and the newline keep this from matching the "attached SAS
        // address" line, or any address that merely begins with 0x0.
        EXPECT_HAS(d, "  SAS address: 0x0\n");
        continue;
      }
      EXPECT_HAS(d, "SAS device type: end device");
      EXPECT_HAS(d, "SAS address: 0x" + hex64(path->sasAddress));
      // A SATA disk with no interposer is expected as a SATA device target, and any other disk as
      // SSP.
      EXPECT_HAS(d, std::string("target port for: ") + (disk->sata && disk->interposer.empty() ? "SATA_device" : "SSP"));
    }
  }
}

TEST_P(Sg3Check, DownloadMicrocodeStatusOfEverySim) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    // Before any download, every SIM reports code 0x0 for the primary subenclosure.
    std::string idle = decode(ask(t.id, rcvDiagCdb(0x0E, 4096)), "sg_ses", "--status --page=dm");
    EXPECT_HAS(idle, "Download microcode status diagnostic page");
    EXPECT_HAS(idle, "subenclosure identifier: 0 [primary]");
    EXPECT_HAS(idle, "download microcode status: No download microcode operation in progress [0x0]");
  }
  // Halfway through an image the SIM expects the next piece.
  const Target& sim = *emu_->findTarget(emu_->rig().enclosures[0].sims[0].id);
  std::string portName = "\\\\.\\scsi" + std::to_string(sim.sim->address.port) + ":";
  HANDLE port = openDevice(portName.c_str());
  DeviceHandle dh{port, sim.sim->address.path, sim.sim->address.target, 0, 0, HANDLE_TYPE_OS};
  std::vector<u8> image(5000, 1);
  const kiv::emu::FirmwareInfo& fw = *sim.enclosure->model->firmware;
  // Only the first 4096 bytes of the 5000-byte image are sent, so the SIM is left partway through
  // the download.
  ASSERT_EQ(sendSimMicrocode(&dh, image.data(), 4096, fw.modes[0], fw.bothBoardsBuffer, 0, 0, 5000), SEND_OK);
  std::string busy = decode(ask(sim.id, rcvDiagCdb(0x0E, 4096)), "sg_ses", "--status --page=dm");
  EXPECT_HAS(busy, "[0x1]");
  // The SIM expects the rest in the model's both-boards buffer, at the offset where the first
  // piece ended.
  EXPECT_HAS(busy, "expected buffer id: 0x" + std::to_string(fw.bothBoardsBuffer));
  EXPECT_HAS(busy, "expected buffer id offset: 4096");
}

TEST_P(Sg3Check, NicknameOfEverySim) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    std::string out = decode(ask(t.id, rcvDiagCdb(0x0F, 4096)), "sg_ses", "--status --page=snic");
    EXPECT_HAS(out, "Subenclosure nickname status diagnostic page");
    // Every SIM's nickname status is expected to be 0, with the nickname from the rig's initial
    // state.
    EXPECT_HAS(out, "nickname status: 0x0");
    EXPECT_HAS(out, "nickname: " + t.enclosure->initialState["nickname"].get<std::string>());
  }
}

// Page 0x18 of every disk that speaks SAS: sg_logs finds each port's SAS
// address and the same four counters per port that the core reads.
TEST_P(Sg3Check, SasPortPageOfEverySasDisk) {
  for (const Target& t : emu_->targets()) {
    // A SATA disk with no interposer has no SAS port page, so it is skipped.
    if (!t.disk || (t.disk->sata && t.disk->interposer.empty())) continue;
    SCOPED_TRACE(t.id);
    // A raw LOG SENSE. Byte 2 is 0x58: page control 01 (cumulative values) in the top two bits,
    // with page 0x18 below. Bytes 7–8 give a 512-byte allocation length.
    std::string out = decode(ask(t.id, {0x4D, 0, 0x58, 0, 0, 0, 0, 0x02, 0x00, 0}), "sg_logs", "");
    EXPECT_HAS(out, "Protocol Specific port page for SAS SSP");
    for (size_t path = 0; path < t.disk->paths.size(); ++path)
      EXPECT_HAS(out, "SAS address = 0x" + hex64(t.disk->paths[path].sasAddress));

    // The first path, through the OS disk when the OS has claimed it.
    const DiskPath& first = t.disk->paths[0];
    // A nonnegative drive number means the OS has claimed the disk. The disk is then opened as a
    // physical drive, with path and target 0. Otherwise it is opened through its SCSI port with
    // the path's own address.
    const bool claimed = first.physicalDrive >= 0;
    HANDLE h = open(claimed ? "\\\\.\\PhysicalDrive" + std::to_string(first.physicalDrive)
                            : "\\\\.\\scsi" + std::to_string(first.address.port) + ":");
    DiskRecord rec{};
    if (claimed) rec.devHandle = DeviceHandle{h, 0, 0, 0, 0, HANDLE_TYPE_OS};
    else rec.devHandle = DeviceHandle{h, first.address.path, first.address.target, 0, 0, HANDLE_TYPE_OS};
    u32 counters[16];
    // The counters are written four per port, and n is the number of values returned, so n/4 is
    // the number of ports.
    int n = getSasPortErrorCounters(&rec, counters, 16);
    ASSERT_GT(n, 0);
    // Each port's lines in order, after the previous port's.
    size_t at = 0;
    for (int port = 0; port < n / 4; ++port) {
      const u32* c = counters + 4 * port;
      // Ports count from 1 in sg_logs's output, and the four counters follow in the order the core
      // returns them.
      const std::string lines[] = {"relative target port id = " + std::to_string(port + 1),
                                   "Invalid DWORD count = " + std::to_string(c[0]),
                                   "Running disparity error count = " + std::to_string(c[1]),
                                   "Loss of DWORD synchronization count = " + std::to_string(c[2]),
                                   "Phy reset problem count = " + std::to_string(c[3])};
      for (const std::string& line : lines) {
        size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\nin\n" << out;
        // Each match moves the search start on, so every port's lines must come in order, after
        // the previous port's.
        if (found != std::string::npos) at = found + line.size();
      }
    }
    CloseHandle(h);
  }
}

}  // namespace
}  // namespace kiv::emu::test
