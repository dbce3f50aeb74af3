// Start-up and life-cycle methods of TarnixNativeApi. The start-up body runs
// once per process, at the first initSES; later calls change nothing.
#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "core/diag/debug_log.h"
#include "core/discovery/handle_scan.h"
#include "core/discovery/startup.h"
#include "core/fru/defaults.h"
#include "core/send/raid_layers.h"
#include "jni/library.h"

using namespace kivjni;

namespace {
// Set before initSES runs, so a start-up that fails or throws is not retried: every later initSES
// returns 0 at once.
bool g_ses_initialized = false;  // the start-up body has run
}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_initSES(JNIEnv*, jobject,
                                                                       jshort level) {
  // The library lock makes the check and the set one step, so two Java threads cannot both run the
  // start-up body; an exception gives -1.
  return guarded<jint>(-1, [&]() -> jint {
    if (g_ses_initialized) return 0;
    g_ses_initialized = true;
    return initSES(level);  // -1 keeps the current level
  });
}

JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_setDebugLevel(JNIEnv*, jobject,
                                                                              jshort level) {
  // The neutral result is the argument, so the caller gets its own level back even when the body
  // throws.
  return guarded<jshort>(level, [&] {
    g_debug_level = level;
    return level;
  });
}

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_updateSES(JNIEnv*, jobject) {
  return guarded<jint>(-1, [] { return rescanSES(); });
}

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_updateSingleJBod(JNIEnv*, jobject,
                                                                               jshort jbod) {
  return guarded<jint>(-1, [&]() -> jint {
    // jbodAt refuses a number outside the count or a record without a registered row, which
    // answers -1 without a refresh.
    Jbod j = jbodAt(jbod);
    return j ? refreshJbod(j.rec) : -1;
  });
}

JNIEXPORT void JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_CloseAllDevices(JNIEnv*, jobject) {
  // Both releases run under one hold of the lock, so no other native method sees the state between
  // them.
  guardedVoid([] {
    releaseStorLibInstance();
    CloseAllDevices();
  });
}

JNIEXPORT void JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_unloadExternalDlls(JNIEnv*,
                                                                                  jobject) {
  guardedVoid([] { uninitLsiStoreLib(); });
}

JNIEXPORT void JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_scanSystemHardwareChange(JNIEnv*,
                                                                                        jobject) {
  guardedVoid([] {
    debugLog(3, "Force reenumeration of device tree...");
    rescanDevices();
    debugLog(3, "Done\n");
  });
}

}  // extern "C"
