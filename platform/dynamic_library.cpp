// LoadLibraryA, GetProcAddress and FreeLibrary over the dynamic loader, and
// the directory of the module that holds a given piece of code.
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "module_path.h"
#include "raid_view.h"
#include "win32.h"

namespace kiv::platform {
namespace {

// Entry point looked up in every library LoadLibraryA opens; a library that exports it is handed
// storeLibHost() before its handle is returned.
constexpr const char* kBindEntry = "kivStoreLibBind";

// "dir/storelib.dll" -> "dir/libstorelib.so"; other names stay as they are.
std::string sharedObjectName(const std::string& name) {
  const std::string ext = ".dll";
  // Names no longer than ".dll" stay unchanged, so a bare ".dll" never turns into an empty base;
  // the suffix match ignores case, so "X.DLL" is renamed too.
  if (name.size() <= ext.size() || strcasecmp(name.c_str() + name.size() - ext.size(), ext.c_str()) != 0)
    return name;
  // With no slash, rfind gives npos and npos + 1 wraps to 0: dir is empty and base starts at 0.
  // Example: "a/Store.dll" (11 chars) gives slash 1, dir "a/", base length 11 - 4 - 2 = 5
  // ("Store"), so "a/libStore.so".
  size_t slash = name.rfind('/');
  std::string dir = name.substr(0, slash + 1);
  std::string base = name.substr(slash + 1, name.size() - ext.size() - (slash + 1));
  return dir + "lib" + base + ".so";
}

}  // namespace

std::string moduleDirectoryOf(const void* address) {
  Dl_info info{};
  struct link_map* map = nullptr;
  // RTLD_DL_LINKMAP makes dladdr1 also give the link_map of the object that holds address; 0 means
  // no loaded object holds it.
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return "";
  std::string file;
  // Only an absolute l_name is taken as it stands; an empty or relative one falls back to the
  // executable's own path.
  if (map != nullptr && map->l_name != nullptr && map->l_name[0] == '/') {
    file = map->l_name;
  } else {
    // The main program names itself through /proc.
    char exe[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length n; one
    // byte is held back from the buffer.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    file.assign(exe, size_t(n));
  }
  char resolved[PATH_MAX];
  // realpath resolves symlinks and dot segments; when it fails, the unresolved path is kept.
  if (::realpath(file.c_str(), resolved) != nullptr) file = resolved;
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return "";
  // A file directly under the root gives "/" rather than an empty string.
  return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace kiv::platform

HMODULE LoadLibraryA(const char* fileName) {
  // Only absolute paths are accepted, so no loader search path is ever consulted.
  if (fileName == nullptr || fileName[0] != '/') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = kiv::platform::sharedObjectName(fileName);
  // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here rather than at
  // first call. Any dlopen failure is reported as ERROR_FILE_NOT_FOUND.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // A stand-in library learns where its answers come from.
  if (void* bind = ::dlsym(module, kiv::platform::kBindEntry))
    reinterpret_cast<KivStoreLibBindFn>(bind)(kiv::platform::storeLibHost());
  return module;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (module == nullptr || procName == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* entry = ::dlsym(module, procName);
  if (entry == nullptr) SetLastError(ERROR_NOT_SUPPORTED);
  return reinterpret_cast<FARPROC>(entry);
}

BOOL FreeLibrary(HMODULE module) {
  // A null handle and a failed dlclose are both reported as ERROR_INVALID_HANDLE.
  if (module == nullptr || ::dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
