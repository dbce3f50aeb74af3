// FRU command buttons of TarnixNativeApi. Each forwards to the slot of the
// same name in the enclosure's model row, whatever the FRU type, FRU and
// button: a button at or past getFruCmdButtonCnt is not applicable (2), has
// the blank caption and does nothing (0), and a FRU the model lacks reads
// uninstalled, so its buttons are disabled and send nothing. A JBOD or SIM
// the library does not know, or an empty slot, gives the neutral value.
#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "core/fru/defaults.h"
#include "jni/jni_calls.h"
#include "jni/library.h"

using namespace kivjni;

namespace {

// The result of a button slot; -1 for a JBOD or SIM the library does not
// know or a model without the slot.
template <auto Slot>
jint buttonNumber(jshort jbod, jshort sim, jshort type, jshort index, jshort button) {
  Jbod j = simViewOf(jbod, sim);
  if (!j || !(j.row->*Slot)) return -1;
  return (j.row->*Slot)(j.rec, sim, type, index, button);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruCmdButtonCnt(JNIEnv*, jobject,
                                                                                  jshort jbod,
                                                                                  jshort type) {
  return guarded<jint>(0, [&]() -> jint {
    Jbod j = jbodAt(jbod);
    if (!validType(j, type) || !j.row->getFruCmdButtonCnt) return 0;
    return j.row->getFruCmdButtonCnt(type);
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruCmdButtonNameKey(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort type, jshort index, jshort button) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getFruCmdButtonNameKey) return nullptr;
    return jniNewStringUTF(env, j.row->getFruCmdButtonNameKey(j.rec, sim, type, index, button));
  });
}

// 0 enabled, 1 disabled, 2 not applicable.
JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruCmdButtonStatus(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index, jshort button) {
  return guarded<jint>(-1, [&] {
    return buttonNumber<&ProductDesc::getFruCmdButtonStatus>(jbod, sim, type, index, button);
  });
}

// Runs an identify, enable or remove request at once (0; -1 when it was not
// taken), or names the dialog the program opens.
JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_doButtonCommand(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index, jshort button) {
  return guarded<jint>(-1, [&] {
    return buttonNumber<&ProductDesc::doButtonCommand>(jbod, sim, type, index, button);
  });
}

}  // extern "C"
