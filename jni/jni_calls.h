// The calls into the Java VM. Each wrapper makes one JNI call and then
// applies the exception rule: a pending Java exception is printed by the VM
// and cleared, and the wrapper gives 0 or null, so no exception ever reaches
// the Java caller. Native methods reach the VM only through these, and hold
// array elements and string characters in the two guards below, which
// release them on every path out of the method.
//
// Which calls run Java code. Making strings and arrays, reading and writing
// their contents, and checking or clearing an exception run none on the
// calling thread: String and the primitive arrays are initialised before any
// native method runs, and a garbage collection that an allocation starts
// runs on the VM's own threads. The other calls can run the application's
// Java code: finding a class runs its class loader and its static
// initialiser, looking up a method initialises its class, calling a method
// or a constructor runs it, and printing an exception runs printStackTrace
// into System.err, which the application may have replaced. Java code may
// wait for another library caller, so none of it may run under the library
// lock: see LockedSection.
#pragma once
#include <jni.h>

#include <vector>

namespace kivjni {

// The part of a native method that runs under the library lock, as the
// wrappers see it. While one exists on a thread, an exception a wrapper meets
// is cleared and kept, and printed (by the VM, as ever) when the outermost
// section ends, after the lock is released; and the wrappers that can run
// Java code refuse, giving 0 or null without calling the VM.
class LockedSection {
 public:
  LockedSection() noexcept;
  ~LockedSection();
  LockedSection(const LockedSection&) = delete;
  LockedSection& operator=(const LockedSection&) = delete;
  // Keeps an exception the VM raised on this thread (the env it came from).
  void keep(JNIEnv* env, jthrowable exception);

 private:
  bool outermost_ = false;
  JNIEnv* env_ = nullptr;
  std::vector<jthrowable> kept_;
};

// True when a Java exception was pending; it is cleared, and printed at once
// or, inside a LockedSection, when the section ends.
bool clearException(JNIEnv* env);

// The wrappers from here to jniCallVoidMethod can run Java code: inside a
// LockedSection they call nothing and give 0, null or false.
// Class names in the slash form ("javax/crypto/Cipher").
jclass jniFindClass(JNIEnv* env, const char* name);
jmethodID jniGetMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature);
jmethodID jniGetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature);
jobject jniCallObjectMethod(JNIEnv* env, jobject object, jmethodID method, ...);
jobject jniCallStaticObjectMethod(JNIEnv* env, jclass cls, jmethodID method, ...);
jobject jniNewObject(JNIEnv* env, jclass cls, jmethodID constructor, ...);
// False when the call raised an exception.
bool jniCallVoidMethod(JNIEnv* env, jobject object, jmethodID method, ...);

// The wrappers below run no Java code and serve under the lock too.
jsize jniGetArrayLength(JNIEnv* env, jarray array);
void jniSetByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize n, const jbyte* from);
void jniSetShortArrayRegion(JNIEnv* env, jshortArray array, jsize start, jsize n,
                            const jshort* from);
void jniSetIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize n, const jint* from);
jbyte* jniGetByteArrayElements(JNIEnv* env, jbyteArray array);
jbyteArray jniNewByteArray(JNIEnv* env, jsize n);
jshortArray jniNewShortArray(JNIEnv* env, jsize n);
jintArray jniNewIntArray(JNIEnv* env, jsize n);
// Null for a null text.
jstring jniNewStringUTF(JNIEnv* env, const char* text);
const char* jniGetStringUTFChars(JNIEnv* env, jstring text);

// A new byte[] holding n bytes, or null.
jbyteArray newByteArrayOf(JNIEnv* env, const void* bytes, jsize n);

// The elements of a byte[] the method only reads; released without copying
// back. A null array gives no elements and length 0.
class ReadBytes {
 public:
  ReadBytes(JNIEnv* env, jbyteArray array);
  ~ReadBytes();
  ReadBytes(const ReadBytes&) = delete;
  ReadBytes& operator=(const ReadBytes&) = delete;
  // False for a null array or when the VM could not give the elements.
  bool ok() const { return elements_ != nullptr; }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(elements_); }
  jsize length() const { return length_; }

 private:
  JNIEnv* env_;
  jbyteArray array_;
  jbyte* elements_ = nullptr;
  jsize length_ = 0;
};

// The modified UTF-8 characters of a Java string, released on destruction.
class Utf8Chars {
 public:
  Utf8Chars(JNIEnv* env, jstring text);
  ~Utf8Chars();
  Utf8Chars(const Utf8Chars&) = delete;
  Utf8Chars& operator=(const Utf8Chars&) = delete;
  // Null for a null string or when the VM could not give the characters.
  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring text_;
  const char* chars_ = nullptr;
};

}  // namespace kivjni
