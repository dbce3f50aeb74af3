// Two native methods as a source of the library would hold them: the first
// runs under the library lock, the second does not and must be named.
extern "C" {

JNIEXPORT jint JNICALL Java_fixture_Sample_guarded(JNIEnv*, jobject) {
  return guarded<jint>(0, [] { return 1; });
}

JNIEXPORT jint JNICALL
Java_fixture_Sample_unguarded(JNIEnv*, jobject, jshort n) {
  return n;
}

}  // extern "C"
