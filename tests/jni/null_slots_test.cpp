// The native methods on a model row whose slot is empty: each gives the
// failure value and calls nothing. No registered model leaves these slots
// empty, so the test empties them in the row of the demo rig's first JBOD,
// one at a time, and calls the methods in-process through a JNI function
// table that serves strings only.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <unistd.h>

#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "core/discovery/registry.h"
#include "core/fru/defaults.h"

namespace {

// A JNIEnv whose strings are C++ strings; everything else is absent.
class FakeJni {
 public:
  // Only two entries are filled in. NewStringUTF appends a copy of the text to the deque and hands
  // back the address of that copy as the jstring. A deque keeps earlier elements in place when it
  // grows at the back, so strings already returned stay readable while more are made.
  // ExceptionCheck reports no pending exception. Every other entry stays null from the
  // value-initialised table, so a native method that reaches any other JNI call would jump through
  // a null pointer.
  FakeJni() {
    table_.NewStringUTF = [](JNIEnv* env, const char* text) -> jstring {
      // The JNIEnv pointer passed in is the Env built below, so casting it back reaches the deque
      // owned by this FakeJni.
      std::deque<std::string>& strings = *reinterpret_cast<Env*>(env)->strings;
      strings.emplace_back(text);
      return reinterpret_cast<jstring>(&strings.back());
    };
    table_.ExceptionCheck = [](JNIEnv*) -> jboolean { return JNI_FALSE; };
    // Both pointers refer to this object's own members, so the test builds one FakeJni and uses it
    // in place.
    env_.env.functions = &table_;
    env_.strings = &strings_;
  }
  JNIEnv* env() { return &env_.env; }
  // Reverses the cast in NewStringUTF, so it only reads jstrings made by this FakeJni. A null
  // jstring becomes the text "null", which lets a null result and an empty string ("") be told
  // apart in the case table.
  static std::string text(jstring s) {
    return s ? *reinterpret_cast<std::string*>(s) : std::string("null");
  }

 private:
  // Standard layout: the JNIEnv pointer is the address of the whole.
  struct Env {
    JNIEnv env;
    std::deque<std::string>* strings;
  };
  // The cast in NewStringUTF depends on env being the first member of a standard-layout struct,
  // and this check keeps that at compile time.
  static_assert(std::is_standard_layout_v<Env>);
  JNINativeInterface_ table_{};
  std::deque<std::string> strings_;
  Env env_{};
};

// Each overload turns one JNI return type into the text held in a case's failure column. For
// example, jboolean false becomes "false" and jint -1 becomes "-1". Arrays are only told apart as
// null or not, because their contents are never read.
std::string shown(jint v) { return std::to_string(v); }
std::string shown(jlong v) { return std::to_string(v); }
std::string shown(jshort v) { return std::to_string(v); }
std::string shown(jboolean v) { return v ? "true" : "false"; }
std::string shown(jstring v) { return FakeJni::text(v); }
std::string shown(jarray v) { return v ? "an array" : "null"; }

// method labels a failing expectation, empty nulls one slot of a ProductDesc, call runs the native
// method and renders its result, and failure is the text that result must equal.
struct Case {
  const char* method;
  std::function<void(ProductDesc&)> empty;
  std::function<std::string(JNIEnv*)> call;
  std::string failure;
};

#define API(name) Java_com_norvik_tarnix3_TarnixNativeApi_##name
// J indexes g_jbod in the test below, so every case works on the row of the first JBOD.
constexpr jshort J = 0, S = 0, SIM = 1, DISK = 2;

// Each case empties exactly one slot. The "without entry texts" case empties getMessageKeyAt but
// calls getMessageCnt, so the count also depends on that slot. The two empty expectations ("")
// mean a non-null empty string was made, while "null" means no string at all.
const Case kCases[] = {
    {"getFruCmdButtonCnt", [](ProductDesc& r) { r.getFruCmdButtonCnt = nullptr; },
     [](JNIEnv* e) { return shown(API(getFruCmdButtonCnt)(e, nullptr, J, DISK)); }, "0"},
    {"getFruCmdButtonNameKey", [](ProductDesc& r) { r.getFruCmdButtonNameKey = nullptr; },
     [](JNIEnv* e) { return shown(API(getFruCmdButtonNameKey)(e, nullptr, J, S, DISK, 0, 0)); }, "null"},
    {"getFruCmdButtonStatus", [](ProductDesc& r) { r.getFruCmdButtonStatus = nullptr; },
     [](JNIEnv* e) { return shown(API(getFruCmdButtonStatus)(e, nullptr, J, S, DISK, 0, 0)); }, "-1"},
    {"doButtonCommand", [](ProductDesc& r) { r.doButtonCommand = nullptr; },
     [](JNIEnv* e) { return shown(API(doButtonCommand)(e, nullptr, J, S, DISK, 0, 0)); }, "-1"},
    {"getFWPacketSize", [](ProductDesc& r) { r.getFWPacketSize = nullptr; },
     [](JNIEnv* e) { return shown(API(getFWPacketSize)(e, nullptr, J)); }, "-1"},
    {"getUpdatePeerTime", [](ProductDesc& r) { r.getUpdatePeerTime = nullptr; },
     [](JNIEnv* e) { return shown(API(getUpdatePeerTime)(e, nullptr, J)); }, "-1"},
    {"sendImage", [](ProductDesc& r) { r.sendImage = nullptr; },
     [](JNIEnv* e) { return shown(API(sendImage)(e, nullptr, J, S, SIM, S, nullptr, 16, 0, 32)); }, "1"},
    {"sendFinalImage", [](ProductDesc& r) { r.sendFinalImage = nullptr; },
     [](JNIEnv* e) { return shown(API(sendFinalImage)(e, nullptr, J, S, SIM, S)); }, "-1"},
    {"rcvImageSize", [](ProductDesc& r) { r.rcvImageSize = nullptr; },
     [](JNIEnv* e) { return shown(API(rcvImageSize)(e, nullptr, J, S, SIM, S)); }, "0"},
    {"rcvImage", [](ProductDesc& r) { r.rcvImage = nullptr; },
     [](JNIEnv* e) { return shown(API(rcvImage)(e, nullptr, J, S, SIM, S, 64, 0)); }, "null"},
    {"updateMessage", [](ProductDesc& r) { r.updateMessage = nullptr; },
     [](JNIEnv* e) { return shown(API(updateMessage)(e, nullptr, J, S)); }, "false"},
    {"updateMessageWithOffset", [](ProductDesc& r) { r.updateMessageWithOffset = nullptr; },
     [](JNIEnv* e) { return shown(API(updateMessageWithOffset)(e, nullptr, J, S, 0)); }, "false"},
    {"getMessageCnt", [](ProductDesc& r) { r.getMessageCnt = nullptr; },
     [](JNIEnv* e) { return shown(API(getMessageCnt)(e, nullptr, J, S)); }, "0"},
    {"getMessageCnt without entry texts", [](ProductDesc& r) { r.getMessageKeyAt = nullptr; },
     [](JNIEnv* e) { return shown(API(getMessageCnt)(e, nullptr, J, S)); }, "0"},
    {"getMessageStartOffset", [](ProductDesc& r) { r.getMessageStartOffset = nullptr; },
     [](JNIEnv* e) { return shown(API(getMessageStartOffset)(e, nullptr, J, S)); }, "0"},
    {"getMessageCapacity", [](ProductDesc& r) { r.getMessageCapacity = nullptr; },
     [](JNIEnv* e) { return shown(API(getMessageCapacity)(e, nullptr, J, S)); }, "0"},
    {"hasMoreMessage", [](ProductDesc& r) { r.hasMoreMessage = nullptr; },
     [](JNIEnv* e) { return shown(API(hasMoreMessage)(e, nullptr, J, S)); }, "false"},
    {"getMessageKeyAt", [](ProductDesc& r) { r.getMessageKeyAt = nullptr; },
     [](JNIEnv* e) { return shown(API(getMessageKeyAt)(e, nullptr, J, S, 0)); }, "Syslog unsupported."},
    {"getMessageInBytesAt", [](ProductDesc& r) { r.getMessageInBytesAt = nullptr; },
     [](JNIEnv* e) { return shown(API(getMessageInBytesAt)(e, nullptr, J, S, 0)); }, "null"},
    {"getMessageSourceKeyAt", [](ProductDesc& r) { r.getMessageSourceKeyAt = nullptr; },
     [](JNIEnv* e) { return shown(API(getMessageSourceKeyAt)(e, nullptr, J, S, 0)); }, ""},
    {"getMessageActionKeyAt", [](ProductDesc& r) { r.getMessageActionKeyAt = nullptr; },
     [](JNIEnv* e) { return shown(API(getMessageActionKeyAt)(e, nullptr, J, S, 0)); }, ""},
    {"getMessageTypeAt", [](ProductDesc& r) { r.getMessageTypeAt = nullptr; },
     [](JNIEnv* e) { return shown(API(getMessageTypeAt)(e, nullptr, J, S, 0)); }, "0"},
    {"getTime", [](ProductDesc& r) { r.getTime = nullptr; },
     [](JNIEnv* e) { return shown(API(getTime)(e, nullptr, J, S)); }, "null"},
    {"setTime", [](ProductDesc& r) { r.setTime = nullptr; },
     [](JNIEnv* e) { return shown(API(setTime)(e, nullptr, J, S, 2013, 10, 15, 3, 36, 0)); }, "false"},
    {"getParent", [](ProductDesc& r) { r.getParent = nullptr; },
     [](JNIEnv* e) { return shown(API(getParent)(e, nullptr, J, S)); }, "null"},
    {"getChildCount", [](ProductDesc& r) { r.getChildCount = nullptr; },
     [](JNIEnv* e) { return shown(API(getChildCount)(e, nullptr, J, S)); }, "0"},
    {"getChildAt", [](ProductDesc& r) { r.getChildAt = nullptr; },
     [](JNIEnv* e) { return shown(API(getChildAt)(e, nullptr, J, S, 0)); }, "null"},
};

TEST(NullSlots, GiveTheFailureValue) {
  const char* src = std::getenv("KIV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  // The name carries the process id (for example null_slots_4242.json under the temp directory),
  // so runs in parallel processes keep separate emulator state.
  std::string state = (std::filesystem::temp_directory_path() /
                       ("null_slots_" + std::to_string(::getpid()) + ".json")).string();
  ::setenv("KIV_RIG", (std::string(src) + "/rigs/demo.json").c_str(), 1);
  ::setenv("KIV_EMU_STATE", state.c_str(), 1);
  FakeJni jni;
  // initSES must succeed and at least one JBOD must exist before g_jbod[J] below can be read.
  ASSERT_EQ(API(initSES)(jni.env(), nullptr, 0), 0);
  ASSERT_GT(API(getJbodCount)(jni.env(), nullptr), 0);
  // This is a reference into the live product table, found through the JBOD's productIndex. Edits
  // to it change what the native methods read on their next call.
  ProductDesc& row = product[g_jbod[J]->productIndex];
  for (const Case& c : kCases) {
    // The whole row is copied and then restored after each case, so later cases see every slot in
    // place. Because the check is EXPECT rather than ASSERT, the restore runs even when a case
    // fails.
    const ProductDesc saved = row;
    c.empty(row);
    EXPECT_EQ(c.call(jni.env()), c.failure) << c.method;
    row = saved;
  }
  // With the slots in place the same calls give other results.
  EXPECT_EQ(shown(API(getFWPacketSize)(jni.env(), nullptr, J)), "4096");
  // With the slots in place these two calls give 4096 and 2 rather than the failure values -1 and
  // 0.
  EXPECT_EQ(shown(API(getFruCmdButtonCnt)(jni.env(), nullptr, J, DISK)), "2");
  // The devices are closed before the state file and its .lock file are removed.
  API(CloseAllDevices)(jni.env(), nullptr);
  std::filesystem::remove(state);
  std::filesystem::remove(state + ".lock");
}

}  // namespace
