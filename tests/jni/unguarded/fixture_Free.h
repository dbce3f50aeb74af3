/* The JNI header of a sample class whose methods may run without the lock. */
#include <jni.h>

JNIEXPORT jbyteArray JNICALL Java_fixture_Free_cipher
  (JNIEnv *, jobject, jbyteArray);
