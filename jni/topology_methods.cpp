// SAS topology and image-name methods of TarnixNativeApi. The roots of the
// tree are the host ports the last discovery pass found, each with the one
// SIM cabled to it; a SIM's children are the SIMs cabled below its
// downstream ports. Java sees a SIM as short[2] {jbod, sim}.
#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "core/api/api.h"
#include "core/discovery/discovery.h"
#include "jni/jni_calls.h"
#include "jni/library.h"

using namespace kivjni;

namespace {

// Room for the root name: the host-port word and a formatted SAS address.
constexpr size_t kRootNameBufferSize = 128;

// {jbodIndex, simIndex} of a node; null for none.
jshortArray nodeArray(JNIEnv* env, TopologyNode node) {
  if (!node) return nullptr;
  const jshort pair[2] = {static_cast<jshort>(node->jbodIndex),
                          static_cast<jshort>(node->simIndex)};
  jshortArray array = jniNewShortArray(env, 2);
  if (array) jniSetShortArrayRegion(env, array, 0, 2, pair);
  return array;
}

const HostPort* rootAt(jshort root) {
  return root >= 0 && root < g_host_port_count ? &g_host_port[root] : nullptr;
}

}  // namespace

extern "C" {

// --- SIMs ----------------------------------------------------------------------------

JNIEXPORT jshortArray JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getParent(JNIEnv* env,
                                                                               jobject,
                                                                               jshort jbod,
                                                                               jshort sim) {
  return guarded<jshortArray>(nullptr, [&]() -> jshortArray {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getParent) return nullptr;
    return nodeArray(env, j.row->getParent(j.rec, sim));
  });
}

JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getChildCount(JNIEnv*, jobject,
                                                                            jshort jbod,
                                                                            jshort sim) {
  return guarded<jint>(0, [&]() -> jint {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getChildCount) return 0;
    return j.row->getChildCount(j.rec, sim);
  });
}

JNIEXPORT jshortArray JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getChildAt(
    JNIEnv* env, jobject, jshort jbod, jshort sim, jshort child) {
  return guarded<jshortArray>(nullptr, [&]() -> jshortArray {
    Jbod j = simViewOf(jbod, sim);
    if (!j || !j.row->getChildAt) return nullptr;
    return nodeArray(env, j.row->getChildAt(j.rec, sim, child));
  });
}

// --- Host ports ----------------------------------------------------------------------

JNIEXPORT jshort JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getRootCount(JNIEnv*, jobject) {
  return guarded<jshort>(0, [] { return static_cast<jshort>(g_host_port_count); });
}

// "<host port word>_<SAS address>"; null for a root the last pass did not find.
JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getRootNameKey(JNIEnv* env,
                                                                                jobject,
                                                                                jshort root) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    if (!rootAt(root)) return nullptr;
    char name[kRootNameBufferSize] = {};
    getRootNameKey(root, name);
    return jniNewStringUTF(env, name);
  });
}

// A host port holds one SIM.
JNIEXPORT jint JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getRootChildCount(JNIEnv*, jobject,
                                                                                jshort) {
  return guarded<jint>(1, [] { return 1; });
}

JNIEXPORT jshortArray JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getRootChildAt(JNIEnv* env,
                                                                                    jobject,
                                                                                    jshort root,
                                                                                    jshort child) {
  return guarded<jshortArray>(nullptr, [&]() -> jshortArray {
    const HostPort* port = rootAt(root);
    if (!port || child != 0) return nullptr;
    return nodeArray(env, port->node);
  });
}

// --- Image names -----------------------------------------------------------------------

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getRootImageIconFilename(
    JNIEnv* env, jobject, jshort) {
  return guarded<jstring>(nullptr,
                          [&]() -> jstring { return jniNewStringUTF(env, getRootImageIconFilename()); });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getWhiteLogoName(JNIEnv* env,
                                                                                  jobject) {
  return guarded<jstring>(nullptr,
                          [&]() -> jstring { return jniNewStringUTF(env, getWhiteLogoName()); });
}

JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getBlueLogoName(JNIEnv* env,
                                                                                 jobject) {
  return guarded<jstring>(nullptr,
                          [&]() -> jstring { return jniNewStringUTF(env, getBlueLogoName()); });
}

// Null when the edition has no mini icon.
JNIEXPORT jstring JNICALL Java_com_norvik_tarnix3_TarnixNativeApi_getFrameMiniIconName(JNIEnv* env,
                                                                                      jobject) {
  return guarded<jstring>(nullptr, [&]() -> jstring {
    const char* name = getFrameMiniIconName();
    return name && *name ? jniNewStringUTF(env, name) : nullptr;
  });
}

}  // extern "C"
