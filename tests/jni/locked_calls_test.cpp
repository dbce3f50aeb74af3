// No Java code runs while the library lock is held: a Java exception met
// under the lock is printed (ExceptionDescribe, which runs printStackTrace)
// only after the lock is released, and the JNI calls that can run Java code
// are refused under it. The calls go to a JNI function table of the test's
// own, which notes for each call whether another thread could take the lock
// at that moment.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdarg>
#include <future>
#include <string>
#include <vector>

#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "jni/jni_calls.h"
#include "jni/library.h"

namespace {

using namespace kivjni;

// What the fake VM saw: each call's name, with "(locked)" when the library
// lock was held at the time.
std::vector<std::string> g_calls;
bool g_pending = false;  // a Java exception is pending
jthrowable const kException = reinterpret_cast<jthrowable>(0x1000);
jclass const kClass = reinterpret_cast<jclass>(0x2000);
jmethodID const kMethod = reinterpret_cast<jmethodID>(0x3000);
jobject const kObject = reinterpret_cast<jobject>(0x4000);

bool lockHeld() {
  return !std::async(std::launch::async, [] {
            if (!libraryLock().try_lock()) return false;
            libraryLock().unlock();
            return true;
          }).get();
}

void note(const char* call) { g_calls.push_back(std::string(call) + (lockHeld() ? " (locked)" : "")); }

JNINativeInterface_ fakeTable() {
  JNINativeInterface_ t{};
  t.NewStringUTF = [](JNIEnv*, const char*) -> jstring {
    note("NewStringUTF");
    g_pending = true;  // as when the VM runs out of memory
    return nullptr;
  };
  t.ExceptionCheck = [](JNIEnv*) -> jboolean { return g_pending; };
  t.ExceptionOccurred = [](JNIEnv*) -> jthrowable { return g_pending ? kException : nullptr; };
  t.ExceptionClear = [](JNIEnv*) { g_pending = false; };
  t.Throw = [](JNIEnv*, jthrowable) -> jint {
    g_pending = true;
    return 0;
  };
  t.ExceptionDescribe = [](JNIEnv*) {
    note("ExceptionDescribe");
    g_pending = false;
  };
  t.DeleteLocalRef = [](JNIEnv*, jobject) {};
  t.FindClass = [](JNIEnv*, const char*) -> jclass {
    note("FindClass");
    return kClass;
  };
  t.GetMethodID = [](JNIEnv*, jclass, const char*, const char*) -> jmethodID {
    note("GetMethodID");
    return kMethod;
  };
  t.GetStaticMethodID = [](JNIEnv*, jclass, const char*, const char*) -> jmethodID {
    note("GetStaticMethodID");
    return kMethod;
  };
  t.CallObjectMethodV = [](JNIEnv*, jobject, jmethodID, va_list) -> jobject {
    note("CallObjectMethodV");
    return kObject;
  };
  t.CallStaticObjectMethodV = [](JNIEnv*, jclass, jmethodID, va_list) -> jobject {
    note("CallStaticObjectMethodV");
    return kObject;
  };
  t.NewObjectV = [](JNIEnv*, jclass, jmethodID, va_list) -> jobject {
    note("NewObjectV");
    return kObject;
  };
  t.CallVoidMethodV = [](JNIEnv*, jobject, jmethodID, va_list) { note("CallVoidMethodV"); };
  return t;
}

class LockedCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_pending = false;
    env_.functions = &table_;
  }
  JNINativeInterface_ table_ = fakeTable();
  JNIEnv env_{};
};

TEST_F(LockedCalls, AnExceptionUnderTheLockIsPrintedAfterIt) {
  jstring logo = Java_com_norvik_tarnix3_TarnixNativeApi_getWhiteLogoName(&env_, nullptr);
  EXPECT_EQ(logo, nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"NewStringUTF (locked)", "ExceptionDescribe"}));
  EXPECT_FALSE(g_pending);
}

// Every wrapper that can run Java code, with the name of the JNI call it makes.
struct JavaCall {
  const char* jni;
  bool (*call)(JNIEnv*);  // true when the wrapper gave a result
};
const JavaCall kJavaCalls[] = {
    {"FindClass", [](JNIEnv* e) { return jniFindClass(e, "javax/crypto/Cipher") != nullptr; }},
    {"GetMethodID", [](JNIEnv* e) { return jniGetMethodID(e, kClass, "doFinal", "([BII)[B") != nullptr; }},
    {"GetStaticMethodID",
     [](JNIEnv* e) { return jniGetStaticMethodID(e, kClass, "getInstance", "()V") != nullptr; }},
    {"CallObjectMethodV", [](JNIEnv* e) { return jniCallObjectMethod(e, kObject, kMethod, 0) != nullptr; }},
    {"CallStaticObjectMethodV",
     [](JNIEnv* e) { return jniCallStaticObjectMethod(e, kClass, kMethod, 0) != nullptr; }},
    {"NewObjectV", [](JNIEnv* e) { return jniNewObject(e, kClass, kMethod, 0) != nullptr; }},
    {"CallVoidMethodV", [](JNIEnv* e) { return jniCallVoidMethod(e, kObject, kMethod, 0); }},
};

TEST_F(LockedCalls, CallsThatRunJavaAreRefusedUnderTheLock) {
  for (const JavaCall& c : kJavaCalls) {
    g_calls.clear();
    EXPECT_TRUE(c.call(&env_)) << c.jni << " outside the lock";
    EXPECT_EQ(g_calls, std::vector<std::string>{c.jni}) << c.jni << " outside the lock";
    g_calls.clear();
    bool served = guarded<bool>(true, [&] { return c.call(&env_); });
    EXPECT_FALSE(served) << c.jni << " under the lock";
    EXPECT_TRUE(g_calls.empty()) << c.jni << " under the lock";
  }
}

}  // namespace
