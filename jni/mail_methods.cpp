// The e-mail services of the Java program: base64 of byte arrays and the
// cipher of the stored mail password, run through the VM's own
// javax.crypto classes. EmailPanel and SendMail share one implementation.
// They touch no core state and run without the library lock: the cipher
// runs Java code (the security providers, and the printing of a failure into
// System.err) that may wait for another thread's library call.
//
// The cipher key is the setting KIV_MAIL_KEY (the base64 text of 16 bytes);
// without it the built-in default applies, which the passwords stored so far
// were enciphered with. "AES" is the provider's default transformation for
// the plain name (ECB with PKCS#5 padding): stored passwords rely on it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "com_norvik_tarnix3_EmailPanel.h"
#include "com_norvik_tarnix3_SendMail.h"
#include "jni/base64_buffer.h"
#include "jni/jni_calls.h"
#include "jni/library.h"

using namespace kivjni;

namespace {

constexpr char kDefaultMailKey[] = "S2l2TWFpbEtleTIwMTYhIQ==";
constexpr size_t kMailKeyBytes = 16;

const char* const kCipherAlgorithms[] = {"DES", "DESede", "AES"};
constexpr int kAes = 2;
constexpr jint kEncryptMode = 1;  // Cipher.ENCRYPT_MODE
constexpr jint kDecryptMode = 2;  // Cipher.DECRYPT_MODE

// The first `length` bytes of the array, when the array holds that many.
struct Input {
  ReadBytes bytes;
  jint length;
  Input(JNIEnv* env, jbyteArray data, jint n) : bytes(env, data), length(n) {}
  bool ok() const { return bytes.ok() && length >= 0 && length <= bytes.length(); }
};

jbyteArray base64Result(JNIEnv* env, const std::vector<u8>& out) {
  return newByteArrayOf(env, out.data(), static_cast<jsize>(out.size()));
}

jbyteArray base64Encode(JNIEnv* env, jbyteArray data, jint length) {
  Input in(env, data, length);
  if (!in.ok()) return nullptr;
  return base64Result(env, base64EncodeBuffer(in.bytes.data(), static_cast<size_t>(length)));
}

jbyteArray base64Decode(JNIEnv* env, jbyteArray data, jint length) {
  Input in(env, data, length);
  if (!in.ok()) return nullptr;
  return base64Result(env, base64DecodeBuffer(in.bytes.data(), static_cast<size_t>(length)));
}

// The 16 key bytes of the setting, or of the default; false (with a note on
// standard error) when the setting is not the base64 text of 16 bytes.
bool mailKey(u8 key[kMailKeyBytes]) {
  const char* text = std::getenv("KIV_MAIL_KEY");
  if (!text || !*text) text = kDefaultMailKey;
  size_t n = std::strlen(text);
  std::vector<u8> bytes = base64DecodeBuffer(reinterpret_cast<const u8*>(text), n);
  std::vector<u8> canonical = base64EncodeBuffer(bytes.data(), bytes.size());
  if (bytes.size() != kMailKeyBytes || canonical.size() != n ||
      std::memcmp(canonical.data(), text, n) != 0) {
    std::fprintf(stderr, "KIV_MAIL_KEY is not the base64 text of %zu bytes\n", kMailKeyBytes);
    return false;
  }
  std::memcpy(key, bytes.data(), kMailKeyBytes);
  return true;
}

// One complete cipher run over the first `length` bytes of data; null when
// any step raises an exception (the VM prints it).
jbyteArray cipherDoFinal(JNIEnv* env, jbyteArray data, jint length, int algorithm,
                         jbyteArray key, jint mode) {
  jclass cipherClass = jniFindClass(env, "javax/crypto/Cipher");
  if (!cipherClass) return nullptr;
  jclass keySpecClass = jniFindClass(env, "javax/crypto/spec/SecretKeySpec");
  if (!keySpecClass) return nullptr;
  jstring name = jniNewStringUTF(env, kCipherAlgorithms[algorithm]);
  if (!name) return nullptr;
  jmethodID getInstance = jniGetStaticMethodID(env, cipherClass, "getInstance",
                                               "(Ljava/lang/String;)Ljavax/crypto/Cipher;");
  if (!getInstance) return nullptr;
  jobject cipher = jniCallStaticObjectMethod(env, cipherClass, getInstance, name);
  if (!cipher) return nullptr;
  jmethodID keySpecInit = jniGetMethodID(env, keySpecClass, "<init>", "([BLjava/lang/String;)V");
  if (!keySpecInit) return nullptr;
  jobject keySpec = jniNewObject(env, keySpecClass, keySpecInit, key, name);
  if (!keySpec) return nullptr;
  jmethodID init = jniGetMethodID(env, cipherClass, "init", "(ILjava/security/Key;)V");
  if (!init) return nullptr;
  if (!jniCallVoidMethod(env, cipher, init, mode, keySpec)) return nullptr;
  jmethodID doFinal = jniGetMethodID(env, cipherClass, "doFinal", "([BII)[B");
  if (!doFinal) return nullptr;
  return static_cast<jbyteArray>(jniCallObjectMethod(env, cipher, doFinal, data, 0, length));
}

jbyteArray mailCipher(JNIEnv* env, jbyteArray data, jint length, jint mode) {
  {
    Input in(env, data, length);
    if (!in.ok()) return nullptr;
  }
  u8 keyBytes[kMailKeyBytes];
  if (!mailKey(keyBytes)) return nullptr;
  jbyteArray key = newByteArrayOf(env, keyBytes, kMailKeyBytes);
  if (!key) return nullptr;
  return cipherDoFinal(env, data, length, kAes, key, mode);
}

}  // namespace

extern "C" {

JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_EmailPanel_base64Encode(JNIEnv* env, jobject,
                                                                            jbyteArray data,
                                                                            jint length) {
  return unlocked<jbyteArray>(nullptr, [&] { return base64Encode(env, data, length); });
}

JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_EmailPanel_base64Decode(JNIEnv* env, jobject,
                                                                            jbyteArray data,
                                                                            jint length) {
  return unlocked<jbyteArray>(nullptr, [&] { return base64Decode(env, data, length); });
}

JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_EmailPanel_encode(JNIEnv* env, jobject,
                                                                      jbyteArray data,
                                                                      jint length) {
  return unlocked<jbyteArray>(nullptr, [&] { return mailCipher(env, data, length, kEncryptMode); });
}

JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_EmailPanel_decode(JNIEnv* env, jobject,
                                                                      jbyteArray data,
                                                                      jint length) {
  return unlocked<jbyteArray>(nullptr, [&] { return mailCipher(env, data, length, kDecryptMode); });
}

JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_SendMail_base64Encode(JNIEnv* env, jobject,
                                                                          jbyteArray data,
                                                                          jint length) {
  return unlocked<jbyteArray>(nullptr, [&] { return base64Encode(env, data, length); });
}

JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_SendMail_base64Decode(JNIEnv* env, jobject,
                                                                          jbyteArray data,
                                                                          jint length) {
  return unlocked<jbyteArray>(nullptr, [&] { return base64Decode(env, data, length); });
}

JNIEXPORT jbyteArray JNICALL Java_com_norvik_tarnix3_SendMail_decode(JNIEnv* env, jobject,
                                                                    jbyteArray data, jint length) {
  return unlocked<jbyteArray>(nullptr, [&] { return mailCipher(env, data, length, kDecryptMode); });
}

}  // extern "C"
