// What the main window shows, worked out without a window: the JBOD/SIM
// tree with its item words and images, the detail texts, and which buttons a
// selection shows. The window code only copies these into its controls.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv::gui {

// Item word of a tree node: sequence << 24 | JBOD << 16 | (SIM + 1) << 8; the
// SIM part is 0 for a JBOD node. The sequence number is the node's place in
// the order of the last build, from 0.
uint32_t itemWord(int sequence, int jbod, int sim = -1);
int itemSequence(uint32_t word);
int itemJbod(uint32_t word);
int itemSim(uint32_t word);  // -1 for a JBOD node
bool isSimNode(uint32_t word);

// Tree images: 0 + s is a JBOD in status s, 5 + s a SIM in status s (s 0..4:
// normal, uninstalled or lost, warning, failed, critical).
constexpr int kStatusImages = 5;
constexpr int kTreeImages = 2 * kStatusImages;
// The JBOD image from the record's own status and the enclosure status as
// SIM 0 reports it.
int jbodImage(int recordStatus, int statusThroughSim0);
// The SIM image from the enclosure status as that SIM reports it.
int simImage(int status);

struct TreeNode {
  std::string text;
  int image = 0;
  uint32_t word = 0;
  std::vector<TreeNode> sims;
  std::string serial;  // a JBOD node's enclosure serial
};

// A JBOD's nickname, or its name when it has none.
std::string jbodText(int jbod);

// The tree of every JBOD the core knows, with its installed SIMs.
std::vector<TreeNode> buildJbodNodes();

// Where a node sits in the tree: the JBOD node's position and, for a SIM
// node, the SIM node's position under it.
struct NodePlace {
  size_t jbod;
  std::optional<size_t> sim;
  bool operator==(const NodePlace&) const = default;
};

// What a selected node names, wherever a rebuild puts it: the enclosure by
// its serial and, for a SIM node, the SIM's index (-1: the JBOD node).
struct Selection {
  std::string serial;
  int sim = -1;
  bool operator==(const Selection&) const = default;
};
// The selection of the node with that item word; nothing when no node has it.
std::optional<Selection> selectionOf(const std::vector<TreeNode>& nodes, uint32_t word);
// Where a selection goes in a rebuilt tree: the same enclosure's node, or the
// same SIM; when that SIM is gone, its enclosure's other SIM; nothing when
// the enclosure is gone or lists no SIM any more.
std::optional<NodePlace> placeOf(const std::vector<TreeNode>& nodes, const Selection& selection);

// The fixed text shown for a JBOD node.
extern const char* const kJbodDetailText;
// The enclosure data items of a SIM as that SIM reports them.
std::string simDetailText(int jbod, int sim);
// Appends the data items of one FRU as "\t<name>: <value>\n" lines, each
// followed by CR LF.
void showFruDetail(int jbod, int sim, int type, int index, std::string& text);

// The JBOD LED button names what a click does: the state after the click.
const char* jbodLedCaption(int indicatorState);

// Which of the JBOD LED (SIM node) and Content (JBOD node) buttons a
// selection shows; neither without a selection.
struct SelectionButtons {
  bool led = false;
  bool content = false;
  bool operator==(const SelectionButtons&) const = default;
};
SelectionButtons buttonsFor(std::optional<uint32_t> selectedWord);

// The last part of a path (after "/" or "\\"): what the Enter key shows of
// the second log path.
std::string fileNamePart(const std::string& path);

}  // namespace kiv::gui
