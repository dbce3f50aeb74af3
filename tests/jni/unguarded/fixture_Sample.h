/* The JNI header of a sample class with two native methods. */
#include <jni.h>

JNIEXPORT jint JNICALL Java_fixture_Sample_guarded
  (JNIEnv *, jobject);

JNIEXPORT jint JNICALL Java_fixture_Sample_unguarded
  (JNIEnv *, jobject, jshort);
