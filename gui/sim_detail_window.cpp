/*
 * Builds and drives a modeless dialog for one SIM of one enclosure: four status pictures, a tree
 * of the FRUs of one chosen type, a detail text for the selected node and a row of action buttons.
 * Each button handler first checks that the SIM is still present and closes the window if it is
 * not. Core queries run under the core lock, because a rescan frees the status data they read.
 * From the end of construction the window follows the main window's refreshed signal. A refresh
 * rebuilds the tree around the selected node, while a vanished SIM ends the following and shows a
 * notice.
 */
#include "sim_detail_window.h"

#include "core/api/api.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"
#include "date_window.h"
#include "fru_strips.xpm"
#include "fru_view.h"
#include "jbod_tree.h"
#include "main_window.h"
#include "refresh_state.h"

namespace kiv::gui {
namespace {

constexpr int kImageWidth = 18;
constexpr int kIsimProductIndex = 1;  // one SIM, no fan or power-supply pictures

// The status pictures: which FRU type each shows, its label and the tree's
// images for that type.
struct TypePicture {
  int picture, label;
  const char* text;
  int type;
  const char* const* xpm;
  int x;
};
// x is each picture's left edge; its label sits 6 pixels further right and 28 pixels lower.
constexpr TypePicture kPictures[] = {
    {kSimPicture, kSimLabel, "SIM", FRU_SIM, fru_sim_xpm, 12},
    {kDiskPicture, kDiskLabel, "DISK", FRU_DISK, fru_disk_xpm, 52},
    {kFanPicture, kFanLabel, "FAN", FRU_FAN, fru_fan_xpm, 92},
    {kPsPicture, kPsLabel, "PS", FRU_PS, fru_ps_xpm, 132},
};

const TypePicture& pictureOf(int type) {
  for (const TypePicture& p : kPictures)
    if (p.type == type) return p;
  return kPictures[3];  // any other type lists the power supplies
}

struct ButtonPlace {
  int id;
  const char* text;
  int x, w;
};
constexpr int kButtonRowY = 261, kButtonHeight = 16;
constexpr ButtonPlace kButtons[] = {
    {kDateButton, "DATE", 7, 36},
    {kFwDownloadButton, "Firmware Download", 46, 76},
    {kFwUpdateButton, "Firmware Update", 125, 70},
    {kViewRefreshButton, "Refresh", 198, 44},
    {kLocatorLedButton, "LED", 245, 66},
    {kRemoveButton, "Remove", 314, 44},
    {kViewCloseButton, "Close", 400, 48},
};

std::string fruName(int jbod, int type, int index) {
  char name[64] = {};
  // The zeroed buffer gives an empty name when the lookup writes nothing into it.
  cli_getFruNameKey(jbod, type, index, name);
  return name;
}

}  // namespace

SimDetailWindow::SimDetailWindow(ChildWindows& owner, MainWindow& main, int jbod, int sim)
    : owner_(owner), main_(main), jbod_(jbod), sim_(sim), dialog_("Dialog", 456, 283) {
  dialog_.addBanner(kSimBanner, kCaption, {0, 0, 456, 30});
  for (const TypePicture& p : kPictures) {
    dialog_.addPicture(p.picture, {p.x, 36, 28, 26}, {p.xpm, kImageWidth});
    dialog_.addLabel(p.label, p.text, {p.x + 6, 64, 24, 9});
    // Each picture acts as a button that relists the tree with that picture's FRU type, captured
    // by value.
    dialog_.onButton(p.picture, [this, type = p.type] { buildFruTree(type); });
  }
  dialog_.addTree(kFruTree, {7, 76, 160, 178}, {fru_sim_xpm, kImageWidth});
  dialog_.addDetailEdit(kFruDetail, {174, 36, 275, 218});
  for (const ButtonPlace& b : kButtons) dialog_.addButton(b.id, b.text, {b.x, kButtonRowY, b.w, kButtonHeight});
  dialog_.addHiddenDefault(kViewHiddenOk);

  dialog_.onTreeSelection(kFruTree, [this] { onSelectionChanged(); });
  dialog_.onButton(kLocatorLedButton, [this] { onLed(); });
  dialog_.onButton(kRemoveButton, [this] { onRemove(); });
  dialog_.onButton(kViewRefreshButton, [this] { main_.startRefresh(); });
  dialog_.onButton(kDateButton, [this] { onDate(); });
  dialog_.onButton(kFwDownloadButton, [this] { onFirmware(main_.firmwareHooks.download); });
  dialog_.onButton(kFwUpdateButton, [this] { onFirmware(main_.firmwareHooks.update); });
  dialog_.onButton(kViewHiddenOk, [this] { onOk(); });
  dialog_.onButton(kViewCloseButton, [this] { onClose(); });
  dialog_.onClose([this] { onClose(); });
  // Handlers are attached before the first listing, so the selection that listFrus makes at its
  // end can already fill the detail text and buttons.
  dialog_.showModeless();

  {
    CoreGuard guard(coreLock());
    // The SIMs are listed with the last one selected.
    listFrus(FRU_SIM, -1);
    // For this product the fan and power-supply pictures and labels are hidden; for any other
    // product they are shown.
    bool isim = getJbodProductId(jbod_) == kIsimProductIndex;
    for (int id : {kFanPicture, kPsPicture, kFanLabel, kPsLabel}) dialog_.show(id, !isim);
    updateStatusPictures();
    dialog_.setCaption(simWindowCaption(jbodText(jbod_), fruName(jbod_, FRU_SES, sim_)));
  }
  // The connection is made only after the first listing, so onViewRefresh never meets a half-built
  // window; connected_ records that refreshes are followed.
  main_.refreshed.connect(this, &SimDetailWindow::onViewRefresh);
  connected_ = true;
}

// Disconnecting here, before dialog_ and the other members go away, makes any running emit finish
// first. After onClose has run, this finds no connection and does nothing.
SimDetailWindow::~SimDetailWindow() { main_.refreshed.disconnect(this); }

// Fans, power supplies and SIMs are read through this SIM, which comes from the enclosure's SIM
// mask; disks are read through sim_.
int SimDetailWindow::reportingSim() const { return workingSim(getSimMask(jbod_)); }

// The SIM is gone when its enclosure is no longer listed or the SIM itself
// reports the enclosure as absent.
bool SimDetailWindow::simPresent() const {
  // The count check comes first, so an enclosure index past the list never reaches the status
  // call.
  return jbod_ < getJbodCount() && cli_getFruStatus(jbod_, sim_, FRU_SES, sim_) != STATUS_UNINSTALLED;
}

// Returns true once onClose has run, and every caller then returns at once.
bool SimDetailWindow::closeIfSimGone() {
  CoreGuard guard(coreLock());
  if (simPresent()) return false;
  onClose();
  return true;
}

std::optional<uint32_t> SimDetailWindow::selectedWord() const {
  // No selection gives nothing. Otherwise it gives the node's item word, from which the fruWord
  // helpers read the enclosure, type and index.
  ui::TreeItem item = dialog_.treeSelection(kFruTree);
  if (!item) return std::nullopt;
  return dialog_.treeWord(kFruTree, item);
}

void SimDetailWindow::buildFruTree(int type) {
  if (closeIfSimGone()) return;
  CoreGuard guard(coreLock());
  listFrus(type, 0);
}

// Lists the FRUs of a type and selects one node once, at the end: the node
// with FRU index `select`, the last node when the list is shorter, or (-1)
// the last node.
void SimDetailWindow::listFrus(int type, int select) {
  const TypePicture& kind = pictureOf(type);
  int reporting = reportingSim();
  // building_ makes onSelectionChanged ignore selection events raised while the tree is cleared
  // and filled, so the detail is shown once, after the list is complete.
  building_ = true;
  dialog_.treeClear(kFruTree);
  dialog_.treeSetImages(kFruTree, {kind.xpm, kImageWidth});
  for (int i = 0; i < cli_getFruCount(jbod_, kind.type); ++i) {
    // Disk status is asked of this window's SIM; every other type is asked of the reporting SIM.
    int status = cli_getFruStatus(jbod_, kind.type == FRU_DISK ? sim_ : reporting, kind.type, i);
    dialog_.treeAppend(kFruTree, nullptr, fruName(jbod_, kind.type, i), fruImage(kind.type, status),
                       fruWord(jbod_, i, kind.type));
  }
  building_ = false;
  dialog_.treeSelect(kFruTree, nullptr);  // so the selection below always reports
  // Example with 4 disks: select 2 picks index 2, select 9 picks the last node, and -1 asks for
  // index 4, which no node holds, so the last node is picked as well.
  dialog_.treeSelect(kFruTree, findItemByIndex(select < 0 ? cli_getFruCount(jbod_, kind.type) : select));
}

// Walks the top-level nodes in order. An index that no node holds gives the last node, or null
// when the tree is empty.
ui::TreeItem SimDetailWindow::findItemByIndex(int index) {
  ui::TreeItem last = nullptr;
  for (ui::TreeItem item : dialog_.treeChildren(kFruTree, nullptr)) {
    if (fruWordIndex(dialog_.treeWord(kFruTree, item)) == index) return item;
    last = item;
  }
  return last;
}

void SimDetailWindow::onSelectionChanged() {
  if (building_ || closeIfSimGone()) return;
  std::optional<uint32_t> word = selectedWord();
  if (!word) return;
  CoreGuard guard(coreLock());
  std::string text = "\r\n";
  // Enclosure, type and index come from the node's item word, but the SIM is always this window's
  // own.
  showFruDetail(fruWordJbod(*word), sim_, fruWordType(*word), fruWordIndex(*word), text);
  updateButtons();
  dialog_.setText(kFruDetail, text);
}

void SimDetailWindow::updateButtons() {
  std::optional<uint32_t> word = selectedWord();
  if (!word) return;
  int jbod = fruWordJbod(*word), index = fruWordIndex(*word), type = fruWordType(*word);
  int status = cli_getFruStatus(jbod, sim_, type, index);
  // For a SIM node, the enclosure status that SIM reports about itself also decides the buttons;
  // other types pass STATUS_NORMAL.
  int simEnclosure = type == FRU_SIM ? cli_getFruStatus(jbod, index, FRU_SES, index) : STATUS_NORMAL;
  FruButtons b = fruButtons(type, status, simEnclosure, cli_getIndicatorState(jbod, sim_, type, index));
  const std::pair<int, ButtonState> states[] = {{kLocatorLedButton, b.led},   {kRemoveButton, b.remove},
                                                {kDateButton, b.date},        {kFwDownloadButton, b.fwDownload},
                                                {kFwUpdateButton, b.fwUpdate}};
  // Each of the five buttons is shown or hidden and enabled or disabled from the states fruButtons
  // returned.
  for (const auto& [id, state] : states) {
    dialog_.show(id, state.shown);
    dialog_.enable(id, state.enabled);
  }
  dialog_.setText(kLocatorLedButton, b.ledCaption);
}

void SimDetailWindow::updateStatusPictures() {
  // Stops when the enclosure is no longer listed, before g_jbod is indexed with it.
  if (jbod_ >= getJbodCount()) return;
  for (const TypePicture& p : kPictures) {
    int status = getFruTypeStatusDefault(g_jbod[jbod_], sim_, p.type);
    // A status that isPictureStatus rejects leaves that picture as it was.
    if (isPictureStatus(status)) dialog_.setPicture(p.picture, status);
  }
  dialog_.redraw();
}

// A request the enclosure does not take is said so once the button is back.
void SimDetailWindow::onLed() {
  // busy() returns early without waiting. tryBeginBusy below still settles a race: when it loses,
  // no toggle is sent, but the caption is still refreshed and the button enabled again.
  if (closeIfSimGone() || busy()) return;
  std::optional<uint32_t> word = selectedWord();
  if (!word) return;
  dialog_.enable(kLocatorLedButton, false);
  int jbod = fruWordJbod(*word), index = fruWordIndex(*word), type = fruWordType(*word);
  std::string failure;
  if (tryBeginBusy()) {
    {
      CoreGuard guard(coreLock());
      // The state is read before the toggle, so a failure message names the state the request
      // tried to change.
      int state = cli_getIndicatorState(jbod, reportingSim(), type, index);
      if (cli_toggleIndicator(jbod, reportingSim(), type, index) != TOGGLE_DONE) failure = locatorFailedText(state);
    }
    // The flag is released before startRefresh, since whoever starts a refresh takes the busy
    // flag.
    endBusy();
    main_.startRefresh();
  }
  {
    CoreGuard guard(coreLock());
    dialog_.setText(kLocatorLedButton, locatorLedCaption(cli_getIndicatorState(jbod, reportingSim(), type, index)));
  }
  dialog_.enable(kLocatorLedButton, true);
  if (!failure.empty()) ui::messageBox(kCaption, failure);
}

void SimDetailWindow::onRemove() {
  if (closeIfSimGone()) return;
  dialog_.enable(kRemoveButton, false);
  std::optional<uint32_t> word = selectedWord();
  if (!word) return;
  bool done;
  {
    CoreGuard guard(coreLock());
    // The toggle goes through the reporting SIM, not sim_.
    done = cli_toggleRemove(fruWordJbod(*word), reportingSim(), fruWordType(*word), fruWordIndex(*word)) ==
           TOGGLE_DONE;
  }
  dialog_.enable(kRemoveButton, true);
  if (!done) ui::messageBox(kCaption, removeFailedText());
}

void SimDetailWindow::onDate() {
  if (closeIfSimGone()) return;
  std::optional<uint32_t> word = selectedWord();
  // Only a SIM node opens a date window, for the enclosure and SIM index in its word.
  if (!word || fruWordType(*word) != FRU_SIM) return;
  owner_.open<DateWindow>(fruWordJbod(*word), fruWordIndex(*word));
}

void SimDetailWindow::onFirmware(const std::function<void(uint32_t)>& hook) {
  if (closeIfSimGone()) return;
  std::optional<uint32_t> word = selectedWord();
  // Nothing happens when there is no selection or the hook is unset.
  if (word && hook) hook(*word);
}

// The enclosure status a SIM reports is asked only of a SIM number.
void SimDetailWindow::onOk() {
  std::optional<uint32_t> word = selectedWord();
  if (!word) return;
  int jbod = fruWordJbod(*word), index = fruWordIndex(*word);
  CoreGuard guard(coreLock());
  // Only indexes 0 and 1 are asked about. Any other index, or an enclosure no longer listed,
  // passes -1.
  int status = index <= 1 && jbod < getJbodCount() ? cli_getFruStatus(jbod, index, FRU_SES, index) : -1;
  ui::messageBox(kCaption, fruNumbersText(jbod, sim_, fruWordType(*word), index, status));
}

void SimDetailWindow::onClose() {
  // Disconnecting at once stops further refresh slots, and the window goes back to its owner
  // through closeLater.
  main_.refreshed.disconnect(this);
  connected_ = false;
  owner_.closeLater(this);
}

// Runs on the UI thread after each refresh of the main window.
void SimDetailWindow::onViewRefresh() {
  // A refresh that arrives while an LED command, a transfer or another refresh holds the flag is
  // skipped, not queued.
  if (!tryBeginBusy()) return;
  std::string goneText;
  {
    CoreGuard guard(coreLock());
    // With no enclosures or no SIM, following ends. The notice is built under the lock but shown
    // only after the lock and the busy flag are released; the window stays open.
    if (getJbodCount() == 0 || !simPresent())
      goneText = simGoneText(fruName(jbod_, FRU_SES, sim_), fruName(jbod_, FRU_SIM, sim_));
  }
  if (!goneText.empty()) {
    main_.refreshed.disconnect(this);
    connected_ = false;
    endBusy();
    ui::messageBox(kCaption, goneText);
    return;
  }
  // The lock is held for the whole rebuild, from relisting the tree to redrawing the pictures.
  CoreGuard guard(coreLock());
  dialog_.enable(kViewRefreshButton, false);
  if (std::optional<uint32_t> word = selectedWord()) {
    // Relisting with the selected node's type and index keeps the same FRU selected while it is
    // still listed. With no selection, nothing is rebuilt.
    listFrus(pictureOf(fruWordType(*word)).type, fruWordIndex(*word));
    updateStatusPictures();
  }
  dialog_.enable(kViewRefreshButton, true);
  endBusy();
}

}  // namespace kiv::gui
