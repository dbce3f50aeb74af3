// What every native method shares: the library-wide lock, the once-only
// set-up of the device backend, the guard that keeps C++ exceptions inside
// the library, and the checks of the numbers the models cannot take.
#pragma once
#include <jni.h>

#include <mutex>

#include "core/discovery/registry.h"

namespace kivjni {

// The one lock every native method holds from its first statement to its
// last: the core's tables are unprotected, so calls from several Java
// threads run one after the other. It is re-entrant, so a method that calls
// another, or Java code that calls back into the library on the same
// thread, goes on. It cannot deadlock against the VM: a thread waiting for it
// is in native code, so it holds no VM lock and does not hold up a garbage
// collection, and the holder calls the VM only to make and read its own
// arrays and strings and to run the javax.crypto classes, which wait for no
// lock a caller of the library holds.
std::recursive_mutex& libraryLock();

// Chooses the device backend (the emulator when KIV_RIG names a rig) and
// turns on the library's own traces the first time a method may reach a
// device. Loading the library runs nothing.
void enterLibrary();

// The body of every native method: it runs under the library lock after
// enterLibrary; any C++ exception ends the method with its neutral result
// instead of crossing into the VM. Every exported method begins with one of
// these two (the build checks it, check_serialised.cmake).
template <class R, class Body>
R guarded(R neutral, Body body) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> serialised(libraryLock());
    enterLibrary();
    return body();
  } catch (...) {
    return neutral;
  }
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
