// A test aid loaded into the JVM beside libkiv: it replaces the VM's JNI
// function table with one that counts every Get and Release of array
// elements and string characters that libkiv makes (the VM's own libraries
// are not counted), so a test can see that each native method releases what
// it took, on every path.
#include <dlfcn.h>
#include <jni.h>
#include <jvmti.h>

#include <atomic>
#include <cstring>
#include <tuple>

namespace {

const JNINativeInterface_* g_real = nullptr;
std::atomic<long> g_gets{0};
std::atomic<long> g_releases{0};

// True when the call came from libkiv.so.
bool fromLibrary(void* caller) {
  Dl_info info{};
  if (!dladdr(caller, &info) || !info.dli_fname) return false;
  const char* slash = std::strrchr(info.dli_fname, '/');
  return std::strcmp(slash ? slash + 1 : info.dli_fname, "libkiv.so") == 0;
}
#define KIV_CALLER fromLibrary(__builtin_return_address(0))

// A table entry that counts what libkiv takes: a non-null result of a Get.
template <auto Field>
struct CountGet;
template <class R, class... Args, R (*JNINativeInterface_::*Field)(JNIEnv*, Args...)>
struct CountGet<Field> {
  static R call(JNIEnv* env, Args... args) {
    R p = (g_real->*Field)(env, args...);
    if (p && KIV_CALLER) ++g_gets;
    return p;
  }
};

// A table entry that counts what libkiv gives back: a Release, except the
// JNI_COMMIT form of an element release, which keeps the elements.
template <auto Field>
struct CountRelease;
template <class... Args, void (*JNINativeInterface_::*Field)(JNIEnv*, Args...)>
struct CountRelease<Field> {
  static void call(JNIEnv* env, Args... args) {
    bool commitOnly = false;
    if constexpr (sizeof...(Args) == 3) commitOnly = std::get<2>(std::tuple(args...)) == JNI_COMMIT;
    if (!commitOnly && KIV_CALLER) ++g_releases;
    (g_real->*Field)(env, args...);
  }
};

}  // namespace

extern "C" {

// Installs the counting table; false when the VM refused.
JNIEXPORT jboolean JNICALL Java_com_norvik_tarnix3_test_JniBalance_install(JNIEnv* env, jclass) {
  if (g_real) return JNI_TRUE;
  JavaVM* vm = nullptr;
  jvmtiEnv* ti = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK ||
      vm->GetEnv(reinterpret_cast<void**>(&ti), JVMTI_VERSION_1_2) != JNI_OK)
    return JNI_FALSE;
  jniNativeInterface* table = nullptr;
  if (ti->GetJNIFunctionTable(&table) != JVMTI_ERROR_NONE) return JNI_FALSE;
  static jniNativeInterface real = *table;
  g_real = &real;
  using T = JNINativeInterface_;
  table->GetByteArrayElements = CountGet<&T::GetByteArrayElements>::call;
  table->ReleaseByteArrayElements = CountRelease<&T::ReleaseByteArrayElements>::call;
  table->GetShortArrayElements = CountGet<&T::GetShortArrayElements>::call;
  table->ReleaseShortArrayElements = CountRelease<&T::ReleaseShortArrayElements>::call;
  table->GetIntArrayElements = CountGet<&T::GetIntArrayElements>::call;
  table->ReleaseIntArrayElements = CountRelease<&T::ReleaseIntArrayElements>::call;
  table->GetStringUTFChars = CountGet<&T::GetStringUTFChars>::call;
  table->ReleaseStringUTFChars = CountRelease<&T::ReleaseStringUTFChars>::call;
  table->GetPrimitiveArrayCritical = CountGet<&T::GetPrimitiveArrayCritical>::call;
  table->ReleasePrimitiveArrayCritical = CountRelease<&T::ReleasePrimitiveArrayCritical>::call;
  bool ok = ti->SetJNIFunctionTable(table) == JVMTI_ERROR_NONE;
  ti->Deallocate(reinterpret_cast<unsigned char*>(table));
  return ok ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jlong JNICALL Java_com_norvik_tarnix3_test_JniBalance_gets(JNIEnv*, jclass) {
  return g_gets.load();
}

JNIEXPORT jlong JNICALL Java_com_norvik_tarnix3_test_JniBalance_releases(JNIEnv*, jclass) {
  return g_releases.load();
}

}  // extern "C"
