/*
 * Implements the VM wrappers and the two element guards declared in the header, all tied to one
 * per-thread pointer to the outermost LockedSection. clearException is the single path for a
 * pending exception: it takes it, clears it, and either hands it to that section or has the VM
 * print it at once. Wrappers that can run Java code first ask underLock and return an empty value
 * without touching the VM; the others call the VM and pass the result through checked. A section's
 * destructor prints what it kept, so it must end on the thread and in the native method that built
 * it.
 */
#include "jni/jni_calls.h"

#include <cstdarg>

namespace kivjni {

namespace {

// The section of this thread's native method that holds the library lock.
thread_local LockedSection* t_locked = nullptr;

// True inside a LockedSection: the wrappers that can run Java code call nothing.
bool underLock() { return t_locked != nullptr; }

// The VM prints the exception (printStackTrace) and clears it.
void describe(JNIEnv* env, jthrowable exception) {
  // The exception was cleared earlier, and ExceptionDescribe prints only a pending one, so it is
  // thrown again first. ExceptionDescribe then clears it, and the local reference is dropped.
  env->Throw(exception);
  env->ExceptionDescribe();
  env->DeleteLocalRef(exception);
}

// The result of a JNI call, or the empty value when it raised an exception.
template <class T>
T checked(JNIEnv* env, T result) {
  // T{} is null for a reference or ID type and 0 for jsize.
  return clearException(env) ? T{} : result;
}

}  // namespace

LockedSection::LockedSection() noexcept {
  // A nested section keeps outermost_ false, so its exceptions go to the outer section and its
  // destructor does nothing.
  if (underLock()) return;  // a section within a section: the outer one prints
  t_locked = this;
  outermost_ = true;
}

LockedSection::~LockedSection() {
  if (!outermost_) return;
  // Reset before printing, so clearException no longer hands exceptions to a section that is being
  // destroyed.
  t_locked = nullptr;
  for (jthrowable exception : kept_) describe(env_, exception);
}

void LockedSection::keep(JNIEnv* env, jthrowable exception) {
  env_ = env;
  // These are local references, valid only until the native method returns, so the section must
  // end within that method.
  kept_.push_back(exception);
}

bool clearException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  jthrowable exception = env->ExceptionOccurred();
  env->ExceptionClear();
  if (t_locked)
    t_locked->keep(env, exception);
  else
    describe(env, exception);
  return true;
}

jclass jniFindClass(JNIEnv* env, const char* name) {
  if (underLock()) return nullptr;
  return checked(env, env->FindClass(name));
}

jsize jniGetArrayLength(JNIEnv* env, jarray array) {
  return checked(env, env->GetArrayLength(array));
}

void jniSetByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize n,
                           const jbyte* from) {
  env->SetByteArrayRegion(array, start, n, from);
  clearException(env);
}

void jniSetShortArrayRegion(JNIEnv* env, jshortArray array, jsize start, jsize n,
                            const jshort* from) {
  env->SetShortArrayRegion(array, start, n, from);
  clearException(env);
}

void jniSetIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize n, const jint* from) {
  env->SetIntArrayRegion(array, start, n, from);
  clearException(env);
}

jbyte* jniGetByteArrayElements(JNIEnv* env, jbyteArray array) {
  return checked(env, env->GetByteArrayElements(array, nullptr));
}

jmethodID jniGetMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  if (underLock()) return nullptr;
  return checked(env, env->GetMethodID(cls, name, signature));
}

jmethodID jniGetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  if (underLock()) return nullptr;
  return checked(env, env->GetStaticMethodID(cls, name, signature));
}

jobject jniCallObjectMethod(JNIEnv* env, jobject object, jmethodID method, ...) {
  if (underLock()) return nullptr;
  va_list args;
  va_start(args, method);
  jobject result = env->CallObjectMethodV(object, method, args);
  va_end(args);
  return checked(env, result);
}

jobject jniCallStaticObjectMethod(JNIEnv* env, jclass cls, jmethodID method, ...) {
  if (underLock()) return nullptr;
  va_list args;
  va_start(args, method);
  jobject result = env->CallStaticObjectMethodV(cls, method, args);
  va_end(args);
  return checked(env, result);
}

jobject jniNewObject(JNIEnv* env, jclass cls, jmethodID constructor, ...) {
  if (underLock()) return nullptr;
  va_list args;
  va_start(args, constructor);
  jobject result = env->NewObjectV(cls, constructor, args);
  va_end(args);
  return checked(env, result);
}

bool jniCallVoidMethod(JNIEnv* env, jobject object, jmethodID method, ...) {
  if (underLock()) return false;
  va_list args;
  va_start(args, method);
  env->CallVoidMethodV(object, method, args);
  va_end(args);
  return !clearException(env);
}

jbyteArray jniNewByteArray(JNIEnv* env, jsize n) { return checked(env, env->NewByteArray(n)); }
jshortArray jniNewShortArray(JNIEnv* env, jsize n) { return checked(env, env->NewShortArray(n)); }
jintArray jniNewIntArray(JNIEnv* env, jsize n) { return checked(env, env->NewIntArray(n)); }

jstring jniNewStringUTF(JNIEnv* env, const char* text) {
  if (!text) return nullptr;
  return checked(env, env->NewStringUTF(text));
}

const char* jniGetStringUTFChars(JNIEnv* env, jstring text) {
  return checked(env, env->GetStringUTFChars(text, nullptr));
}

jbyteArray newByteArrayOf(JNIEnv* env, const void* bytes, jsize n) {
  jbyteArray array = jniNewByteArray(env, n);
  if (array && n > 0) jniSetByteArrayRegion(env, array, 0, n, static_cast<const jbyte*>(bytes));
  return array;
}

ReadBytes::ReadBytes(JNIEnv* env, jbyteArray array) : env_(env), array_(array) {
  if (!array) return;
  length_ = jniGetArrayLength(env, array);
  elements_ = jniGetByteArrayElements(env, array);
  // Zeroing the length keeps ok() false and length() 0 together.
  if (!elements_) length_ = 0;
}

ReadBytes::~ReadBytes() {
  // JNI_ABORT frees any copy without writing it back, since the method only reads.
  if (elements_) env_->ReleaseByteArrayElements(array_, elements_, JNI_ABORT);
}

Utf8Chars::Utf8Chars(JNIEnv* env, jstring text) : env_(env), text_(text) {
  if (text) chars_ = jniGetStringUTFChars(env, text);
}

Utf8Chars::~Utf8Chars() {
  if (chars_) env_->ReleaseStringUTFChars(text_, chars_);
}

}  // namespace kivjni
