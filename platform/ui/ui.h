// The window layer: dialogs whose controls are reached by number, as the
// dialog program's windows are described, over wxWidgets (GTK). Nothing above
// this layer sees a toolkit type. Positions and sizes are dialog units.
//
// Every call here, except postToUi, belongs on the UI thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiv::ui {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

struct Rect {
  int x, y, w, h;  // dialog units
};

// Where something lies on the screen, in pixels; right and bottom are the
// first pixels past it.
struct PixelBox {
  int left, top, right, bottom;
};

// A horizontal strip of equally wide images (XPM data) and the colour that
// stands for "transparent".
struct ImageStrip {
  const char* const* xpm;
  int imageWidth;
};

using TreeItem = void*;  // opaque; null is "no item"

class Dialog {
 public:
  Dialog(const std::string& caption, int widthDu, int heightDu);
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // --- controls -----------------------------------------------------------
  void addButton(int id, const std::string& text, Rect at, bool shown = true);
  // The default button: hidden, reached with the Enter key anywhere in the window.
  void addHiddenDefault(int id);
  void addBanner(int id, const std::string& text, Rect at);
  // A multi-line read-only edit on a white background.
  void addDetailEdit(int id, Rect at);
  void addTree(int id, Rect at, ImageStrip images);

  void setText(int id, const std::string& text);
  // The text as last set, CR LF and all (the display breaks lines only at CR LF).
  std::string text(int id) const;
  void show(int id, bool shown);
  bool shown(int id) const;
  void enable(int id, bool enabled);
  bool enabled(int id) const;

  // --- tree ---------------------------------------------------------------
  void treeClear(int id);
  TreeItem treeAppend(int id, TreeItem parent, const std::string& text, int image, uint32_t word);
  void treeExpand(int id, TreeItem item);
  // Selecting runs the selection handler at once, as a user's click does.
  void treeSelect(int id, TreeItem item);
  TreeItem treeSelection(int id) const;
  uint32_t treeWord(int id, TreeItem item) const;
  std::string treeText(int id, TreeItem item) const;
  int treeImage(int id, TreeItem item) const;
  std::vector<TreeItem> treeChildren(int id, TreeItem parent) const;  // null parent: the roots

  // --- events -------------------------------------------------------------
  void onButton(int id, std::function<void()> handler);
  void onTreeSelection(int id, std::function<void()> handler);
  void onTreeDoubleClick(int id, std::function<void(TreeItem)> handler);
  // A repeating timer; arming it again replaces the period.
  void setTimer(int id, int periodMs, std::function<void()> handler);
  void onClose(std::function<void()> handler);

  // --- as a user would ----------------------------------------------------
  void click(int id);        // a click on a shown, enabled button
  void pressEnter();         // the Enter key in the window
  void doubleClick(int treeId, TreeItem item);

  // --- pages, lists, check boxes, edits, progress (Options, firmware) -------
  // A tab control; controls added after beginPage(id, page) are placed on that
  // page, at positions relative to it, until endPage().
  void addTabs(int id, Rect at, const std::vector<std::string>& tabs);
  void beginPage(int tabsId, int page);
  void endPage();
  int selectedTab(int id) const;
  void onTabChange(int id, std::function<void()> handler);
  void clickTab(int id, int page);  // as a user's click: the handler runs

  void addLabel(int id, const std::string& text, Rect at);  // id -1: a label nobody reaches
  // A label whose text breaks into lines at blanks to stay within its width.
  void addWrappingLabel(int id, const std::string& text, Rect at);
  void addGroup(int id, const std::string& text, Rect at);
  // A one-line edit the user types into; text(id) reads what it holds now.
  // setText never runs the change handler; a user's typing does.
  void addEdit(int id, Rect at);
  void addPasswordEdit(int id, Rect at);  // shows dots for what is typed
  void onTextChange(int id, std::function<void()> handler);
  void typeText(int id, const std::string& text);  // as a user: the handler runs

  // A drop-down list; selection -1 is none (an index out of range is none).
  void addDropList(int id, Rect at, const std::vector<std::string>& items);
  std::vector<std::string> listItems(int id) const;
  int listSelection(int id) const;
  void setListSelection(int id, int index);
  void onListChange(int id, std::function<void()> handler);
  void chooseListItem(int id, int index);  // as a user: the handler runs

  void addCheckBox(int id, const std::string& text, Rect at);
  bool checked(int id) const;
  void setChecked(int id, bool on);
  void onCheckBox(int id, std::function<void()> handler);
  void clickCheckBox(int id);  // as a user: toggles, the handler runs

  void addProgressBar(int id, Rect at);  // 0..100
  void setProgress(int id, int percent);
  int progress(int id) const;

  void stopTimer(int id);
  bool timerRunning(int id) const;
  void fireTimer(int timerId);  // runs a running timer's handler now, as its period ending does
  void pressCloseBox();    // the window's close box, as a user's click
  // A click with the pointer itself, through the X server (XTest): what a
  // grab of another window would keep away.
  void pointerClick(int id);

  // --- pictures, typed lists (SIM detail and date windows) -----------------
  // A picture showing one image of a strip, scaled to its place. A click on
  // it runs the handler given with onButton for its number.
  void addPicture(int id, Rect at, ImageStrip images);
  void setPicture(int id, int image);
  int picture(int id) const;
  // A drop-down list that also takes typed text; text(id) follows it.
  void addCombo(int id, Rect at, const std::vector<std::string>& items);
  std::vector<std::string> comboItems(int id) const;
  // An index outside the entries clears the selection (and the text).
  void comboSelect(int id, int index);
  // The entry whose text the box holds; -1 when the text matches none.
  int comboSelection(int id) const;
  void typeComboText(int id, const std::string& text);  // as a user types
  // Gives a tree another image strip.
  void treeSetImages(int id, ImageStrip images);
  // Moves the caret of an edit to the end of its text, scrolling there.
  void scrollToEnd(int id);
  void setCaption(const std::string& caption);
  bool shownOnScreen() const;

  // --- layout as drawn, in screen pixels (tests) ---------------------------
  PixelBox box(int id) const;        // the control
  PixelBox textBox(int id) const;    // a label's text, all its lines, from the label's corner
  PixelBox parentBox(int id) const;  // the client area of the page or window that holds it

  std::string caption() const;
  void showModeless();
  void runModal();
  // Shows the window and runs the toolkit's events until close(). Unlike
  // runModal, the windows it opens (modeless) still take the user's input.
  void runUntilClosed();
  void close();
  void redraw();
  // Saves what the window shows on the screen as a PNG, once it has painted
  // its last changes; false when it cannot or the picture is blank.
  bool saveScreenshot(const std::string& pngPath);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A message box with an OK button; tests may answer it instead.
void messageBox(const std::string& caption, const std::string& text);
void setMessageBoxHook(std::function<void(const std::string&)> hook);

// A modal box of text lines with one OK button: true when it was closed with
// OK, false with the close box or Escape. Tests may answer it instead.
bool okBox(const std::string& caption, const std::vector<std::string>& lines);
void setOkBoxHook(std::function<bool(const std::string& caption, const std::string& text)> hook);

// A file dialog: the chosen path, or nothing when the user cancels. The
// filter uses "text|pattern|text|pattern" pairs. Tests may answer instead.
struct FileRequest {
  bool save = false;
  std::string initialDir, initialName, filter;
};
std::optional<std::string> fileDialog(const FileRequest& request);
void setFileDialogHook(std::function<std::optional<std::string>(const FileRequest&)> hook);

// Saves what the whole screen shows as a PNG (tests); false when it cannot.
// blank tells whether it shows one colour only: no window is on the screen.
bool saveScreenPicture(const std::string& pngPath, bool& blank);

// Runs a function on the UI thread later; safe from any thread.
void postToUi(std::function<void()> fn);
// Runs what is waiting for the UI thread (posted functions, pending events).
void processPending();

// Starts the toolkit, runs main on the UI thread, ends it; the exit status of main.
int runApplication(int argc, char** argv, const std::function<int()>& main);
// The same without an event loop of its own, for tests: start, and end at exit.
bool startToolkit(int argc, char** argv);
void stopToolkit();

}  // namespace kiv::ui
