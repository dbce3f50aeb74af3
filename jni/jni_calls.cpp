#include "jni/jni_calls.h"

namespace kivjni {

bool clearException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

namespace {

// The result of a JNI call, or the empty value when it raised an exception.
template <class T>
T checked(JNIEnv* env, T result) {
  return clearException(env) ? T{} : result;
}

}  // namespace

jclass jniFindClass(JNIEnv* env, const char* name) { return checked(env, env->FindClass(name)); }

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
  return checked(env, env->GetMethodID(cls, name, signature));
}

jmethodID jniGetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  return checked(env, env->GetStaticMethodID(cls, name, signature));
}

jobject jniCallObjectMethod(JNIEnv* env, jobject object, jmethodID method, ...) {
  va_list args;
  va_start(args, method);
  jobject result = env->CallObjectMethodV(object, method, args);
  va_end(args);
  return checked(env, result);
}

jobject jniCallStaticObjectMethod(JNIEnv* env, jclass cls, jmethodID method, ...) {
  va_list args;
  va_start(args, method);
  jobject result = env->CallStaticObjectMethodV(cls, method, args);
  va_end(args);
  return checked(env, result);
}

jobject jniNewObject(JNIEnv* env, jclass cls, jmethodID constructor, ...) {
  va_list args;
  va_start(args, constructor);
  jobject result = env->NewObjectV(cls, constructor, args);
  va_end(args);
  return checked(env, result);
}

bool jniCallVoidMethod(JNIEnv* env, jobject object, jmethodID method, ...) {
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
  if (!elements_) length_ = 0;
}

ReadBytes::~ReadBytes() {
  if (elements_) env_->ReleaseByteArrayElements(array_, elements_, JNI_ABORT);
}

Utf8Chars::Utf8Chars(JNIEnv* env, jstring text) : env_(env), text_(text) {
  if (text) chars_ = jniGetStringUTFChars(env, text);
}

Utf8Chars::~Utf8Chars() {
  if (chars_) env_->ReleaseStringUTFChars(text_, chars_);
}

}  // namespace kivjni
