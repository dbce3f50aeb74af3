// Firmware download and read-back of TarnixNativeApi. The Java program runs
// the transfer itself: it sends the image in pieces of getFWPacketSize bytes
// with their byte offset and the image's total, then asks sendFinalImage
// until the target is done; it reads an image back piece by piece.
//
// Every length, offset and size from Java is checked before anything is
// allocated or sent: a piece lies within its array, within the packet
// buffer and within an image no larger than the transfers can address, and
// goes only to a FRU the model has; a read-back piece lies within what READ
// BUFFER can reach. The other methods take any FRU type and FRU: the model
// serves a SIM by its SIM number and a disk it has, and answers 1 (final
// status) or 0 (read-back) for the rest.
#include <vector>

#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "core/api/firmware.h"
#include "core/ops/element_ops.h"
#include "jni/jni_calls.h"
#include "jni/library.h"

using namespace kivjni;

namespace {

// The result sendImage gives for every failure.
constexpr jshort kImageFailed = 1;

bool validPiece(jint length, jsize arrayLength, jlong offset, jlong total) {
  return length > 0 && length <= arrayLength && length <= kImagePacketMax && total > 0 &&
         total <= jlong{kMaxImageTransfer} && offset >= 0 && offset <= total - length;
}

bool validReadBack(jint size, jlong offset) {
  return size > 0 && size <= jint{kMaxDiskImage} && offset >= 0 &&
         offset <= jlong{kMaxImageTransfer} - size;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFWPacketSize(JNIEnv*, jobject,
                                                                               jshort jbod) {
  return guarded<jint>(-1, [&]() -> jint {
    Jbod j = jbodAt(jbod);
    return j && j.row->getFWPacketSize ? j.row->getFWPacketSize() : -1;
  });
}

// Seconds the peer SIM may stay busy after a download.
JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getUpdatePeerTime(JNIEnv*, jobject,
                                                                                 jshort jbod) {
  return guarded<jint>(-1, [&]() -> jint {
    Jbod j = jbodAt(jbod);
    return j && j.row->getUpdatePeerTime ? j.row->getUpdatePeerTime() : -1;
  });
}

// While set, SIM pieces go to the model's buffer for one SIM only.
JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_setSingleBoardFWUpdate(
    JNIEnv*, jobject, jboolean on) {
  return guarded<jboolean>(JNI_FALSE, [&] {
    setSingleBoardFWUpdate(on == JNI_TRUE ? 1 : 0);
    return on;
  });
}

JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getSingleBoardFWUpdate(JNIEnv*,
                                                                                         jobject) {
  return guarded<jboolean>(JNI_FALSE, [] { return g_singleBoardFwUpdate != 0; });
}

// One piece: 0 taken, 2 or 3 wait for the target, 5 the SIM refused the
// image; 1 for every failure, a piece outside its array or its image
// included (nothing is sent then).
JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_sendImage(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort type, jshort index, jbyteArray data,
    jint length, jlong offset, jlong total) {
  return guarded<jshort>(kImageFailed, [&]() -> jshort {
    Jbod j = jbodAt(jbod);
    if (!validFruOf(j, sim, type, index) || !j.row->sendImage) return kImageFailed;
    ReadBytes bytes(env, data);
    if (!bytes.ok() || !validPiece(length, bytes.length(), offset, total)) return kImageFailed;
    int r = j.row->sendImage(j.rec, sim, type, index, bytes.data(), length,
                             static_cast<int>(offset), static_cast<int>(total));
    return r < 0 ? kImageFailed : static_cast<jshort>(r);
  });
}

// 0 done, 3 still busy (ask again), anything else a failure (1 for a FRU
// that takes no image).
JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_sendFinalImage(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index) {
  return guarded<jint>(-1, [&]() -> jint {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->sendFinalImage) return -1;
    return j.row->sendFinalImage(j.rec, sim, type, index);
  });
}

// The size of the SIM's image; 0 when it cannot be read.
JNIEXPORT jlong JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_rcvImageSize(
    JNIEnv*, jobject, jshort jbod, jshort sim, jshort type, jshort index) {
  return guarded<jlong>(0, [&]() -> jlong {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->rcvImageSize) return 0;
    int size = j.row->rcvImageSize(j.rec, sim, type, index);
    return size < 0 ? 0 : static_cast<jlong>(static_cast<u32>(size));
  });
}

// The bytes read from `offset`, at most `size`; null when nothing was read.
JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_rcvImage(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort type, jshort index, jint size,
    jlong offset) {
  return guarded<jbyteArray>(nullptr, [&]() -> jbyteArray {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->rcvImage || !validReadBack(size, offset)) return nullptr;
    std::vector<u8> buffer(static_cast<size_t>(size));
    int n = j.row->rcvImage(j.rec, sim, type, index, buffer.data(), size,
                            static_cast<int>(offset));
    if (n <= 0 || n > size) return nullptr;
    return newByteArrayOf(env, buffer.data(), n);
  });
}

}  // extern "C"
