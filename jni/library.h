// What every native method shares: the once-only set-up of the device
// backend, the guard that keeps C++ exceptions inside the library, and the
// checks of the index arguments against the counts the library reports.
#pragma once
#include <jni.h>

#include "core/discovery/registry.h"

namespace kivjni {

// Chooses the device backend (the emulator when KIV_RIG names a rig) and
// turns on the library's own traces the first time a method may reach a
// device. Loading the library runs nothing.
void enterLibrary();

// Runs a method body after enterLibrary; any C++ exception ends the method
// with its neutral result instead of crossing into the VM.
template <class R, class Body>
R guarded(R neutral, Body body) noexcept {
  try {
    enterLibrary();
    return body();
  } catch (...) {
    return neutral;
  }
}

template <class Body>
void guardedVoid(Body body) noexcept {
  try {
    enterLibrary();
    body();
  } catch (...) {
  }
}

// The enclosure with that number and its model row, when the number is below
// the JBOD count and the record's row is registered.
struct Jbod {
  JbodRecord* rec = nullptr;
  const ProductDesc* row = nullptr;
  explicit operator bool() const { return rec != nullptr; }
};
Jbod jbodAt(jshort jbod);

bool validSim(jshort sim);
// A FRU type below the row's type count.
bool validType(const Jbod& j, jshort type);
// A FRU of a valid type whose index is below the model's count of that type.
bool validFru(const Jbod& j, jshort type, jshort index);
// A data item id (or display position) below the model's item count of a valid type.
bool validItem(const Jbod& j, jshort type, jshort item);
// A valid SIM and a valid FRU of the enclosure: what a method on one FRU checks.
bool validFruOf(const Jbod& j, jshort sim, jshort type, jshort index);

}  // namespace kivjni
