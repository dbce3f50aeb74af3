// Enclosure, FRU and data-item methods of TarnixNativeApi. Each forwards to
// the slot of the same name in the enclosure's model row. A FRU type, FRU or
// data item at or past its count goes to the model too, which gives the
// value it defines for it (an uninstalled status, "Invalid String"). A JBOD
// or SIM the library does not know, a FRU type outside the five for a name
// or a picture, a null argument or an empty slot gives the method's neutral
// value (the list in README.md) and touches nothing.
#include <cstring>
#include <vector>

#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "core/fru/defaults.h"
#include "jni/jni_calls.h"
#include "jni/library.h"

using namespace kivjni;

namespace {

// Buffers handed to the name slots: the enclosure name gets more room than
// the core's own size, FRU names and values exactly that size.
constexpr size_t kJbodNameBufferSize = 128;
// The enclosure name buffer must be able to hold a whole name key, so the build fails if
// kJbodNameBufferSize is ever set below kNameKeySize.
static_assert(kJbodNameBufferSize >= kNameKeySize);

// The value slot's 64-bit reading as isIntFruDataValue judges it: present
// when the long slot says the item has a numeric value.
bool intValue(const Jbod& j, jshort sim, jshort type, jshort index, jshort item, s64& v) {
  // An empty view, meaning an unknown JBOD or SIM, has no reading, so the item is neither numeric
  // nor an int.
  if (!j) return false;
  const ProductDesc* row = j.row;
  // A model without the long test, or one whose test says no, marks the item as non-numeric, and v
  // is left untouched.
  if (!row->isLongFruDataValue || !row->isLongFruDataValue(j.rec, sim, type, index, item))
    return false;
  // A model that has the long test but no value slot reads 0, which then counts as an int.
  v = row->getLongFruDataValue ? row->getLongFruDataValue(j.rec, sim, type, index, item) : 0;
  // Worked cases: v = 2147483647 gives true, v = 2147483648 gives false, and v = -5 gives true.
  return v <= 0x7FFFFFFF;  // every negative value counts as an int
}

}  // namespace

extern "C" {

// --- Enclosures ------------------------------------------------------------------

JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getJbodCount(JNIEnv*, jobject) {
  // guarded's first argument matches the neutral value that the body of each method in this file
  // returns for an unknown JBOD (0 here, -1 or null elsewhere).
  return guarded<jshort>(0, [] { return static_cast<jshort>(g_jbod_count); });
}

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getJbodStatus(JNIEnv*, jobject,
                                                                             jshort jbod) {
  return guarded<jint>(-1, [&]() -> jint {
    Jbod j = jbodAt(jbod);
    // -1 for an unknown JBOD, or for a model row without a status slot.
    if (!j || !j.row->getJbodStatus) return -1;
    return j.row->getJbodStatus(j.rec);
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getJbodSerialNo(JNIEnv* env,
                                                                                 jobject,
                                                                                 jshort jbod) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = jbodAt(jbod);
    if (!j) return nullptr;
    // The record's serial field is kSerialLength bytes and may have no terminator. The extra
    // zeroed byte ends the copy, so NewStringUTF never reads past the field. A serial with an
    // earlier zero byte ends there.
    char serial[kSerialLength + 1] = {};
    std::memcpy(serial, j.rec->serialNo, kSerialLength);
    return jniNewStringUTF(env, serial);
  });
}

JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getJbodIdBySerialNo(
    JNIEnv* env, jobject, jstring serialNo) {
  return guarded<jshort>(-1, [&]() -> jshort {
    Utf8Chars text(env, serialNo);
    // A null string, or characters the VM could not give, yields -1 before the library is asked.
    if (!text.get()) return -1;
    char key[kSerialLength] = {};  // the first 32 characters, zero-filled
    // Copying stops at the string's terminator or after kSerialLength characters. Longer serials
    // are cut, and "AB" becomes 'A', 'B' followed by zeros. A full key carries no terminator.
    for (int i = 0; i < kSerialLength && text.get()[i]; ++i) key[i] = text.get()[i];
    return static_cast<jshort>(getJbodIdBySerialNo(key));
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getJbodNameKey(JNIEnv* env,
                                                                                jobject,
                                                                                jshort jbod) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = jbodAt(jbod);
    if (!j || !j.row->getJbodNameKey) return nullptr;
    // Zero-filled, so a slot that writes nothing yields an empty Java string rather than stack
    // garbage.
    char name[kJbodNameBufferSize] = {};
    j.row->getJbodNameKey(j.rec, name);
    return jniNewStringUTF(env, name);
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getJbodImageIconFilename(
    JNIEnv* env, jobject, jshort jbod) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = jbodAt(jbod);
    if (!j || !j.row->getJbodImageIconFilename) return nullptr;
    return jniNewStringUTF(env, j.row->getJbodImageIconFilename(j.rec));
  });
}

JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getJbodNickName(JNIEnv* env,
                                                                                    jobject,
                                                                                    jshort jbod) {
  return guarded<jbyteArray>(nullptr, [&]() -> jbyteArray {
    Jbod j = jbodAt(jbod);
    if (!j || !j.row->getJbodNickName) return nullptr;
    char name[kNicknameBufferSize] = {};
    j.row->getJbodNickName(j.rec, name);
    // strnlen is bounded by the buffer, so a nickname that fills all kNicknameBufferSize bytes
    // without a terminator still gives the buffer length.
    size_t n = strnlen(name, sizeof name);
    // An empty nickname comes back as null, not as an empty byte[].
    if (n == 0) return nullptr;
    return newByteArrayOf(env, name, static_cast<jsize>(n));
  });
}

// 0 when a SIM took the name, -2 when none did, -3 for an empty (or null)
// name, -1 when the model cannot keep a nickname or the JBOD is unknown.
JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_setJbodNickName(JNIEnv* env,
                                                                                jobject,
                                                                                jshort jbod,
                                                                                jbyteArray name) {
  return guarded<jshort>(-1, [&]() -> jshort {
    Jbod j = jbodAt(jbod);
    // The JBOD and the slot are checked before the array is read, so an unknown JBOD gives -1 even
    // for an empty name.
    if (!j || !j.row->setJbodNickName) return -1;
    ReadBytes bytes(env, name);
    // A null array, an array the VM could not give, a zero-length array, or one whose first byte
    // is 0 all count as the empty name.
    if (!bytes.ok() || bytes.length() == 0 || bytes.data()[0] == 0) return -3;
    std::vector<char> text(bytes.data(), bytes.data() + bytes.length());
    // The slot gets a terminated copy, and the size it receives includes the terminator: a 4-byte
    // name gives size 5.
    text.push_back('\0');
    int r = j.row->setJbodNickName(j.rec, text.data(), static_cast<int>(text.size()));
    // Any nonzero result from the slot becomes -2.
    return r != 0 ? -2 : 0;
  });
}

JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getProductId(JNIEnv*, jobject,
                                                                             jshort jbod) {
  return guarded<jshort>(-1, [&]() -> jshort {
    Jbod j = jbodAt(jbod);
    // The product index comes from the enclosure's record, not from its model row.
    return j ? static_cast<jshort>(j.rec->productIndex) : -1;
  });
}

// True once for a SIM the last rescan lost.
JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_isSESRemoved(JNIEnv*, jobject,
                                                                               jshort jbod,
                                                                               jshort sim) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    Jbod j = simViewOf(jbod, sim);
    if (!j) return JNI_FALSE;
    // A reference into the record, so the write below lasts beyond this call.
    JbodSim& s = j.rec->sim[sim];
    // Only the ABSENT state following a PRESENT state counts. Any other pair, a SIM never seen or
    // one already reported included, gives false.
    if (s.state != SIM_ABSENT || s.prevState != SIM_PRESENT) return JNI_FALSE;
    // Marking the loss as seen makes the next call return false, until prevState is set to PRESENT
    // again.
    s.prevState = SIM_ABSENT;
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_isFruOnRAIDCard(JNIEnv*,
                                                                                  jobject,
                                                                                  jshort jbod,
                                                                                  jshort sim) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    Jbod j = simViewOf(jbod, sim);
    // Only the value 1 counts as on a RAID card. An unknown JBOD or SIM gives false.
    return j && j.rec->sim[sim].devHandle.onRaidCard == 1;
  });
}

// --- FRU types and FRUs ------------------------------------------------------------

JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruTypeCount(JNIEnv*, jobject,
                                                                                jshort jbod) {
  return guarded<jshort>(0, [&]() -> jshort {
    Jbod j = jbodAt(jbod);
    // The count comes from the model row, so every enclosure of the same model gives the same
    // value.
    return j ? static_cast<jshort>(j.row->fru_type_count) : 0;
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruTypeNameKey(JNIEnv* env,
                                                                                   jobject,
                                                                                   jshort jbod,
                                                                                   jshort type) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = jbodAt(jbod);
    // A FRU type outside isFruType's set gives null before the model is asked.
    if (!j || !isFruType(type) || !j.row->getFruTypeNameKey) return nullptr;
    return jniNewStringUTF(env, j.row->getFruTypeNameKey(type));
  });
}

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruCount(JNIEnv*, jobject,
                                                                           jshort jbod,
                                                                           jshort type) {
  return guarded<jint>(0, [&]() -> jint {
    Jbod j = jbodAt(jbod);
    // validType(j, type) is the only check made before j.row is read. Counts and data counts rely
    // on it for an unknown JBOD too.
    if (!validType(j, type) || !j.row->getFruCount) return 0;
    return j.row->getFruCount(type);
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruNameKey(
    JNIEnv* env, jobject, jshort jbod, jshort type, jshort index) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = jbodAt(jbod);
    if (!j || !isFruType(type) || !j.row->getFruNameKey) return nullptr;
    // Exactly kNameKeySize bytes and zero-filled, so a FRU the slot leaves unnamed yields an empty
    // string.
    char name[kNameKeySize] = {};
    j.row->getFruNameKey(j.rec, type, index, name);
    return jniNewStringUTF(env, name);
  });
}

JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruStatus(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index) {
  return guarded<jshort>(-1, [&]() -> jshort {
    Jbod j = simViewOf(jbod, sim);
    if (!j) return -1;
    // An absent SIM reports as uninstalled before the model is consulted, even for a model with no
    // status slot.
    if (type == FRU_SES && j.rec->sim[sim].state == SIM_ABSENT) return STATUS_UNINSTALLED;
    if (!j.row->getFruStatus) return -1;
    // The model's int status is narrowed to jshort.
    return static_cast<jshort>(j.row->getFruStatus(j.rec, sim, type, index));
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruImageIconFileName(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort type, jshort index) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !isFruType(type) || !j.row->getFruImageIconFileName) return nullptr;
    return jniNewStringUTF(env, j.row->getFruImageIconFileName(j.rec, sim, type, index));
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruSelectedImageIconFileName(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort type) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !isFruType(type) || !j.row->getFruSelectedImageIconFileName)
      return nullptr;
    return jniNewStringUTF(env, j.row->getFruSelectedImageIconFileName(j.rec, sim, type));
  });
}

JNIEXPORT jstring JNICALL
Java_com_norvik_tarnix3_TarnixNativeApi_getFruUnSelectedImageIconFileName(JNIEnv* env, jobject,
                                                                          jshort jbod, jshort sim,
                                                                          jshort type) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !isFruType(type) || !j.row->getFruUnSelectedImageIconFileName)
      return nullptr;
    return jniNewStringUTF(env, j.row->getFruUnSelectedImageIconFileName(j.rec, sim, type));
  });
}

JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_updateFruStatus(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    Jbod j = simViewOf(jbod, sim);
    // An unknown JBOD or SIM gives false without refreshing. Otherwise true only when refreshFru
    // returns nonzero.
    return j && refreshFru(j.rec, sim, type, index) != 0;
  });
}

// The library keeps no device file names.
JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruDeviceFilename(
    JNIEnv*, jobject, jshort, jshort, jshort, jshort) {
  return guarded<jstring>(nullptr, []() -> jstring { return nullptr; });
}

// Reads the path and does nothing with it: 2 for any path.
JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_updateFruStatusByDeviceFile(
    JNIEnv* env, jobject, jstring path) {
  return guarded<jshort>(2, [&]() -> jshort {
    Utf8Chars text(env, path);
    return 2;
  });
}

// --- Data items ----------------------------------------------------------------------

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruDataCount(JNIEnv*, jobject,
                                                                               jshort jbod,
                                                                               jshort type) {
  return guarded<jint>(0, [&]() -> jint {
    Jbod j = jbodAt(jbod);
    // Same test as getFruCount: an unknown JBOD or a rejected type gives 0.
    if (!validType(j, type) || !j.row->getFruDataCount) return 0;
    return j.row->getFruDataCount(type);
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruDataNameKey(
    JNIEnv* env, jobject, jshort jbod, jshort type, jshort item) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = jbodAt(jbod);
    // Neither the type nor the item is checked here. Both go to the model as given, which defines
    // the answer for out-of-range values.
    if (!j || !j.row->getFruDataNameKey) return nullptr;
    return jniNewStringUTF(env, j.row->getFruDataNameKey(type, item));
  });
}

// The display position itself when the model keeps its items in display
// order, and for a position past the item count.
JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruDataIdByDisplayId(
    JNIEnv*, jobject, jshort jbod, jshort type, jshort displayId) {
  return guarded<jshort>(displayId, [&]() -> jshort {
    Jbod j = jbodAt(jbod);
    // With no mapping slot, the identity mapping is used: display position 3 is item 3.
    if (!j || !j.row->getFruDataIdByDisplayId) return displayId;
    return static_cast<jshort>(j.row->getFruDataIdByDisplayId(j.rec, type, displayId));
  });
}

JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_isFruDataSupported(
    JNIEnv*, jobject, jshort jbod, jshort type, jshort index, jshort item) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    Jbod j = jbodAt(jbod);
    if (!j) return JNI_FALSE;
    if (!j.row->isFruDataSupported) return validItem(j, type, item);  // every item below the count
    // The model's test takes the FRU index but no SIM, so the answer is the same for both SIMs.
    return j.row->isFruDataSupported(j.rec, type, index, item);
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFruDataValueKey(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort type, jshort index, jshort item) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getFruDataValueKey) return nullptr;
    char value[kNameKeySize] = {};
    j.row->getFruDataValueKey(j.rec, sim, type, index, item, value);
    // Forces a terminator in case the slot filled the whole buffer, so NewStringUTF stops within
    // it.
    value[kNameKeySize - 1] = '\0';
    return jniNewStringUTF(env, value);
  });
}

JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_isLongFruDataValue(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index, jshort item) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->isLongFruDataValue) return JNI_FALSE;
    return j.row->isLongFruDataValue(j.rec, sim, type, index, item);
  });
}

JNIEXPORT jlong JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getLongFruDataValue(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index, jshort item) {
  return guarded<jlong>(0, [&]() -> jlong {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getLongFruDataValue) return 0;
    // 0 is both the neutral value and a real reading, so callers ask isLongFruDataValue first to
    // tell them apart.
    return j.row->getLongFruDataValue(j.rec, sim, type, index, item);
  });
}

// True for a numeric item whose value is at most 2^31 - 1, negative values
// included (the Java program's contract).
JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_isIntFruDataValue(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index, jshort item) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    s64 v = 0;
    // The reading itself is discarded; only intValue's verdict is returned.
    return intValue(simViewOf(jbod, sim), sim, type, index, item, v);
  });
}

// The low 31 bits of the value: a negative value comes back as a large
// positive number (the Java program's contract), 0 for a non-int item.
JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getIntFruDataValue(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index, jshort item) {
  return guarded<jint>(0, [&]() -> jint {
    Jbod j = simViewOf(jbod, sim);
    s64 v = 0;
    // j is valid once intValue has returned true. The second test keeps a model with no value
    // slot, whose reading intValue took as 0, at 0.
    if (!intValue(j, sim, type, index, item, v) || !j.row->getLongFruDataValue) return 0;
    // Worked cases: v = 5 gives 5, and v = -1 (all 64 bits set) gives 2147483647.
    return static_cast<jint>(static_cast<u64>(v) & 0x7FFFFFFFu);
  });
}

}  // extern "C"
