package com.norvik.tarnix3.test;

import com.norvik.tarnix3.EmailPanel;
import com.norvik.tarnix3.SendMail;
import com.norvik.tarnix3.TarnixNativeApi;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.function.Predicate;
import java.util.function.Supplier;

/**
 * Every native method of the library, from one table: each is called with a
 * good input and a bad one (a method without arguments, or with only a
 * switch, is called before start-up as well), each result is checked, and
 * every call must give back every array and string it took. The table must
 * name every native method the Java classes declare.
 */
public final class EveryMethodTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final EmailPanel panel = new EmailPanel();
  static final SendMail mail = new SendMail();
  static final String IMAGE = "[a-z_/0-9]+\\.(gif|png|jpg)";
  // The chain rig: JBOD 0 (head, on the host ports), 1 (middle, below it).
  static final short J = 0, J1 = 1, S = 0, SES = 0, SIM = 1, DISK = 2, FAN = 3;
  static final byte[] ABC = "abc".getBytes(StandardCharsets.US_ASCII);
  static final byte[] ABC64 = "YWJj".getBytes(StandardCharsets.US_ASCII);
  static final byte[] KEY = "ssh-rsa AAAAB3NzaC1yc2E admin@rack".getBytes(StandardCharsets.US_ASCII);

  /** A method: a good call and what it must give, a bad call and what it must give. */
  record Row(String name, Supplier<Object> good, Predicate<Object> goodOk, Supplier<Object> bad,
             Predicate<Object> badOk, boolean badBeforeStart) {}

  static Row row(String name, Supplier<Object> good, Predicate<Object> goodOk, Supplier<Object> bad, Object badValue) {
    return new Row(name, good, goodOk, bad, v -> same(badValue, v), false);
  }

  // A method without a bad argument: the second call is made before start-up.
  static Row early(String name, Supplier<Object> call, Predicate<Object> ok, Predicate<Object> earlyOk) {
    return new Row(name, call, ok, call, earlyOk, true);
  }

  static boolean same(Object expected, Object actual) {
    if (expected instanceof byte[] e && actual instanceof byte[] a) return Arrays.equals(e, a);
    return java.util.Objects.equals(expected, actual);
  }

  static Predicate<Object> is(Object expected) {
    return v -> same(expected, v);
  }

  static Predicate<Object> key(String prefix) {
    return v -> v instanceof String s && s.startsWith(prefix);
  }

  static final Predicate<Object> IMAGE_PATH = v -> v instanceof String s && s.matches(IMAGE);
  static final Predicate<Object> NOTHING = v -> v == null;

  static Predicate<Object> intAtLeast(int least) {
    return v -> v instanceof Number n && n.longValue() >= least;
  }

  static Predicate<Object> pair(int jbod, int sim) {
    return v -> v instanceof short[] p && p.length == 2 && p[0] == jbod && p[1] == sim;
  }

  static Object run(Runnable r) {
    r.run();
    return null;
  }

  // The first data item of FRU (type, index) of JBOD 0 with a numeric value.
  static short numericItem(short type, short index) {
    for (short d = 0; d < api.getFruDataCount(J, type); ++d)
      if (api.isLongFruDataValue(J, S, type, index, d)) return d;
    return -1;
  }

  static short buttonOf(short jbod, short type, String caption) {
    for (short b = 0; b < api.getFruCmdButtonCnt(jbod, type); ++b)
      if (caption.equals(api.getFruCmdButtonNameKey(jbod, S, type, (short) 0, b))) return b;
    return -1;
  }

  static final List<Row> ROWS = List.of(
      // Start-up and life cycle.
      row("initSES", () -> api.initSES((short) 0), is(0), () -> api.initSES(Short.MIN_VALUE), 0),
      row("setDebugLevel", () -> api.setDebugLevel((short) 0), is((short) 0),
          () -> { short r = api.setDebugLevel((short) -5); api.setDebugLevel((short) 0); return r; }, (short) -5),
      early("updateSES", api::updateSES, is(0), intAtLeast(-1)),
      row("updateSingleJBod", () -> api.updateSingleJBod(J), is(0), () -> api.updateSingleJBod((short) -1), -1),
      early("scanSystemHardwareChange", () -> run(api::scanSystemHardwareChange), NOTHING, NOTHING),
      // Enclosures.
      early("getJbodCount", api::getJbodCount, is((short) 3), is((short) 0)),
      row("getJbodStatus", () -> api.getJbodStatus(J), intAtLeast(0), () -> api.getJbodStatus((short) 3), -1),
      row("getJbodSerialNo", () -> api.getJbodSerialNo(J), is("PLV60C3000100"), () -> api.getJbodSerialNo((short) -1), null),
      row("getJbodIdBySerialNo", () -> api.getJbodIdBySerialNo("YOL24C3000200"), is(J1),
          () -> api.getJbodIdBySerialNo(null), (short) -1),
      row("getJbodNameKey", () -> api.getJbodNameKey(J), v -> v instanceof String s && s.endsWith("PLV60C3000100"),
          () -> api.getJbodNameKey(Short.MAX_VALUE), null),
      row("getJbodImageIconFilename", () -> api.getJbodImageIconFilename(J), IMAGE_PATH,
          () -> api.getJbodImageIconFilename((short) -1), null),
      row("setJbodNickName", () -> api.setJbodNickName(J, "jni-rack".getBytes(StandardCharsets.US_ASCII)), is((short) 0),
          () -> api.setJbodNickName(J, new byte[0]), (short) -3),
      row("getJbodNickName", () -> { api.updateSingleJBod(J); return api.getJbodNickName(J); },
          v -> v instanceof byte[] b && new String(b, StandardCharsets.US_ASCII).startsWith("jni-rack"),
          () -> api.getJbodNickName((short) 3), null),
      row("getProductId", () -> api.getProductId(J), v -> v instanceof Short s && s >= 0 && s <= 4,
          () -> api.getProductId((short) -1), (short) -1),
      row("isSESRemoved", () -> api.isSESRemoved(J, S), is(false), () -> api.isSESRemoved(J, (short) 2), false),
      row("isFruOnRAIDCard", () -> api.isFruOnRAIDCard(J, S), is(false), () -> api.isFruOnRAIDCard((short) -1, S), false),
      // FRU types and FRUs.
      row("getFruTypeCount", () -> api.getFruTypeCount(J), is((short) 5), () -> api.getFruTypeCount((short) -1), (short) 0),
      row("getFruTypeNameKey", () -> api.getFruTypeNameKey(J, DISK), key("%"), () -> api.getFruTypeNameKey(J, (short) 5), null),
      row("getFruCount", () -> api.getFruCount(J, DISK), intAtLeast(1), () -> api.getFruCount(J, (short) -1), 0),
      row("getFruNameKey", () -> api.getFruNameKey(J, DISK, (short) 0), key("%"),
          () -> api.getFruNameKey(J, (short) 5, (short) 0), null),
      row("getFruStatus", () -> api.getFruStatus(J, S, DISK, (short) 0), intAtLeast(0),
          () -> api.getFruStatus(J, (short) 2, DISK, (short) 0), (short) -1),
      row("getFruImageIconFileName", () -> api.getFruImageIconFileName(J, S, DISK, (short) 0), IMAGE_PATH,
          () -> api.getFruImageIconFileName(J, (short) -1, DISK, (short) 0), null),
      row("getFruSelectedImageIconFileName", () -> api.getFruSelectedImageIconFileName(J, S, DISK), IMAGE_PATH,
          () -> api.getFruSelectedImageIconFileName(J, (short) 2, DISK), null),
      row("getFruUnSelectedImageIconFileName", () -> api.getFruUnSelectedImageIconFileName(J, S, DISK), IMAGE_PATH,
          () -> api.getFruUnSelectedImageIconFileName(J, S, (short) 9), null),
      row("updateFruStatus", () -> api.updateFruStatus(J, S, SIM, S), is(true),
          () -> api.updateFruStatus(J, (short) -1, SIM, S), false),
      row("getFruDeviceFilename", () -> api.getFruDeviceFilename(J, S, DISK, (short) 0), NOTHING,
          () -> api.getFruDeviceFilename((short) -1, S, DISK, (short) 0), null),
      row("updateFruStatusByDeviceFile", () -> api.updateFruStatusByDeviceFile("/dev/sg0"), is((short) 2),
          () -> api.updateFruStatusByDeviceFile(null), (short) 2),
      // Data items.
      row("getFruDataCount", () -> api.getFruDataCount(J, DISK), intAtLeast(1), () -> api.getFruDataCount(J, (short) 9), 0),
      row("getFruDataNameKey", () -> api.getFruDataNameKey(J, DISK, (short) 0), key("%"),
          () -> api.getFruDataNameKey((short) -1, DISK, (short) 0), null),
      row("getFruDataIdByDisplayId", () -> api.getFruDataIdByDisplayId(J, DISK, (short) 0), intAtLeast(0),
          () -> api.getFruDataIdByDisplayId(J, DISK, (short) -7), (short) -7),
      row("isFruDataSupported", () -> api.isFruDataSupported(J, DISK, (short) 0, (short) 0), is(true),
          () -> api.isFruDataSupported(J, DISK, (short) 0, (short) -1), false),
      row("getFruDataValueKey", () -> api.getFruDataValueKey(J, S, DISK, (short) 0, (short) 0), v -> v instanceof String,
          () -> api.getFruDataValueKey(J, (short) 2, DISK, (short) 0, (short) 0), null),
      row("isLongFruDataValue", () -> api.isLongFruDataValue(J, S, SES, (short) 0, numericItem(SES, (short) 0)), is(true),
          () -> api.isLongFruDataValue(J, S, SES, (short) 1, (short) 0), false),
      row("getLongFruDataValue", () -> api.getLongFruDataValue(J, S, SES, (short) 0, numericItem(SES, (short) 0)),
          v -> v instanceof Long, () -> api.getLongFruDataValue(J, (short) 7, SES, (short) 0, (short) 0), 0L),
      row("isIntFruDataValue", () -> api.isIntFruDataValue(J, S, SES, (short) 0, numericItem(SES, (short) 0)), is(true),
          () -> api.isIntFruDataValue(J, S, SES, (short) 0, (short) -1), false),
      row("getIntFruDataValue", () -> api.getIntFruDataValue(J, S, SES, (short) 0, numericItem(SES, (short) 0)),
          v -> (long) (int) v == api.getLongFruDataValue(J, S, SES, (short) 0, numericItem(SES, (short) 0)),
          () -> api.getIntFruDataValue((short) -1, S, SES, (short) 0, (short) 0), 0),
      // Command buttons.
      row("getFruCmdButtonCnt", () -> api.getFruCmdButtonCnt(J, DISK), is(2), () -> api.getFruCmdButtonCnt(J, (short) -1), 0),
      row("getFruCmdButtonNameKey", () -> api.getFruCmdButtonNameKey(J, S, DISK, (short) 0, (short) 0), is("%IDENT_ON%"),
          () -> api.getFruCmdButtonNameKey(J, (short) 2, DISK, (short) 0, (short) 0), null),
      row("getFruCmdButtonStatus", () -> api.getFruCmdButtonStatus(J, S, DISK, (short) 0, (short) 0), is(0),
          () -> api.getFruCmdButtonStatus(J, (short) -1, DISK, (short) 0, (short) 0), -1),
      row("doButtonCommand", () -> api.doButtonCommand(J, S, SIM, (short) 0, buttonOf(J, SIM, "%FW_UPLOAD%")), is(3),
          () -> api.doButtonCommand((short) 3, S, FAN, (short) 0, (short) 0), -1),
      // Firmware.
      row("getFWPacketSize", () -> api.getFWPacketSize(J), is(4096), () -> api.getFWPacketSize((short) -1), -1),
      row("getUpdatePeerTime", () -> api.getUpdatePeerTime(J), intAtLeast(1), () -> api.getUpdatePeerTime((short) 3), -1),
      early("getSingleBoardFWUpdate", api::getSingleBoardFWUpdate, is(false), is(false)),
      new Row("setSingleBoardFWUpdate", () -> api.setSingleBoardFWUpdate(false), is(false),
          () -> {
            boolean r = api.setSingleBoardFWUpdate(true) && api.getSingleBoardFWUpdate();
            return r && !api.setSingleBoardFWUpdate(false);
          }, is(true), true),
      row("rcvImageSize", () -> api.rcvImageSize(J, S, SIM, S), intAtLeast(128), () -> api.rcvImageSize(J, (short) 2, SIM, S), 0L),
      row("rcvImage", () -> api.rcvImage(J, S, SIM, S, 64, 0), v -> v instanceof byte[] b && b.length == 64,
          () -> api.rcvImage(J, S, SIM, S, -1, 0), null),
      row("sendImage", () -> api.sendImage(J, S, SIM, S, new byte[16], 16, 0, 32), is((short) 0),
          () -> api.sendImage(J, S, SIM, S, new byte[16], 16, 1L << 32, 32), (short) 1),
      row("sendFinalImage", () -> api.sendFinalImage(J, S, SIM, S), intAtLeast(0),
          () -> api.sendFinalImage(J, (short) 9, SIM, S), -1),
      // System log (the capacity first: asking the SIM for it empties the cached block).
      row("getMessageCapacity", () -> api.getMessageCapacity(J, S), intAtLeast(4), () -> api.getMessageCapacity(J, (short) 2), 0),
      row("updateMessage", () -> api.updateMessage(J, S), is(true), () -> api.updateMessage(J, (short) 2), false),
      row("updateMessageWithOffset", () -> api.updateMessageWithOffset(J, S, 0), is(true),
          () -> api.updateMessageWithOffset(J, S, -1), false),
      row("getMessageCnt", () -> api.getMessageCnt(J, S), is((short) 4), () -> api.getMessageCnt(J, (short) -1), (short) 0),
      row("getMessageStartOffset", () -> api.getMessageStartOffset(J, S), is(0), () -> api.getMessageStartOffset((short) 9, S), 0),
      row("hasMoreMessage", () -> api.hasMoreMessage(J, S), is(false), () -> api.hasMoreMessage((short) -1, S), false),
      row("getMessageKeyAt", () -> api.getMessageKeyAt(J, S, (short) 1), v -> v instanceof String s && s.contains("\t%SYSLOG_"),
          () -> api.getMessageKeyAt(J, S, (short) 4), null),
      row("getMessageInBytesAt", () -> api.getMessageInBytesAt(J, S, (short) 1), v -> v instanceof byte[] b && b.length == 9 && b[0] == 61,
          () -> api.getMessageInBytesAt(J, S, (short) -1), null),
      row("getMessageSourceKeyAt", () -> api.getMessageSourceKeyAt(J, S, (short) 1), is("05"),
          () -> api.getMessageSourceKeyAt(J, (short) 5, (short) 1), null),
      row("getMessageActionKeyAt", () -> api.getMessageActionKeyAt(J, S, (short) 2), v -> v instanceof String s && !s.isEmpty(),
          () -> api.getMessageActionKeyAt((short) -1, S, (short) 2), null),
      row("getMessageTypeAt", () -> api.getMessageTypeAt(J, S, (short) 2), is((short) 1),
          () -> api.getMessageTypeAt(J, S, Short.MIN_VALUE), (short) 0),
      row("getMessageKey", () -> api.getMessageKey((byte) 61), key("%SYSLOG_"),
          () -> api.getMessageKey((byte) 0), api.getMessageKey((byte) 0x86)),
      row("getMessageActionKey", () -> api.getMessageActionKey((byte) 38), v -> v instanceof String s && !s.isEmpty(),
          () -> api.getMessageActionKey((byte) 0x86), api.getMessageActionKey((byte) 0)),
      row("getMessageSource", () -> api.getMessageSource((byte) 61, (byte) 0x85), is("05"),
          () -> api.getMessageSource((byte) 0x85, (byte) -1), ""),
      row("getMessageType", () -> api.getMessageType((byte) -32), is(1), () -> api.getMessageType((byte) 0x86), 0),
      // Clock and SSH.
      row("setTime", () -> api.setTime(J, S, 2013, 10, 15, 3, 36, 0), is(true),
          () -> api.setTime(J, S, 2013, 13, 15, 3, 36, 0), false),
      row("getTime", () -> api.getTime(J, S), v -> Arrays.equals((int[]) v, new int[] {2013, 10, 15, 3, 36, 0}),
          () -> api.getTime(J, (short) 2), null),
      row("sendSSHServerConfig", () -> api.sendSSHServerConfig(J1, S, SIM, S, 22, "admin", 1, KEY), is(0),
          () -> api.sendSSHServerConfig(J1, S, DISK, S, 22, "admin", 1, KEY), -1),
      row("clearSSHServerConfig", () -> api.clearSSHServerConfig(J1, S, SIM, S), is(0),
          () -> api.clearSSHServerConfig(J1, S, SES, S), -1),
      // Topology and images.
      early("getRootCount", api::getRootCount, is((short) 2), is((short) 0)),
      row("getRootNameKey", () -> api.getRootNameKey((short) 0), key("%HOST_PORT%_"), () -> api.getRootNameKey((short) 2), null),
      row("getRootChildCount", () -> api.getRootChildCount((short) 0), is(1), () -> api.getRootChildCount((short) -1), 1),
      row("getRootChildAt", () -> api.getRootChildAt((short) 0, (short) 0), v -> v instanceof short[] p && p[0] == J,
          () -> api.getRootChildAt((short) 0, (short) 1), null),
      row("getParent", () -> api.getParent(J1, S), pair(J, S), () -> api.getParent(J1, (short) 2), null),
      row("getChildCount", () -> api.getChildCount(J, S), is(2), () -> api.getChildCount((short) 3, S), 0),
      row("getChildAt", () -> {
            for (short c = 0; c < 2; ++c) if (api.getChildAt(J, S, c) != null) return api.getChildAt(J, S, c);
            return null;
          }, pair(J1, S), () -> api.getChildAt(J, S, (short) 2), null),
      row("getRootImageIconFilename", () -> api.getRootImageIconFilename((short) 0), IMAGE_PATH,
          () -> api.getRootImageIconFilename((short) -1), api.getRootImageIconFilename((short) 0)),
      early("getWhiteLogoName", api::getWhiteLogoName, IMAGE_PATH, IMAGE_PATH),
      early("getBlueLogoName", api::getBlueLogoName, IMAGE_PATH, IMAGE_PATH),
      early("getFrameMiniIconName", api::getFrameMiniIconName, IMAGE_PATH, IMAGE_PATH),
      // E-mail services.
      row("EmailPanel.base64Encode", () -> panel.base64Encode(ABC, 3), is(ABC64), () -> panel.base64Encode(ABC, 4), null),
      row("EmailPanel.base64Decode", () -> panel.base64Decode(ABC64, 4), is(ABC), () -> panel.base64Decode(ABC64, -1), null),
      row("EmailPanel.encode", () -> panel.encode(ABC, 3), v -> v instanceof byte[] b && b.length == 16,
          () -> panel.encode(null, 3), null),
      row("EmailPanel.decode", () -> panel.decode(panel.encode(ABC, 3), 16), is(ABC), () -> panel.decode(ABC, 5), null),
      row("SendMail.base64Encode", () -> mail.base64Encode(ABC, 3), is(ABC64), () -> mail.base64Encode(null, 0), null),
      row("SendMail.base64Decode", () -> mail.base64Decode(ABC64, 4), is(ABC), () -> mail.base64Decode(ABC64, 5), null),
      row("SendMail.decode", () -> mail.decode(panel.encode(ABC, 3), 16), is(ABC), () -> mail.decode(ABC, -2), null),
      // The end of the program.
      early("CloseAllDevices", () -> run(api::CloseAllDevices), NOTHING, NOTHING),
      early("unloadExternalDlls", () -> run(api::unloadExternalDlls), NOTHING, NOTHING));

  public static void main(String[] args) {
    listsEveryNativeMethod();
    for (Row r : ROWS)
      if (r.badBeforeStart()) check(r.name() + " before start-up", r.bad(), r.badOk());
    for (Row r : ROWS) {
      check(r.name(), r.good(), r.goodOk());
      if (!r.badBeforeStart()) check(r.name() + " with a bad input", r.bad(), r.badOk());
    }
    Check.done();
  }

  static void check(String what, Supplier<Object> call, Predicate<Object> ok) {
    Object result = Check.call(what, call::get);
    Check.isTrue(what + " gave " + show(result), ok.test(result));
  }

  static String show(Object v) {
    if (v instanceof byte[] b) return Arrays.toString(b);
    if (v instanceof short[] s) return Arrays.toString(s);
    if (v instanceof int[] i) return Arrays.toString(i);
    return String.valueOf(v);
  }

  // The table's names are exactly the native methods of the three classes.
  static void listsEveryNativeMethod() {
    Set<String> declared = new TreeSet<>();
    for (Class<?> c : List.of(TarnixNativeApi.class, EmailPanel.class, SendMail.class))
      for (Method m : c.getDeclaredMethods())
        if (Modifier.isNative(m.getModifiers()))
          declared.add(c == TarnixNativeApi.class ? m.getName() : c.getSimpleName() + "." + m.getName());
    Set<String> listed = new TreeSet<>();
    for (Row r : ROWS) Check.isTrue(r.name() + " listed once", listed.add(r.name()));
    Check.equal("the table names every native method", declared, listed);
  }
}
