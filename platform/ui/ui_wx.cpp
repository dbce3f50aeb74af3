// The window layer over wxWidgets. Control number 1 is the toolkit's OK and 2
// its Cancel, so the Escape key reaches 2 as it does on the original
// platform; every button's handler is bound here and ends the event, so the
// toolkit never closes or hides a dialog on its own.
#include "ui.h"

#include <dlfcn.h>

#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/generic/statbmpg.h>
#include <wx/imaglist.h>
#include <wx/notebook.h>
#include <wx/statline.h>
#include <wx/wx.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <map>

namespace kiv::ui {
namespace {

// OnInit succeeds without creating any window; every window comes from Dialog and the free
// functions below.
class UiApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// Ids 1 and 2 become the toolkit's OK and Cancel, so its Escape and affirmative handling reach
// them; every other id passes through unchanged.
int toolkitId(int id) {
  if (id == kIdOk) return wxID_OK;
  if (id == kIdCancel) return wxID_CANCEL;
  return id;
}

// Carries the caller's 32-bit word for one tree item. The tree owns it and deletes it with the
// item.
class WordData : public wxTreeItemData {
 public:
  explicit WordData(uint32_t w) : word(w) {}
  uint32_t word;
};

// Edits on the original platform break lines only at CR LF; a lone LF shows
// as nothing.
wxString displayText(const std::string& text) {
  // For example, "a\r\nb\nc\r" shows as "a", a line break, then "bc": the lone LF and the trailing
  // CR are dropped.
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      shown += '\n';
      ++i;
    } else if (text[i] != '\n' && text[i] != '\r') {
      shown += text[i];
    }
  }
  return wxString::FromUTF8(shown);
}

// Cut through wxImage: wxBitmap::GetSubBitmap reads past the strip's
// pixel buffer on GTK 3.
wxImageList* imageList(ImageStrip images) {
  wxImage strip = wxBitmap(images.xpm).ConvertToImage();
  // Columns past the last whole image are dropped: a 100-pixel strip of 16-pixel images yields 6
  // images.
  int count = strip.GetWidth() / images.imageWidth;
  auto* list = new wxImageList(images.imageWidth, strip.GetHeight(), true, count);
  for (int i = 0; i < count; ++i)
    list->Add(wxBitmap(strip.GetSubImage(wxRect(i * images.imageWidth, 0, images.imageWidth, strip.GetHeight()))));
  return list;
}

// Keeps the strip as an image, so setPicture can cut and scale one part. shown stays -1 until an
// image is set.
struct PictureStrip {
  wxImage strip;
  int imageWidth = 1;
  int shown = -1;
};

std::function<void(const std::string&)>& messageBoxHook() {
  // The hook is empty until setMessageBoxHook runs; messageBox then shows a real box.
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

struct Dialog::Impl {
  wxDialog* window = nullptr;
  // The child windows are owned by their toolkit parents and deleted with the dialog window; this
  // map only finds them by id.
  std::map<int, wxWindow*> controls;
  // Text as the caller last gave it, CR LF included. text() answers from it for every control
  // except editable edits.
  std::map<int, std::string> texts;
  long paints = 0;  // paint events the window has had
  // Keyed by this layer's ids, so 1 and 2 here are OK and Cancel, not the toolkit's ids.
  std::map<int, std::function<void()>> buttons;
  std::map<int, std::unique_ptr<wxTimer>> timers;
  std::map<int, std::function<void()>> timerHandlers;
  std::function<void()> closeHandler;
  // 0 means no hidden default button.
  int hiddenDefault = 0;
  wxWindow* page = nullptr;  // where new controls go; null: the window
  std::map<int, PictureStrip> pictures;
  wxGUIEventLoop* loop = nullptr;  // runUntilClosed's loop while it runs
  // The panels of each tab control, in tab order; beginPage picks from them.
  std::map<int, std::vector<wxWindow*>> tabPages;

  wxWindow* container() const { return page ? page : window; }

  // Dialog units are converted through the window's font, so sizes follow the font in use.
  wxPoint point(int x, int y) { return window->ConvertDialogToPixels(wxPoint(x, y)); }
  wxSize size(int w, int h) { return window->ConvertDialogToPixels(wxSize(w, h)); }
  // at() throws std::out_of_range for an id that was never added.
  wxWindow* control(int id) const { return controls.at(id); }
  // No type check: the id must name a tree.
  wxTreeCtrl* tree(int id) const { return static_cast<wxTreeCtrl*>(control(id)); }

  void waitForPaint();

  void runButton(int id) {
    auto it = buttons.find(id);
    // An id without a handler, or with an empty one, does nothing.
    if (it != buttons.end() && it->second) it->second();
  }
};

Dialog::Dialog(const std::string& caption, int widthDu, int heightDu) : impl_(new Impl) {
  impl_->window = new wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition,
                               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
  impl_->window->SetClientSize(impl_->size(widthDu, heightDu));
  // Paints are counted for waitForPaint. Skip lets the normal painting go on.
  impl_->window->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
    ++impl_->paints;
    event.Skip();
  });
  // The event is not skipped, so the toolkit's default close handling does not run; the window
  // stays up unless closeHandler closes it.
  impl_->window->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    if (impl_->closeHandler) impl_->closeHandler();
  });
  // Escape and the toolkit's own affirmative actions may come as button
  // events of the dialog itself; they reach the same handlers.
  impl_->window->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    // The toolkit's OK and Cancel ids are mapped back to 1 and 2 before the handler is looked up.
    int id = event.GetId() == wxID_OK ? kIdOk : event.GetId() == wxID_CANCEL ? kIdCancel : event.GetId();
    impl_->runButton(id);
  });
  impl_->window->Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
    auto it = impl_->timerHandlers.find(event.GetId());
    if (it != impl_->timerHandlers.end()) it->second();
  });
  // The char hook sees keys before the focused control. Enter runs the hidden default unless a
  // button has focus, in which case that button's own Enter goes on unchanged.
  impl_->window->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    bool onButton = dynamic_cast<wxButton*>(wxWindow::FindFocus()) != nullptr;
    if (enter && impl_->hiddenDefault && !onButton) {
      impl_->runButton(impl_->hiddenDefault);
      return;
    }
    event.Skip();
  });
}

Dialog::~Dialog() {
  // Timers send their events to the window, so they are stopped before it is deleted.
  for (auto& [id, timer] : impl_->timers) timer->Stop();
  impl_->timers.clear();
  // Deleting the window deletes every control in it as well.
  delete impl_->window;
}

void Dialog::addButton(int id, const std::string& text, Rect at, bool shown) {
  auto* button = new wxButton(impl_->container(), toolkitId(id), wxString::FromUTF8(text),
                              impl_->point(at.x, at.y), impl_->size(at.w, at.h));
  // The handler does not skip the event, so it stops at the button and the dialog-level binding
  // does not run it a second time.
  button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { impl_->runButton(id); });
  button->Show(shown);
  impl_->controls[id] = button;
  impl_->texts[id] = text;
}

void Dialog::addHiddenDefault(int id) { impl_->hiddenDefault = id; }

void Dialog::addBanner(int id, const std::string& text, Rect at) {
  // The banner is placed on the window itself, even between beginPage and endPage.
  auto* panel = new wxPanel(impl_->window, id, impl_->point(at.x, at.y), impl_->size(at.w, at.h));
  panel->SetBackgroundColour(wxColour(0x1f, 0x3a, 0x5f));
  wxSize room = panel->GetSize();
  auto* label = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(text), wxPoint(12, 0),
                                 wxSize(room.x - 24, room.y), wxST_NO_AUTORESIZE | wxALIGN_LEFT);
  label->SetForegroundColour(*wxWHITE);
  wxFont font = label->GetFont();
  // The font grows by half, for example from 10 to 15 points.
  font.SetPointSize(font.GetPointSize() * 3 / 2);
  font.MakeBold();
  label->SetFont(font);
  // The text is centred vertically: a 40-pixel banner with 20-pixel characters puts it at y 10.
  label->SetPosition(wxPoint(12, (room.y - label->GetCharHeight()) / 2));
  label->SetSize(wxSize(room.x - 24, label->GetCharHeight() + 4));
  impl_->controls[id] = panel;
  impl_->texts[id] = text;
}

void Dialog::addDetailEdit(int id, Rect at) {
  auto* edit = new wxTextCtrl(impl_->window, id, wxEmptyString, impl_->point(at.x, at.y),
                              impl_->size(at.w, at.h), wxTE_MULTILINE | wxTE_READONLY);
  edit->SetBackgroundColour(*wxWHITE);
  impl_->controls[id] = edit;
}

void Dialog::addTree(int id, Rect at, ImageStrip images) {
  auto* tree = new wxTreeCtrl(impl_->window, id, impl_->point(at.x, at.y), impl_->size(at.w, at.h),
                              wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE);
  // The tree takes ownership of the list and deletes it.
  tree->AssignImageList(imageList(images));
  // The hidden root makes appended items appear as top-level items.
  tree->AddRoot("");
  impl_->controls[id] = tree;
}

void Dialog::setText(int id, const std::string& text) {
  impl_->texts[id] = text;
  wxWindow* control = impl_->control(id);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
    // ChangeValue sends no text event, so a change handler does not run for a programmatic set.
    edit->ChangeValue(displayText(text));
    return;
  }
  control->SetLabel(wxString::FromUTF8(text));
  auto* label = dynamic_cast<wxStaticText*>(control);
  // Labels created with wxST_NO_AUTORESIZE (banners and wrapping labels) get line breaks at their
  // current width.
  if (label && label->HasFlag(wxST_NO_AUTORESIZE)) label->Wrap(label->GetSize().x);
}

std::string Dialog::text(int id) const {
  auto edit = impl_->controls.count(id) ? dynamic_cast<wxTextCtrl*>(impl_->control(id)) : nullptr;
  // Only an editable edit answers with what it holds now. A read-only detail edit answers from
  // texts, with its CR LF intact.
  if (edit && edit->IsEditable()) return edit->GetValue().utf8_string();
  auto it = impl_->texts.find(id);
  return it == impl_->texts.end() ? std::string() : it->second;
}

void Dialog::show(int id, bool shown) { impl_->control(id)->Show(shown); }
bool Dialog::shown(int id) const { return impl_->control(id)->IsShown(); }
void Dialog::enable(int id, bool enabled) { impl_->control(id)->Enable(enabled); }
bool Dialog::enabled(int id) const { return impl_->control(id)->IsEnabled(); }

// All items under the hidden root go, and with them their word data.
void Dialog::treeClear(int id) { impl_->tree(id)->DeleteChildren(impl_->tree(id)->GetRootItem()); }

TreeItem Dialog::treeAppend(int id, TreeItem parent, const std::string& text, int image, uint32_t word) {
  wxTreeCtrl* tree = impl_->tree(id);
  wxTreeItemId under = parent ? wxTreeItemId(parent) : tree->GetRootItem();
  // The same image is used for the normal and the selected state.
  wxTreeItemId item = tree->AppendItem(under, wxString::FromUTF8(text), image, image, new WordData(word));
  // The item's id is handed out as an opaque pointer; the tree and item functions turn it back
  // into a wxTreeItemId.
  return item.GetID();
}

void Dialog::treeExpand(int id, TreeItem item) { impl_->tree(id)->Expand(wxTreeItemId(item)); }

void Dialog::treeSelect(int id, TreeItem item) {
  wxTreeCtrl* tree = impl_->tree(id);
  if (item)
    tree->SelectItem(wxTreeItemId(item));
  else
    tree->UnselectAll();
}

// The GTK tree keeps its current item after UnselectAll; only a highlighted
// item counts as selected.
TreeItem Dialog::treeSelection(int id) const {
  wxTreeItemId item = impl_->tree(id)->GetSelection();
  return item.IsOk() && impl_->tree(id)->IsSelected(item) ? item.GetID() : nullptr;
}

uint32_t Dialog::treeWord(int id, TreeItem item) const {
  auto* data = static_cast<WordData*>(impl_->tree(id)->GetItemData(wxTreeItemId(item)));
  // Items without data, such as the hidden root, read as 0.
  return data ? data->word : 0;
}

std::string Dialog::treeText(int id, TreeItem item) const {
  return impl_->tree(id)->GetItemText(wxTreeItemId(item)).utf8_string();
}

int Dialog::treeImage(int id, TreeItem item) const {
  return impl_->tree(id)->GetItemImage(wxTreeItemId(item));
}

std::vector<TreeItem> Dialog::treeChildren(int id, TreeItem parent) const {
  wxTreeCtrl* tree = impl_->tree(id);
  wxTreeItemId under = parent ? wxTreeItemId(parent) : tree->GetRootItem();
  std::vector<TreeItem> items;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(under, cookie); c.IsOk(); c = tree->GetNextChild(under, cookie))
    items.push_back(c.GetID());
  return items;
}

void Dialog::onButton(int id, std::function<void()> handler) { impl_->buttons[id] = std::move(handler); }

void Dialog::onTreeSelection(int id, std::function<void()> handler) {
  // Each call adds another binding; earlier handlers stay bound and run as well.
  impl_->tree(id)->Bind(wxEVT_TREE_SEL_CHANGED, [handler](wxTreeEvent&) { handler(); });
}

// Enter on a tree is taken by the window's default button, so only a real
// double click (or its simulation) opens an item.
void Dialog::onTreeDoubleClick(int id, std::function<void(TreeItem)> handler) {
  wxTreeCtrl* tree = impl_->tree(id);
  tree->Bind(wxEVT_LEFT_DCLICK, [tree, handler](wxMouseEvent& event) {
    int flags = 0;
    wxTreeItemId item = tree->HitTest(event.GetPosition(), flags);
    // Only a hit on the item itself opens it. Skip keeps the tree's own double-click handling.
    if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEM)) handler(item.GetID());
    event.Skip();
  });
  // Activation events, which the double click itself also produces, stop here without action and
  // do not travel up to the dialog.
  tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [](wxTreeEvent&) {});
}

void Dialog::setTimer(int id, int periodMs, std::function<void()> handler) {
  auto& timer = impl_->timers[id];
  // One timer is made per id and kept. Its events go to the window's timer binding, which runs the
  // handler stored below.
  if (!timer) timer = std::make_unique<wxTimer>(impl_->window, id);
  impl_->timerHandlers[id] = std::move(handler);
  // Start on a running timer restarts it with the new period.
  timer->Start(periodMs);
}

void Dialog::onClose(std::function<void()> handler) { impl_->closeHandler = std::move(handler); }

void Dialog::click(int id) {
  wxWindow* button = impl_->control(id);
  // A hidden or disabled control ignores the click, as it would for a user.
  if (!button->IsShown() || !button->IsEnabled()) return;
  if (!dynamic_cast<wxButton*>(button)) return impl_->runButton(id);  // a picture
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  // The event goes to the button's own binding, which runs the handler once.
  button->ProcessWindowEvent(event);
}

void Dialog::pressEnter() {
  // This follows the same path as a real key, so a focused button still takes Enter away from the
  // hidden default.
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = WXK_RETURN;
  event.SetEventObject(impl_->window);
  impl_->window->ProcessWindowEvent(event);
}

void Dialog::doubleClick(int treeId, TreeItem item) {
  wxTreeCtrl* tree = impl_->tree(treeId);
  wxRect rect;
  // An item without a bounding rectangle (for example, under a collapsed parent) gets no click.
  if (!tree->GetBoundingRect(wxTreeItemId(item), rect, true)) return;
  wxMouseEvent event(wxEVT_LEFT_DCLICK);
  // The click lands in the centre of the item's text, which HitTest in the double-click binding
  // reports as on the item.
  event.SetPosition(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
  event.SetEventObject(tree);
  tree->ProcessWindowEvent(event);
}

// --- pages, lists, check boxes, edits, progress ------------------------------

void Dialog::addTabs(int id, Rect at, const std::vector<std::string>& tabs) {
  auto* book = new wxNotebook(impl_->window, id, impl_->point(at.x, at.y), impl_->size(at.w, at.h));
  for (const std::string& tab : tabs) {
    // Each tab is a panel. Controls added between beginPage and endPage become its children.
    auto* page = new wxPanel(book, wxID_ANY);
    book->AddPage(page, wxString::FromUTF8(tab));
    impl_->tabPages[id].push_back(page);
  }
  impl_->controls[id] = book;
}

// at() throws for an unknown tab control or a page number out of range.
void Dialog::beginPage(int tabsId, int page) { impl_->page = impl_->tabPages.at(tabsId).at(size_t(page)); }
void Dialog::endPage() { impl_->page = nullptr; }

int Dialog::selectedTab(int id) const { return static_cast<wxNotebook*>(impl_->control(id))->GetSelection(); }

void Dialog::onTabChange(int id, std::function<void()> handler) {
  // Skip leaves the notebook's own page switching in place.
  impl_->control(id)->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [handler](wxBookCtrlEvent& event) {
    handler();
    event.Skip();
  });
}

// SetSelection sends the page-changed event, as a click on the tab does.
void Dialog::clickTab(int id, int page) { static_cast<wxNotebook*>(impl_->control(id))->SetSelection(size_t(page)); }

void Dialog::addLabel(int id, const std::string& text, Rect at) {
  auto* label = new wxStaticText(impl_->container(), toolkitId(id), wxString::FromUTF8(text),
                                 impl_->point(at.x, at.y), impl_->size(at.w, at.h));
  // -1 is also the toolkit's "any id". Such a label is never recorded, so no call can reach it
  // later.
  if (id == -1) return;
  impl_->controls[id] = label;
  impl_->texts[id] = text;
}

// The label keeps the size it was given; its text breaks into lines there.
void Dialog::addWrappingLabel(int id, const std::string& text, Rect at) {
  auto* label = new wxStaticText(impl_->container(), toolkitId(id), wxEmptyString, impl_->point(at.x, at.y),
                                 impl_->size(at.w, at.h), wxST_NO_AUTORESIZE | wxALIGN_LEFT);
  impl_->controls[id] = label;
  // setText records the text and wraps it to the label's fixed width.
  setText(id, text);
}

void Dialog::addGroup(int id, const std::string& text, Rect at) {
  auto* group = new wxStaticBox(impl_->container(), toolkitId(id), wxString::FromUTF8(text),
                                impl_->point(at.x, at.y), impl_->size(at.w, at.h));
  group->Lower();  // the controls inside stay clickable
  impl_->controls[id] = group;
  impl_->texts[id] = text;
}

namespace {
wxTextCtrl* newEdit(Dialog::Impl& impl, int id, Rect at, long style) {
  auto* edit = new wxTextCtrl(impl.container(), toolkitId(id), wxEmptyString, impl.point(at.x, at.y),
                              impl.size(at.w, at.h), style);
  // No text is recorded here: text() reads an edit's current value directly.
  impl.controls[id] = edit;
  return edit;
}
}  // namespace

void Dialog::addEdit(int id, Rect at) { newEdit(*impl_, id, at, 0); }
void Dialog::addPasswordEdit(int id, Rect at) { newEdit(*impl_, id, at, wxTE_PASSWORD); }

void Dialog::onTextChange(int id, std::function<void()> handler) {
  // wxEVT_TEXT comes from typing and SetValue, not from ChangeValue, which setText uses.
  impl_->control(id)->Bind(wxEVT_TEXT, [handler](wxCommandEvent&) { handler(); });
}

void Dialog::typeText(int id, const std::string& text) {
  auto* edit = static_cast<wxTextCtrl*>(impl_->control(id));
  // A hidden or disabled edit takes no typing.
  if (!edit->IsShown() || !edit->IsEnabled()) return;
  edit->SetValue(wxString::FromUTF8(text));  // sends the text event, as typing does
}

void Dialog::addDropList(int id, Rect at, const std::vector<std::string>& items) {
  wxArrayString choices;
  for (const std::string& item : items) choices.Add(wxString::FromUTF8(item));
  auto* list = new wxChoice(impl_->container(), toolkitId(id), impl_->point(at.x, at.y),
                            impl_->size(at.w, at.h), choices);
  impl_->controls[id] = list;
}

std::vector<std::string> Dialog::listItems(int id) const {
  auto* list = static_cast<wxChoice*>(impl_->control(id));
  std::vector<std::string> items;
  for (unsigned i = 0; i < list->GetCount(); ++i) items.push_back(list->GetString(i).utf8_string());
  return items;
}

int Dialog::listSelection(int id) const { return static_cast<wxChoice*>(impl_->control(id))->GetSelection(); }

void Dialog::setListSelection(int id, int index) {
  auto* list = static_cast<wxChoice*>(impl_->control(id));
  bool inRange = index >= 0 && unsigned(index) < list->GetCount();
  // An index outside the items clears the selection: index 5 in a list of 3 selects none.
  list->SetSelection(inRange ? index : wxNOT_FOUND);
}

void Dialog::onListChange(int id, std::function<void()> handler) {
  impl_->control(id)->Bind(wxEVT_CHOICE, [handler](wxCommandEvent&) { handler(); });
}

void Dialog::chooseListItem(int id, int index) {
  auto* list = static_cast<wxChoice*>(impl_->control(id));
  if (!list->IsShown() || !list->IsEnabled()) return;
  // SetSelection sends no event, so the event is built by hand and carries the resulting
  // selection, -1 for an index out of range.
  setListSelection(id, index);
  wxCommandEvent event(wxEVT_CHOICE, list->GetId());
  event.SetEventObject(list);
  event.SetInt(list->GetSelection());
  list->ProcessWindowEvent(event);
}

void Dialog::addCheckBox(int id, const std::string& text, Rect at) {
  auto* box = new wxCheckBox(impl_->container(), toolkitId(id), wxString::FromUTF8(text),
                             impl_->point(at.x, at.y), impl_->size(at.w, at.h));
  impl_->controls[id] = box;
  impl_->texts[id] = text;
}

bool Dialog::checked(int id) const { return static_cast<wxCheckBox*>(impl_->control(id))->GetValue(); }
void Dialog::setChecked(int id, bool on) { static_cast<wxCheckBox*>(impl_->control(id))->SetValue(on); }

void Dialog::onCheckBox(int id, std::function<void()> handler) {
  impl_->control(id)->Bind(wxEVT_CHECKBOX, [handler](wxCommandEvent&) { handler(); });
}

void Dialog::clickCheckBox(int id) {
  auto* box = static_cast<wxCheckBox*>(impl_->control(id));
  if (!box->IsShown() || !box->IsEnabled()) return;
  // SetValue sends no event, so the toggle's event is sent by hand with the new state.
  box->SetValue(!box->GetValue());
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  event.SetInt(box->GetValue());
  box->ProcessWindowEvent(event);
}

void Dialog::addProgressBar(int id, Rect at) {
  auto* gauge = new wxGauge(impl_->container(), toolkitId(id), 100, impl_->point(at.x, at.y),
                            impl_->size(at.w, at.h), wxGA_HORIZONTAL | wxGA_SMOOTH);
  impl_->controls[id] = gauge;
}

void Dialog::setProgress(int id, int percent) {
  // Values outside 0..100 are clamped: 150 shows as 100 and -5 as 0.
  static_cast<wxGauge*>(impl_->control(id))->SetValue(std::clamp(percent, 0, 100));
}

int Dialog::progress(int id) const { return static_cast<wxGauge*>(impl_->control(id))->GetValue(); }

void Dialog::stopTimer(int id) {
  auto it = impl_->timers.find(id);
  if (it != impl_->timers.end()) it->second->Stop();
}

void Dialog::fireTimer(int timerId) {
  // A stopped or unknown timer does nothing, as its period would not end.
  if (!timerRunning(timerId)) return;
  auto handler = impl_->timerHandlers.at(timerId);  // the handler may replace itself
  handler();
}

void Dialog::pressCloseBox() { impl_->window->Close(); }

void Dialog::pointerClick(int id) {
  wxWindow* control = impl_->control(id);
  wxUIActionSimulator pointer;
  // The pointer moves to the control's centre in screen coordinates; the real pointer is moved.
  pointer.MouseMove(control->GetScreenPosition() + wxPoint(control->GetSize().x / 2, control->GetSize().y / 2));
  pointer.MouseClick();
}

bool Dialog::timerRunning(int id) const {
  auto it = impl_->timers.find(id);
  return it != impl_->timers.end() && it->second->IsRunning();
}

void Dialog::addPicture(int id, Rect at, ImageStrip images) {
  auto* picture = new wxGenericStaticBitmap(impl_->container(), id, wxNullBitmap, impl_->point(at.x, at.y),
                                            impl_->size(at.w, at.h));
  // The button release runs the handler registered with onButton for this id. Skip keeps normal
  // mouse handling.
  picture->Bind(wxEVT_LEFT_UP, [this, id](wxMouseEvent& event) {
    impl_->runButton(id);
    event.Skip();
  });
  impl_->controls[id] = picture;
  impl_->pictures[id] = {wxBitmap(images.xpm).ConvertToImage(), images.imageWidth, -1};
}

void Dialog::setPicture(int id, int image) {
  PictureStrip& p = impl_->pictures.at(id);
  // An image number outside the strip is ignored, and the previous image stays.
  int count = p.strip.GetWidth() / p.imageWidth;
  if (image < 0 || image >= count) return;
  auto* picture = static_cast<wxGenericStaticBitmap*>(impl_->control(id));
  wxSize room = picture->GetSize();
  // The image is scaled to a square of the shorter side: a 40 by 30 pixel place shows it at 30 by
  // 30. Nearest-neighbour scaling keeps the pixel edges.
  int side = std::min(room.x, room.y);
  wxImage one = p.strip.GetSubImage(wxRect(image * p.imageWidth, 0, p.imageWidth, p.strip.GetHeight()));
  picture->SetBitmap(wxBitmap(one.Scale(side, side, wxIMAGE_QUALITY_NEAREST)));
  p.shown = image;
}

int Dialog::picture(int id) const { return impl_->pictures.at(id).shown; }

void Dialog::addCombo(int id, Rect at, const std::vector<std::string>& items) {
  wxArrayString entries;
  for (const std::string& item : items) entries.Add(wxString::FromUTF8(item));
  auto* combo = new wxComboBox(impl_->container(), id, wxEmptyString, impl_->point(at.x, at.y),
                               impl_->size(at.w, at.h), entries, wxCB_DROPDOWN);
  // A combo box is not a wxTextCtrl, so text() answers from texts; typing and choosing both keep
  // it current here.
  auto follow = [this, id, combo](wxCommandEvent&) { impl_->texts[id] = combo->GetValue().utf8_string(); };
  combo->Bind(wxEVT_TEXT, follow);
  combo->Bind(wxEVT_COMBOBOX, follow);
  impl_->controls[id] = combo;
}

std::vector<std::string> Dialog::comboItems(int id) const {
  auto* combo = static_cast<wxComboBox*>(impl_->control(id));
  std::vector<std::string> items;
  for (unsigned i = 0; i < combo->GetCount(); ++i) items.push_back(combo->GetString(i).utf8_string());
  return items;
}

void Dialog::comboSelect(int id, int index) {
  auto* combo = static_cast<wxComboBox*>(impl_->control(id));
  if (index >= 0 && static_cast<unsigned>(index) < combo->GetCount())
    combo->SetSelection(index);
  else
    combo->ChangeValue(wxEmptyString);
  // Neither SetSelection nor ChangeValue sends the events that follow the text, so texts is
  // updated here by hand.
  impl_->texts[id] = combo->GetValue().utf8_string();
}

int Dialog::comboSelection(int id) const {
  auto* combo = static_cast<wxComboBox*>(impl_->control(id));
  // This is a case-sensitive match of the whole text. No match gives wxNOT_FOUND, which is -1.
  return combo->FindString(combo->GetValue(), true);
}

void Dialog::typeComboText(int id, const std::string& text) {
  auto* combo = static_cast<wxComboBox*>(impl_->control(id));
  combo->SetValue(wxString::FromUTF8(text));
  impl_->texts[id] = text;
}

// The new list replaces and deletes the old one, while the items keep their image numbers.
void Dialog::treeSetImages(int id, ImageStrip images) { impl_->tree(id)->AssignImageList(imageList(images)); }

void Dialog::scrollToEnd(int id) {
  auto* edit = static_cast<wxTextCtrl*>(impl_->control(id));
  edit->SetInsertionPointEnd();
  edit->ShowPosition(edit->GetLastPosition());
}

void Dialog::setCaption(const std::string& caption) { impl_->window->SetTitle(wxString::FromUTF8(caption)); }

bool Dialog::shownOnScreen() const { return impl_->window->IsShown(); }

std::string Dialog::caption() const { return impl_->window->GetTitle().utf8_string(); }

void Dialog::showModeless() { impl_->window->Show(); }
// ShowModal blocks until close() ends it with Cancel.
void Dialog::runModal() { impl_->window->ShowModal(); }

// A modal window would hold the input grab: windows it opens could not be
// used. The window runs an event loop of its own instead.
void Dialog::runUntilClosed() {
  wxGUIEventLoop loop;
  // The loop lives on this stack frame, and impl_->loop points to it only while Run is going;
  // close() uses it to end the loop.
  impl_->loop = &loop;
  impl_->window->Show();
  loop.Run();
  impl_->loop = nullptr;
}

void Dialog::close() {
  if (impl_->loop) {
    // The window is only hidden, not destroyed; the destructor deletes it.
    impl_->window->Hide();
    impl_->loop->Exit(0);
    return;
  }
  if (impl_->window->IsModal())
    impl_->window->EndModal(wxID_CANCEL);
  else
    impl_->window->Hide();
}

void Dialog::redraw() {
  // Refresh marks the window for painting, and Update paints it now rather than on the next idle
  // pass.
  impl_->window->Refresh();
  impl_->window->Update();
}

// Runs the toolkit's loop until the window has painted itself anew, so a
// picture taken next shows the layout and texts of the last changes (a
// selection moves buttons and texts; GTK lays them out on its next frame).
// A timer wakes the loop should no paint come, so this never hangs.
void Dialog::Impl::waitForPaint() {
  constexpr int kPaintWakeMs = 50;
  constexpr int kPaintWakeLimit = 100;
  // A window that is not on screen gets no paint, so there is nothing to wait for.
  if (!window->IsShownOnScreen()) return;
  using Iterate = int (*)(int);
  auto iterate = reinterpret_cast<Iterate>(dlsym(RTLD_DEFAULT, "gtk_main_iteration_do"));
  // Without the GTK iteration function the wait is skipped.
  if (!iterate) return;
  long before = paints;
  wxTimer wake;
  // Each 50 ms tick wakes the blocking iteration. With up to 100 iterations, a window that never
  // paints holds this up for about 5 seconds at most.
  wake.Start(kPaintWakeMs);
  window->Refresh();
  for (int wakes = 0; paints == before && wakes < kPaintWakeLimit; ++wakes) iterate(1);
  wake.Stop();
}

namespace {

// A picture of one colour only: the window was not drawn.
bool uniformPicture(void* surface, int rows) {
  using Flush = void (*)(void*);
  using Data = unsigned char* (*)(void*);
  using Stride = int (*)(void*);
  auto flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "cairo_surface_flush"));
  auto data = reinterpret_cast<Data>(dlsym(RTLD_DEFAULT, "cairo_image_surface_get_data"));
  auto stride = reinterpret_cast<Stride>(dlsym(RTLD_DEFAULT, "cairo_image_surface_get_stride"));
  if (!flush || !data || !stride) return false;
  // The surface is flushed so that pending drawing reaches the pixel data read below.
  flush(surface);
  const unsigned char* pixels = data(surface);
  // The size is the row stride times the number of rows, padding included.
  size_t bytes = static_cast<size_t>(stride(surface)) * static_cast<size_t>(rows);
  // No data, or less than one 4-byte pixel, counts as uniform.
  if (!pixels || bytes < 4) return true;
  // Each byte is compared with the matching byte of the first 4-byte pixel; the first difference
  // means something was drawn.
  for (size_t i = 4; i < bytes; ++i)
    if (pixels[i] != pixels[i % 4]) return false;
  return true;
}

// The right and bottom edges are exclusive: corner (10, 20) with size (30, 5) gives {10, 20, 40,
// 25}.
PixelBox boxAt(wxPoint corner, wxSize size) { return {corner.x, corner.y, corner.x + size.x, corner.y + size.y}; }

}  // namespace

PixelBox Dialog::box(int id) const {
  wxWindow* control = impl_->control(id);
  return boxAt(control->GetScreenPosition(), control->GetSize());
}

// The extent of each line as the control's font draws it.
PixelBox Dialog::textBox(int id) const {
  wxWindow* control = impl_->control(id);
  wxSize size(0, 0);
  // Mnemonic markers are removed so they are not measured. The label is split at line breaks, with
  // no escape character.
  for (const wxString& line : wxSplit(wxControl::RemoveMnemonics(control->GetLabel()), '\n', '\0')) {
    // An empty line still adds a line's height, measured from a blank, but adds no width.
    wxSize extent = control->GetTextExtent(line.empty() ? wxString(" ") : line);
    size.x = std::max(size.x, line.empty() ? 0 : extent.x);
    size.y += extent.y;
  }
  // The box starts at the control's corner, not where alignment places the text.
  return boxAt(control->GetScreenPosition(), size);
}

PixelBox Dialog::parentBox(int id) const {
  wxWindow* parent = impl_->control(id)->GetParent();
  // The box is the parent's client area, placed in screen coordinates.
  return boxAt(parent->ClientToScreen(wxPoint(0, 0)), parent->GetClientSize());
}

// The window is drawn by GTK itself into an image (gtk_widget_draw on a cairo
// image surface), so the picture does not depend on what the X server still
// shows. The toolkit has loaded GTK and cairo; their entry points are looked
// up at run time, as the distribution ships no headers for them with wx.
bool Dialog::saveScreenshot(const std::string& pngPath) {
  using Create = void* (*)(int, int, int);
  using Context = void* (*)(void*);
  using Draw = void (*)(void*, void*);
  using Write = int (*)(void*, const char*);
  using Release = void (*)(void*);
  auto createSurface = reinterpret_cast<Create>(dlsym(RTLD_DEFAULT, "cairo_image_surface_create"));
  auto createContext = reinterpret_cast<Context>(dlsym(RTLD_DEFAULT, "cairo_create"));
  auto draw = reinterpret_cast<Draw>(dlsym(RTLD_DEFAULT, "gtk_widget_draw"));
  auto writePng = reinterpret_cast<Write>(dlsym(RTLD_DEFAULT, "cairo_surface_write_to_png"));
  auto releaseContext = reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, "cairo_destroy"));
  auto releaseSurface = reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, "cairo_surface_destroy"));
  // If any entry point is missing, nothing is drawn and the result is false.
  if (!createSurface || !createContext || !draw || !writePng || !releaseContext || !releaseSurface)
    return false;
  wxDialog* window = impl_->window;
  // Drawing waits for the latest paint, so the picture shows the last changes.
  impl_->waitForPaint();
  wxSize size = window->GetClientSize();
  constexpr int kArgb32 = 0;
  void* surface = createSurface(kArgb32, size.x, size.y);
  void* context = createContext(surface);
  // GetHandle gives the GTK widget, which draws itself into the image surface.
  draw(window->GetHandle(), context);
  releaseContext(context);
  // A blank picture is not written, and it counts as a failure.
  bool written = !uniformPicture(surface, size.y) && writePng(surface, pngPath.c_str()) == 0;
  releaseSurface(surface);
  return written;
}

// The screen is read back through GDK: the root window's picture holds
// every window mapped on it.
bool saveScreenPicture(const std::string& pngPath, bool& blank) {
  using Root = void* (*)();
  using Size = int (*)(void*);
  using Grab = void* (*)(void*, int, int, int, int);
  using Pixels = unsigned char* (*)(void*);
  using Save = int (*)(void*, const char*, const char*, void**, ...);
  using Release = void (*)(void*);
  auto root = reinterpret_cast<Root>(dlsym(RTLD_DEFAULT, "gdk_get_default_root_window"));
  auto width = reinterpret_cast<Size>(dlsym(RTLD_DEFAULT, "gdk_window_get_width"));
  auto height = reinterpret_cast<Size>(dlsym(RTLD_DEFAULT, "gdk_window_get_height"));
  auto grab = reinterpret_cast<Grab>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_from_window"));
  auto pixels = reinterpret_cast<Pixels>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_pixels"));
  auto rowBytes = reinterpret_cast<Size>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_rowstride"));
  auto channels = reinterpret_cast<Size>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_n_channels"));
  auto save = reinterpret_cast<Save>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_save"));
  auto release = reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, "g_object_unref"));
  if (!root || !width || !height || !grab || !pixels || !rowBytes || !channels || !save || !release) return false;
  void* screen = root();
  if (!screen) return false;
  const int w = width(screen), h = height(screen);
  // The whole root window is read, at the root window's width and height.
  void* picture = grab(screen, 0, 0, w, h);
  if (!picture) return false;
  const unsigned char* data = pixels(picture);
  const int stride = rowBytes(picture), step = channels(picture);
  // blank stays true while every pixel's first three bytes match the first pixel's. The scan stops
  // at the first difference, and blank is set even when saving fails.
  blank = true;
  for (int y = 0; y < h && blank; ++y)
    for (int x = 0; x < w && blank; ++x)
      blank = std::equal(data, data + 3, data + y * stride + x * step);
  // gdk_pixbuf_save reports success as nonzero. The first null is the error output, and the second
  // ends its list of options.
  bool saved = save(picture, pngPath.c_str(), "png", nullptr, nullptr) != 0;
  release(picture);
  return saved;
}

void messageBox(const std::string& caption, const std::string& text) {
  if (messageBoxHook()) {
    // The hook gets only the text; the caption is not passed on.
    messageBoxHook()(text);
    return;
  }
  wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK);
}

void setMessageBoxHook(std::function<void(const std::string&)> hook) { messageBoxHook() = std::move(hook); }

namespace {
std::function<bool(const std::string&, const std::string&)>& okBoxHook() {
  static std::function<bool(const std::string&, const std::string&)> hook;
  return hook;
}
std::function<std::optional<std::string>(const FileRequest&)>& fileDialogHook() {
  static std::function<std::optional<std::string>(const FileRequest&)> hook;
  return hook;
}
}  // namespace

// Escape and the close box give Cancel; only the OK button gives OK.
bool okBox(const std::string& caption, const std::vector<std::string>& lines) {
  std::string text;
  // The lines are joined with LF for the hook: {"a", "b"} gives "a\nb", and an empty list gives
  // "".
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  if (okBoxHook()) return okBoxHook()(caption, text);
  // The box lives on the stack, and its children are deleted with it when this function returns.
  wxDialog box(nullptr, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  auto* column = new wxBoxSizer(wxVERTICAL);
  for (const std::string& line : lines)
    column->Add(new wxStaticText(&box, wxID_ANY, wxString::FromUTF8(line)), 0, wxALL, 8);
  column->Add(new wxButton(&box, wxID_OK, "OK"), 0, wxALL | wxALIGN_CENTER, 8);
  box.SetSizerAndFit(column);
  // Escape ends with Cancel and the OK button with OK; only OK makes the result true.
  box.SetEscapeId(wxID_CANCEL);
  box.SetAffirmativeId(wxID_OK);
  return box.ShowModal() == wxID_OK;
}

void setOkBoxHook(std::function<bool(const std::string&, const std::string&)> hook) {
  okBoxHook() = std::move(hook);
}

// With no folder given the dialog starts in the home folder.
std::optional<std::string> fileDialog(const FileRequest& request) {
  if (fileDialogHook()) return fileDialogHook()(request);
  long style = request.save ? wxFD_SAVE : wxFD_OPEN;
  wxString dir = request.initialDir.empty() ? wxGetHomeDir() : wxString::FromUTF8(request.initialDir);
  // An empty filter shows every file.
  wxString filter = request.filter.empty() ? wxString("*") : wxString::FromUTF8(request.filter);
  wxFileDialog dialog(nullptr, wxString(wxFileSelectorPromptStr), dir, wxString::FromUTF8(request.initialName), filter, style);
  // A cancelled dialog gives no path.
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.GetPath().utf8_string();
}

void setFileDialogHook(std::function<std::optional<std::string>(const FileRequest&)> hook) {
  fileDialogHook() = std::move(hook);
}

// CallAfter queues the function on the application object, and the UI thread runs it when its
// event loop next handles pending events.
void postToUi(std::function<void()> fn) { wxTheApp->CallAfter(std::move(fn)); }

void processPending() {
  wxTheApp->ProcessPendingEvents();
  // wxYield also handles the waiting window events, not only the queued calls.
  wxYield();
}

bool startToolkit(int argc, char** argv) {
  // wxEntryStart sets up the toolkit without running an event loop. The image handlers let wxImage
  // read and write files such as PNG.
  if (!wxEntryStart(argc, argv)) return false;
  wxInitAllImageHandlers();
  // CallOnInit runs UiApp::OnInit, which always succeeds.
  return wxTheApp->CallOnInit();
}

void stopToolkit() { wxEntryCleanup(); }

int runApplication(int argc, char** argv, const std::function<int()>& main) {
  // Exit status 1 is returned when the toolkit cannot start; main then never runs.
  if (!startToolkit(argc, argv)) return 1;
  int status = main();
  stopToolkit();
  return status;
}

}  // namespace kiv::ui

// Declares UiApp as the application class for wxEntryStart to create, without defining main.
wxIMPLEMENT_APP_NO_MAIN(kiv::ui::UiApp);
