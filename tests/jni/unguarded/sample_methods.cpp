// Native methods as a source of the library would hold them. The check
// passes those whose whole body is one guard call with a constant neutral
// result, and names the others: Java_fixture_Sample_unguarded, addsWork,
// readsCount, notConstexpr, workBefore, workAfter and unlocked.
namespace {
constexpr jint kNeutral = -1;
jint kNotConstant = -1;  // a name of the constant form, but not constexpr
int work() { return 0; }
}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_fixture_Sample_guarded(JNIEnv*, jobject) {
  return guarded<jint>(0, [] { return 1; });
}

JNIEXPORT jint JNICALL
Java_fixture_Sample_unguarded(JNIEnv*, jobject, jshort n) {
  return n;
}

// Braces, quotes and semicolons in comments and literals do not count.
JNIEXPORT jint JNICALL Java_fixture_Sample_namedConstant(JNIEnv*, jobject, jshort n) {
  // the whole body: { work(); "
  return guarded<jint>(kNeutral, [&]() -> jint {
    if (n > 0) {
      for (int i = 0; i < n; ++i) { work(); }
      return '}';
    }
    return "};"[0] + '\'';
  });
}

JNIEXPORT jshort JNICALL Java_fixture_Sample_ownArgument(JNIEnv*, jobject, jshort n) {
  return guarded<jshort>(n, [&] { return n; });
}

JNIEXPORT void JNICALL Java_fixture_Sample_guardedVoid(JNIEnv*, jobject) {
  guardedVoid([] {
    work();
  });
}

JNIEXPORT jint JNICALL Java_fixture_Sample_addsWork(JNIEnv*, jobject) {
  return guarded<jint>(-1, [] { return 1; }) + work();
}

JNIEXPORT jint JNICALL Java_fixture_Sample_readsCount(JNIEnv*, jobject) {
  return guarded<jint>(g_jbod_count, [] { return 1; });
}

JNIEXPORT jint JNICALL Java_fixture_Sample_notConstexpr(JNIEnv*, jobject) {
  return guarded<jint>(kNotConstant, [] { return 1; });
}

JNIEXPORT jint JNICALL Java_fixture_Sample_workBefore(JNIEnv*, jobject) {
  work();
  return guarded<jint>(0, [] { return 1; });
}

JNIEXPORT void JNICALL Java_fixture_Sample_workAfter(JNIEnv*, jobject) {
  guardedVoid([] { work(); });
  work();
}

// Outside the lock-free classes.
JNIEXPORT jint JNICALL Java_fixture_Sample_unlocked(JNIEnv*, jobject) {
  return unlocked<jint>(0, [] { return 1; });
}

// A lock-free class.
JNIEXPORT jbyteArray JNICALL Java_fixture_Free_cipher(JNIEnv*, jobject, jbyteArray data) {
  return unlocked<jbyteArray>(nullptr, [&] { return data; });
}

}  // extern "C"
