// The host table a StoreLib stand-in answers from: each entry asks the RAID
// view of the active device backend. Without a view the library is there
// but reaches no controller.
#include <algorithm>
#include <cstring>

#include "device_backend.h"
#include "raid_view.h"

namespace kiv::platform {
namespace {

// Returned where no RAID view exists, for the commands that need a controller.
constexpr int kNoController = 1;  // the failure code for a controller nobody has

// The view is looked up on every call rather than kept.
RaidView* view() { return backend().raidView(); }

void copyText(char* dst, size_t size, const std::string& text) {
  std::memset(dst, 0, size);
  // The rest of the buffer is zero-filled. Text that fills the buffer is cut without a terminating
  // NUL: 10 characters into 8 bytes keep the first 8.
  std::memcpy(dst, text.data(), std::min(size, text.size()));
}

int hostVersion(char major[8], char minor[4]) {
  std::string a = "7.0", b = "0";
  // Without a view, the defaults "7.0" and "0" are answered.
  if (RaidView* v = view())
    if (int r = v->mrVersion(a, b)) return r;
  copyText(major, 8, a);
  copyText(minor, 4, b);
  return 0;
}

int hostInitialise(uint16_t* controllers) {
  // Without a view, the answer is zero controllers and success.
  u16 n = 0;
  if (RaidView* v = view())
    if (int r = v->mrInitialise(n)) return r;
  *controllers = n;
  return 0;
}

int hostControllerInfo(uint32_t ctrl, char* product, uint32_t productSize, KivMrComponent* components,
                       uint32_t capacity, uint32_t* count) {
  RaidView* v = view();
  if (v == nullptr) return kNoController;
  std::string name;
  std::vector<KivMrComponent> list;
  if (int r = v->mrControllerInfo(ctrl, name, list)) return r;
  copyText(product, productSize, name);
  // At most capacity entries are copied, but count gets the full list size, so the caller can see
  // that entries were cut.
  for (uint32_t k = 0; k < capacity && k < list.size(); ++k) components[k] = list[k];
  *count = static_cast<uint32_t>(list.size());
  return 0;
}

int hostDeviceList(uint32_t ctrl, KivMrDevice* devices, uint32_t capacity, uint32_t* claimed) {
  RaidView* v = view();
  if (v == nullptr) return kNoController;
  std::vector<KivMrDevice> list;
  u32 reported = 0;
  if (int r = v->mrDeviceList(ctrl, list, reported)) return r;
  // claimed comes from the view's reported count, not from the list size; the two may differ.
  for (uint32_t k = 0; k < capacity && k < list.size(); ++k) devices[k] = list[k];
  *claimed = reported;
  return 0;
}

int hostPassThrough(KivMrPassThrough* command) {
  RaidView* v = view();
  return v == nullptr ? kNoController : v->mrPassThrough(*command);
}

int hostUninitialise() {
  RaidView* v = view();
  // Without a view, uninitialising succeeds.
  return v == nullptr ? 0 : v->mrUninitialise();
}

// size comes first so that kivStoreLibBind can check that the table is at least as large as its
// own layout.
const KivStoreLibHost kHost = {sizeof(KivStoreLibHost), hostVersion,    hostInitialise, hostControllerInfo,
                               hostDeviceList,           hostPassThrough, hostUninitialise};

}  // namespace

const KivStoreLibHost* storeLibHost() { return &kHost; }

}  // namespace kiv::platform
