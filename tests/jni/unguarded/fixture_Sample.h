/* The JNI header of a sample class: methods written with and without the guard. */
#include <jni.h>

JNIEXPORT jint JNICALL Java_fixture_Sample_guarded
  (JNIEnv *, jobject);

/* This is the only declaration with a jshort taking part in the result; its definition returns the
   argument directly as the jint. */
JNIEXPORT jint JNICALL Java_fixture_Sample_unguarded
  (JNIEnv *, jobject, jshort);

JNIEXPORT jint JNICALL Java_fixture_Sample_namedConstant
  (JNIEnv *, jobject, jshort);

/* This returns jshort, and its definition passes its own argument as both the neutral value and
   the result. */
JNIEXPORT jshort JNICALL Java_fixture_Sample_ownArgument
  (JNIEnv *, jobject, jshort);

/* This and workAfter return void; their definitions use guardedVoid instead of guarded<T>. */
JNIEXPORT void JNICALL Java_fixture_Sample_guardedVoid
  (JNIEnv *, jobject);

JNIEXPORT jint JNICALL Java_fixture_Sample_addsWork
  (JNIEnv *, jobject);

JNIEXPORT jint JNICALL Java_fixture_Sample_readsCount
  (JNIEnv *, jobject);

JNIEXPORT jint JNICALL Java_fixture_Sample_notConstexpr
  (JNIEnv *, jobject);

JNIEXPORT jint JNICALL Java_fixture_Sample_workBefore
  (JNIEnv *, jobject);

JNIEXPORT void JNICALL Java_fixture_Sample_workAfter
  (JNIEnv *, jobject);

JNIEXPORT jint JNICALL Java_fixture_Sample_unlocked
  (JNIEnv *, jobject);
