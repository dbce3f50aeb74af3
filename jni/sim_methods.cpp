// SIM clock and SSH server methods of TarnixNativeApi. The clock goes through
// the model's time slots; the SSH configuration is written to the SIM's own
// handle. A time field outside its range is refused before it becomes BCD,
// and the SSH methods release the Java strings and arrays they took on every
// path out.
#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/ops/ssh_config.h"
#include "jni/jni_calls.h"
#include "jni/library.h"

using namespace kivjni;

namespace {

constexpr int kClockFields = 6;  // year - 2000, month, day, hour, minute, second in BCD

int fromBcd(u8 b) { return (b >> 4) * 10 + (b & 0x0F); }

// The SIM handle an SSH method writes to: a valid SIM of a valid JBOD, and a
// SIM as the FRU type (the method says so at level 1 otherwise).
DeviceHandle* sshTarget(jshort jbod, jshort sim, jshort type) {
  Jbod j = simViewOf(jbod, sim);
  if (!j) return nullptr;
  if (type != FRU_SIM) {
    debugLog(1, "FRU TYPE is not QMV\n");
    return nullptr;
  }
  return &j.rec->sim[sim].devHandle;
}

}  // namespace

extern "C" {

// {year, month, day, hour, minute, second}; null when the clock cannot be read.
JNIEXPORT jintArray JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getTime(JNIEnv* env, jobject,
                                                                           jshort jbod,
                                                                           jshort sim) {
  return guarded<jintArray>(nullptr, [&]() -> jintArray {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getTime) return nullptr;
    u8 bcd[kClockFields] = {};
    if (j.row->getTime(j.rec, sim, bcd) != 0) return nullptr;
    jint fields[kClockFields];
    for (int i = 0; i < kClockFields; ++i) fields[i] = fromBcd(bcd[i]);
    fields[0] += 2000;
    jintArray time = jniNewIntArray(env, kClockFields);
    if (time) jniSetIntArrayRegion(env, time, 0, kClockFields, fields);
    return time;
  });
}

// True when the SIM took the time; false (nothing sent) for a field outside
// years 2000..2099, months 1..12, days 1..31, hours 0..23, minutes and
// seconds 0..59.
JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_setTime(
    JNIEnv*, jobject, jshort jbod, jshort sim, jint year, jint month, jint day, jint hour,
    jint minute, jint second) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->setTime) return JNI_FALSE;
    u8 bcd[kClockFields];
    if (!timeToBcd(year, month, day, hour, minute, second, bcd)) return JNI_FALSE;
    return j.row->setTime(j.rec, sim, year, month, day, hour, minute, second) != 0;
  });
}

// The transport result of the write; -1 (nothing sent) for another FRU type,
// an argument Java could not give, a user name over 32 bytes or a key the
// page cannot hold.
JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_sendSSHServerConfig(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort type, jshort, jint port,
    jstring userName, jint value, jbyteArray key) {
  return guarded<jint>(-1, [&]() -> jint {
    Utf8Chars user(env, userName);
    if (!user.get()) {
      debugLog(1, "Get native string user_name error\n");
      return -1;
    }
    ReadBytes keyBytes(env, key);
    if (!keyBytes.ok()) {
      debugLog(1, "Get native array of pb_key_buffer error\n");
      return -1;
    }
    DeviceHandle* dh = sshTarget(jbod, sim, type);
    if (!dh) return -1;
    return sendSshConfig(dh, static_cast<u32>(port), user.get(), static_cast<u8>(value),
                         keyBytes.data(), static_cast<u32>(keyBytes.length()));
  });
}

// The transport result of the clear request; -1 for another FRU type.
JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_clearSSHServerConfig(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort) {
  return guarded<jint>(-1, [&]() -> jint {
    DeviceHandle* dh = sshTarget(jbod, sim, type);
    return dh ? clearSshConfig(dh) : -1;
  });
}

}  // extern "C"
