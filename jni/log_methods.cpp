// System log methods of TarnixNativeApi. The Java program reads a SIM's log
// block by block into the library's cache (updateMessage,
// updateMessageWithOffset) and walks the cached entries by their position
// in the block; the code-only methods decode an event code read elsewhere
// (a saved log file). A model without a log answers false, 0, empty texts
// and "Syslog unsupported." for the entry text.
#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "core/fru/defaults.h"
#include "core/tables/syslog.h"
#include "jni/jni_calls.h"
#include "jni/library.h"

using namespace kivjni;

namespace {

constexpr char kLogUnsupported[] = "Syslog unsupported.";
constexpr size_t kEntryBytes = 9;  // the 8-byte record and the kind of its source

// What a log slot that takes the SIM says of its log; 0 for an unknown JBOD
// or SIM, or a model without the slot.
template <auto Slot>
jint logNumber(jshort jbod, jshort sim) {
  Jbod j = simViewOf(jbod, sim);
  return j && j.row->*Slot ? (j.row->*Slot)(j.rec, sim) : 0;
}

// An event code as the tables take it: the Java byte read as 0..255.
int codeOf(jbyte code) { return static_cast<u8>(code); }

}  // namespace

extern "C" {

// --- Reading the log ---------------------------------------------------------------

// True when the first block was read.
JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_updateMessage(JNIEnv*, jobject,
                                                                                jshort jbod,
                                                                                jshort sim) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    Jbod j = simViewOf(jbod, sim);
    return j && j.row->updateMessage && j.row->updateMessage(j.rec, sim) == 0;
  });
}

// True when the block that begins at entry `entry` was read.
JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_updateMessageWithOffset(
    JNIEnv*, jobject, jshort jbod, jshort sim, jint entry) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->updateMessageWithOffset || entry < 0) return JNI_FALSE;
    return j.row->updateMessageWithOffset(j.rec, sim, entry) == 0;
  });
}

// The entries of the cached block; 0 for a model that cannot give their texts.
JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageCnt(JNIEnv*, jobject,
                                                                              jshort jbod,
                                                                              jshort sim) {
  return guarded<jshort>(0, [&]() -> jshort {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getMessageCnt || !j.row->getMessageKeyAt) return 0;
    return static_cast<jshort>(j.row->getMessageCnt(j.rec, sim));
  });
}

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageStartOffset(JNIEnv*,
                                                                                     jobject,
                                                                                     jshort jbod,
                                                                                     jshort sim) {
  return guarded<jint>(0, [&] { return logNumber<&ProductDesc::getMessageStartOffset>(jbod, sim); });
}

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageCapacity(JNIEnv*,
                                                                                  jobject,
                                                                                  jshort jbod,
                                                                                  jshort sim) {
  return guarded<jint>(0, [&] { return logNumber<&ProductDesc::getMessageCapacity>(jbod, sim); });
}

JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_hasMoreMessage(JNIEnv*,
                                                                                 jobject,
                                                                                 jshort jbod,
                                                                                 jshort sim) {
  return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
    Jbod j = simViewOf(jbod, sim);
    return j && j.row->hasMoreMessage && j.row->hasMoreMessage(j.rec, sim);
  });
}

// --- Entries of the cached block ---------------------------------------------------

// The dated line of entry idx; null for an entry outside the block.
JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageKeyAt(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort idx) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = simViewOf(jbod, sim);
    if (!j) return nullptr;
    if (!j.row->getMessageKeyAt) return jniNewStringUTF(env, kLogUnsupported);
    char text[kMessageKeySize] = {};
    if (j.row->getMessageKeyAt(j.rec, sim, idx, text) == 0) return nullptr;
    text[kMessageKeySize - 1] = '\0';
    return jniNewStringUTF(env, text);
  });
}

// The entry's 8 record bytes and the kind of its source; null outside the block.
JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageInBytesAt(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort idx) {
  return guarded<jbyteArray>(nullptr, [&]() -> jbyteArray {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getMessageInBytesAt) return nullptr;
    u8 bytes[kEntryBytes] = {};
    if (j.row->getMessageInBytesAt(j.rec, sim, idx, bytes) == 0) return nullptr;
    return newByteArrayOf(env, bytes, kEntryBytes);
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageSourceKeyAt(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort idx) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = simViewOf(jbod, sim);
    if (!j) return nullptr;
    char source[kMessageSourceSize] = {};
    if (j.row->getMessageSourceKeyAt) j.row->getMessageSourceKeyAt(j.rec, sim, idx, source);
    source[kMessageSourceSize - 1] = '\0';
    return jniNewStringUTF(env, source);
  });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageActionKeyAt(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort idx) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    Jbod j = simViewOf(jbod, sim);
    if (!j) return nullptr;
    const char* advice = j.row->getMessageActionKeyAt
                             ? j.row->getMessageActionKeyAt(j.rec, sim, idx)
                             : nullptr;
    return jniNewStringUTF(env, advice ? advice : "");
  });
}

// 0 informational, 1 an alert.
JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageTypeAt(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort idx) {
  return guarded<jshort>(0, [&]() -> jshort {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getMessageTypeAt) return 0;
    return static_cast<jshort>(j.row->getMessageTypeAt(j.rec, sim, idx));
  });
}

// --- Event codes -------------------------------------------------------------------

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageKey(JNIEnv* env,
                                                                               jobject,
                                                                               jbyte code) {
  return guarded<jstring>(nullptr,
                          [&]() -> jstring { return jniNewStringUTF(env, getSyslogText(codeOf(code))); });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageActionKey(JNIEnv* env,
                                                                                     jobject,
                                                                                     jbyte code) {
  return guarded<jstring>(
      nullptr, [&]() -> jstring { return jniNewStringUTF(env, getSyslogAdvice(codeOf(code))); });
}

// The source of an event read from a file (no SIM known); the parameter is
// passed as the signed byte it is.
JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageSource(JNIEnv* env,
                                                                                  jobject,
                                                                                  jbyte code,
                                                                                  jbyte param) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    char source[kMessageSourceSize] = {};
    if (formatSyslogSource(-1, codeOf(code), param, source, sizeof source) == 0) source[0] = '\0';
    return jniNewStringUTF(env, source);
  });
}

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getMessageType(JNIEnv*, jobject,
                                                                             jbyte code) {
  return guarded<jint>(0, [&]() -> jint { return getSyslogType(codeOf(code)); });
}

}  // extern "C"
