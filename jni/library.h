// What every native method shares: the library-wide lock, the once-only
// set-up of the device backend, the guard that keeps C++ exceptions inside
// the library, and the checks of the numbers the models cannot take.
#pragma once
#include <jni.h>

#include <mutex>

#include "core/discovery/registry.h"
#include "jni/jni_calls.h"

namespace kivjni {

// The library lock. The core's tables (the enclosure list, the records, the
// handles, the cached log blocks) are unprotected, so every native method
// of TarnixNativeApi holds this lock from its first statement to its last,
// and calls from several Java threads run one after the other. The e-mail
// methods of EmailPanel and SendMail touch no core state and run without it.
//
// No Java code runs while the lock is held (LockedSection in jni_calls.h):
// Java code the application controls (a class loader, a security provider,
// a System.err console) may wait for another thread that is calling the
// library, and would wait for ever. A thread waiting for the lock is in
// native code, so it holds no VM lock and holds up no garbage collection.
// The lock is re-entrant only for a guard within a guard.
std::recursive_mutex& libraryLock();

// Chooses the device backend (the emulator when KIV_RIG names a rig) and
// turns on the library's own traces the first time a method may reach a
// device. Loading the library runs nothing.
void enterLibrary();

// The body of every native method is one call of a guard: any C++ exception
// ends the method with its neutral result instead of crossing into the VM.
// The neutral result is a constant (a literal, a constexpr name of the
// source, or one of the method's own arguments): it is worked out before the
// lock is taken. The build checks both (check_serialised.cmake).
//
// unlocked: for the e-mail methods, which may run Java code.
template <class R, class Body>
R unlocked(R neutral, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return neutral;
  }
}

// guarded and guardedVoid: the body runs under the library lock after
// enterLibrary. Java exceptions met under the lock are printed after it is
// released, as the section ends.
template <class R, class Body>
R guarded(R neutral, Body body) noexcept {
  LockedSection section;
  return unlocked(neutral, [&] {
    std::lock_guard<std::recursive_mutex> serialised(libraryLock());
    enterLibrary();
    return body();
  });
}

template <class Body>
void guardedVoid(Body body) noexcept {
  guarded<int>(0, [&] {
    body();
    return 0;
  });
}

// The enclosure with that number and its model row, when the number is below
// the JBOD count and the record's row is registered.
struct Jbod {
  JbodRecord* rec = nullptr;
  const ProductDesc* row = nullptr;
  explicit operator bool() const { return rec != nullptr; }
};
Jbod jbodAt(jshort jbod);

// The numbers the library answers itself. A JBOD outside the count and a
// SIM other than 0 and 1 name no record; every other number (a FRU type,
// FRU, data item, button or log entry at or past its count) goes to the
// model, which gives the value it defines for it.
bool validSim(jshort sim);
// One of the five FRU types, whether or not the model has it: what the name
// and picture methods take.
bool isFruType(jshort type);
// A FRU type below the row's type count: what the count methods take.
bool validType(const Jbod& j, jshort type);
// A FRU of a valid type whose index is below the model's count of that type.
bool validFru(const Jbod& j, jshort type, jshort index);
// A data item id below the model's item count of a valid type.
bool validItem(const Jbod& j, jshort type, jshort item);
// A valid SIM and a valid FRU of the enclosure: what a firmware piece needs.
bool validFruOf(const Jbod& j, jshort sim, jshort type, jshort index);
// The enclosure of a method on one SIM's view, when the JBOD and SIM are valid.
Jbod simViewOf(jshort jbod, jshort sim);

}  // namespace kivjni
