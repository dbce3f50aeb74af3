/*
 * Builds the main window's JBOD/SIM tree from the core's FRU queries and keeps a selection across
 * rebuilds. Each node carries an item word that packs its build order, JBOD and SIM. selectionOf
 * turns a selected word into the enclosure serial and SIM index, which outlast a rebuild, and
 * placeOf finds that serial and SIM again in the new tree. The SIM detail text is put together
 * line by line from the FRU data items the core reports as supported.
 */
#include "jbod_tree.h"

#include <cstdio>

#include "core/api/api.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"

namespace kiv::gui {

uint32_t itemWord(int sequence, int jbod, int sim) {
  // Example: SIM 0 of JBOD 1 as the fourth node gives 3 << 24 | 1 << 16 | 1 << 8 = 0x03010100; a
  // JBOD node passes sim -1, so its SIM part is 0.
  return static_cast<uint32_t>(sequence) << 24 | static_cast<uint32_t>(jbod & 0xff) << 16 |
         static_cast<uint32_t>((sim + 1) & 0xff) << 8;
}
int itemSequence(uint32_t word) { return static_cast<int>(word >> 24); }
int itemJbod(uint32_t word) { return static_cast<int>(word >> 16 & 0xff); }
int itemSim(uint32_t word) { return static_cast<int>(word >> 8 & 0xff) - 1; }
// SIM 0 or 1 sets bit 8 or 9 of the word, which the 0x3ff mask sees; a JBOD node leaves those bits
// clear.
bool isSimNode(uint32_t word) { return (word & 0x3ff) != 0; }

namespace {

// A status outside 0..4 (access denied, or anything a model invents) is
// shown as a warning: the node is still there and still says "look at me".
int statusImage(int status) {
  return status >= STATUS_NORMAL && status <= STATUS_CRITICAL ? status : STATUS_WARNING;
}

}  // namespace

std::string jbodText(int jbod) {
  char text[128] = {};
  cli_getJbodNickName(jbod, text);
  // The buffer starts zeroed, so an empty first character means no nickname was written, and the
  // name key is used instead.
  if (text[0] == '\0') cli_getJbodNameKey(jbod, text);
  return text;
}

int jbodImage(int recordStatus, int statusThroughSim0) {
  // Normal and uninstalled are taken from the record. Otherwise a warning, failed or critical
  // status seen through SIM 0 wins, and only then does the record's own status decide.
  if (recordStatus == STATUS_NORMAL || recordStatus == STATUS_UNINSTALLED) return recordStatus;
  if (statusThroughSim0 >= STATUS_WARNING && statusThroughSim0 <= STATUS_CRITICAL)
    return statusThroughSim0;
  return statusImage(recordStatus);
}

int simImage(int status) { return kStatusImages + statusImage(status); }

std::vector<TreeNode> buildJbodNodes() {
  std::vector<TreeNode> nodes;
  int sequence = 0;
  for (int j = 0; j < getJbodCount(); ++j) {
    TreeNode jbod;
    jbod.text = jbodText(j);
    // The enclosure's status through SIM 0 is the midplane entry of SIM 0.
    jbod.image = jbodImage(getJbodStatusDefault(g_jbod[j]), cli_getFruStatus(j, 0, FRU_SES, 0));
    // One counter runs across JBOD and SIM nodes in build order; uninstalled SIMs are skipped and
    // take no number.
    jbod.word = itemWord(sequence++, j);
    jbod.serial = g_jbod[j]->serialNo;
    for (int k = 0; k < cli_getFruCount(j, FRU_SES); ++k) {
      int status = cli_getFruStatus(j, k, FRU_SES, k);
      if (status == STATUS_UNINSTALLED) continue;
      char name[64] = {};
      cli_getFruNameKey(j, FRU_SES, k, name);
      jbod.sims.push_back({name, simImage(status), itemWord(sequence++, j, k), {}, {}});
    }
    nodes.push_back(std::move(jbod));
  }
  return nodes;
}

std::optional<Selection> selectionOf(const std::vector<TreeNode>& nodes, uint32_t word) {
  for (const TreeNode& jbod : nodes) {
    // A JBOD node's selection keeps sim at -1.
    if (jbod.word == word) return Selection{jbod.serial};
    for (const TreeNode& sim : jbod.sims)
      if (sim.word == word) return Selection{jbod.serial, itemSim(word)};
  }
  return std::nullopt;
}

// An enclosure lists at most two SIMs, so the SIM left when the selected one
// is gone is its other SIM.
std::optional<NodePlace> placeOf(const std::vector<TreeNode>& nodes, const Selection& selection) {
  for (size_t j = 0; j < nodes.size(); ++j) {
    if (nodes[j].serial != selection.serial) continue;
    const std::vector<TreeNode>& sims = nodes[j].sims;
    if (selection.sim < 0) return NodePlace{j, std::nullopt};
    for (size_t k = 0; k < sims.size(); ++k)
      if (itemSim(sims[k].word) == selection.sim) return NodePlace{j, k};
    // The selected SIM is gone, so the first SIM still listed is used.
    if (sims.empty()) return std::nullopt;
    return NodePlace{j, 0};
  }
  return std::nullopt;
}

const char* const kJbodDetailText = "Norvik Bay Warden \r\nNORVIK\r\nversion : v0.98  ";

std::string simDetailText(int jbod, int sim) {
  std::string text = "\r\n";
  showFruDetail(jbod, sim, FRU_SES, sim, text);
  return text;
}

namespace {

// On the plv model the SIM items 13..18 belong to the SIM's two ISIMs.
constexpr int kPlvProductIndex = 0;
constexpr int kFirstIsimItem = 13, kLastIsimItem = 18;

const char* isimFormat(int index, int item) {
  // Items 13..15 belong to the first ISIM of the pair and 16..18 to the second: SIM 0 shows ISIM-0
  // and ISIM-2, any other SIM shows ISIM-1 and ISIM-3.
  bool lowerPair = item <= 15;
  if (index == 0) return lowerPair ? "\t%s: (ISIM-0) %s\n" : "\t%s: (ISIM-2) %s\n";
  return lowerPair ? "\t%s: (ISIM-1) %s\n" : "\t%s: (ISIM-3) %s\n";
}

void appendFormatted(std::string& text, const char* format, const char* a, const char* b) {
  int n = std::snprintf(nullptr, 0, format, a, b);
  std::string line(static_cast<size_t>(n), '\0');
  std::snprintf(line.data(), line.size() + 1, format, a, b);
  text += line;
}

}  // namespace

void showFruDetail(int jbod, int sim, int type, int index, std::string& text) {
  int count = cli_getFruCount(jbod, type);
  char name[64] = {};
  if (index >= 0 && index < count) cli_getFruNameKey(jbod, type, index, name);
  // An index outside the FRU count gets one "No such FRU" line, with no name looked up and no data
  // items.
  if (index < 0 || index >= count) {
    char line[160];
    std::snprintf(line, sizeof line, "No such FRU - JBOD%d %s.\n\n", jbod, name);
    text += line;
    text += "\r\n\r\n";
    return;
  }
  bool isim = type == FRU_SIM && getJbodProductId(jbod) == kPlvProductIndex;
  for (int p = 0; p < cli_getFruDataCount(jbod, type); ++p) {
    int item = cli_getFruDataIdByDisplayId(jbod, type, p);
    if (!cli_isFruDataSupported(jbod, type, index, item)) continue;
    bool isimItem = isim && item >= kFirstIsimItem && item <= kLastIsimItem;
    char value[64] = {};
    // ISIM items are read with the FRU's own index in the SIM slot; every other item is read
    // through the window's SIM.
    cli_getFruDataValueKey(jbod, isimItem ? index : sim, type, index, item, value);
    appendFormatted(text, isimItem ? isimFormat(index, item) : "\t%s: %s\n",
                    cli_getFruDataNameKey(jbod, type, item), value);
    text += "\r\n";
  }
}

const char* jbodLedCaption(int indicatorState) {
  return indicatorState == 1 ? "JBOD LED OFF" : "JBOD LED ON";
}

SelectionButtons buttonsFor(std::optional<uint32_t> selectedWord) {
  if (!selectedWord) return {};
  bool sim = isSimNode(*selectedWord);
  // A SIM node shows the JBOD LED button, and a JBOD node shows the Content button.
  return {sim, !sim};
}

std::string fileNamePart(const std::string& path) {
  // "a/b\\c.txt" gives "c.txt"; a path with neither separator comes back whole.
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace kiv::gui
