package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.util.List;
import java.util.Set;
import java.util.function.Function;

/**
 * Every enclosure, FRU and data-item method called with each number the
 * library answers itself out of range (negative, one past the count, the
 * short extremes): a JBOD, a SIM, and a FRU type for the methods that name,
 * picture or count a type; and with null objects: each gives its neutral
 * value, balanced, and the VM lives on. The FRU types, FRUs and data items
 * that go to the model are PartValuesTest's.
 */
public final class BadArgumentsTest {
  static final TarnixNativeApi api = new TarnixNativeApi();

  enum Arg { JBOD, SIM, TYPE, INDEX, ITEM }

  // A method, the roles of its index arguments, and its neutral value
  // (null: the value of its last argument, for getFruDataIdByDisplayId).
  record Method(String name, List<Arg> args, Object neutral, Function<short[], Object> call) {}

  static final List<Method> METHODS = List.of(
      new Method("updateSingleJBod", List.of(Arg.JBOD), -1, a -> api.updateSingleJBod(a[0])),
      new Method("getJbodStatus", List.of(Arg.JBOD), -1, a -> api.getJbodStatus(a[0])),
      new Method("getJbodSerialNo", List.of(Arg.JBOD), null, a -> api.getJbodSerialNo(a[0])),
      new Method("getJbodNameKey", List.of(Arg.JBOD), null, a -> api.getJbodNameKey(a[0])),
      new Method("getJbodImageIconFilename", List.of(Arg.JBOD), null, a -> api.getJbodImageIconFilename(a[0])),
      new Method("getJbodNickName", List.of(Arg.JBOD), null, a -> api.getJbodNickName(a[0])),
      new Method("setJbodNickName", List.of(Arg.JBOD), (short) -1, a -> api.setJbodNickName(a[0], new byte[] {'x'})),
      new Method("getProductId", List.of(Arg.JBOD), (short) -1, a -> api.getProductId(a[0])),
      new Method("getFruTypeCount", List.of(Arg.JBOD), (short) 0, a -> api.getFruTypeCount(a[0])),
      new Method("isSESRemoved", List.of(Arg.JBOD, Arg.SIM), false, a -> api.isSESRemoved(a[0], a[1])),
      new Method("isFruOnRAIDCard", List.of(Arg.JBOD, Arg.SIM), false, a -> api.isFruOnRAIDCard(a[0], a[1])),
      new Method("getFruTypeNameKey", List.of(Arg.JBOD, Arg.TYPE), null, a -> api.getFruTypeNameKey(a[0], a[1])),
      new Method("getFruCount", List.of(Arg.JBOD, Arg.TYPE), 0, a -> api.getFruCount(a[0], a[1])),
      new Method("getFruDataCount", List.of(Arg.JBOD, Arg.TYPE), 0, a -> api.getFruDataCount(a[0], a[1])),
      new Method("getFruNameKey", List.of(Arg.JBOD, Arg.TYPE, Arg.INDEX), null,
          a -> api.getFruNameKey(a[0], a[1], a[2])),
      new Method("getFruStatus", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE, Arg.INDEX), (short) -1,
          a -> api.getFruStatus(a[0], a[1], a[2], a[3])),
      new Method("getFruImageIconFileName", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE, Arg.INDEX), null,
          a -> api.getFruImageIconFileName(a[0], a[1], a[2], a[3])),
      new Method("getFruSelectedImageIconFileName", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE), null,
          a -> api.getFruSelectedImageIconFileName(a[0], a[1], a[2])),
      new Method("getFruUnSelectedImageIconFileName", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE), null,
          a -> api.getFruUnSelectedImageIconFileName(a[0], a[1], a[2])),
      new Method("updateFruStatus", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE, Arg.INDEX), false,
          a -> api.updateFruStatus(a[0], a[1], a[2], a[3])),
      new Method("getFruDataNameKey", List.of(Arg.JBOD, Arg.TYPE, Arg.ITEM), null,
          a -> api.getFruDataNameKey(a[0], a[1], a[2])),
      new Method("getFruDataIdByDisplayId", List.of(Arg.JBOD, Arg.TYPE, Arg.ITEM), null,
          a -> api.getFruDataIdByDisplayId(a[0], a[1], a[2])),
      new Method("isFruDataSupported", List.of(Arg.JBOD, Arg.TYPE, Arg.INDEX, Arg.ITEM), false,
          a -> api.isFruDataSupported(a[0], a[1], a[2], a[3])),
      new Method("getFruDataValueKey", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE, Arg.INDEX, Arg.ITEM), null,
          a -> api.getFruDataValueKey(a[0], a[1], a[2], a[3], a[4])),
      new Method("isLongFruDataValue", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE, Arg.INDEX, Arg.ITEM), false,
          a -> api.isLongFruDataValue(a[0], a[1], a[2], a[3], a[4])),
      new Method("getLongFruDataValue", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE, Arg.INDEX, Arg.ITEM), 0L,
          a -> api.getLongFruDataValue(a[0], a[1], a[2], a[3], a[4])),
      new Method("isIntFruDataValue", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE, Arg.INDEX, Arg.ITEM), false,
          a -> api.isIntFruDataValue(a[0], a[1], a[2], a[3], a[4])),
      new Method("getIntFruDataValue", List.of(Arg.JBOD, Arg.SIM, Arg.TYPE, Arg.INDEX, Arg.ITEM), 0,
          a -> api.getIntFruDataValue(a[0], a[1], a[2], a[3], a[4])));

  // The methods that answer a FRU type outside the range themselves; the
  // others pass the type to the model, as they pass FRUs and data items.
  static final Set<String> TYPE_CHECKED = Set.of("getFruTypeNameKey", "getFruCount", "getFruDataCount",
      "getFruNameKey", "getFruImageIconFileName", "getFruSelectedImageIconFileName",
      "getFruUnSelectedImageIconFileName");

  static boolean answeredByLibrary(Method m, Arg arg) {
    return arg == Arg.JBOD || arg == Arg.SIM || (arg == Arg.TYPE && TYPE_CHECKED.contains(m.name()));
  }

  // A valid FRU to start from: JBOD 0, SIM 0, its first disk, its first data item.
  static final short JBOD = 0, SIM = 0, TYPE = 2, INDEX = 0, ITEM = 0;

  static short valid(Arg arg) {
    switch (arg) {
      case JBOD: return JBOD;
      case SIM: return SIM;
      case TYPE: return TYPE;
      case INDEX: return INDEX;
      default: return ITEM;
    }
  }

  // The values outside the counts the library reports for each role.
  static short[] outOfRange(Arg arg) {
    switch (arg) {
      case JBOD: return new short[] {-1, api.getJbodCount(), Short.MAX_VALUE, Short.MIN_VALUE};
      case SIM: return new short[] {-1, 2, Short.MAX_VALUE, Short.MIN_VALUE};
      case TYPE: return new short[] {-1, api.getFruTypeCount(JBOD), Short.MIN_VALUE};
      case INDEX: return new short[] {-1, (short) api.getFruCount(JBOD, TYPE), Short.MAX_VALUE};
      default: return new short[] {-1, (short) api.getFruDataCount(JBOD, TYPE), Short.MIN_VALUE};
    }
  }

  static Object expected(Method m, short[] a) {
    return m.name().equals("getFruDataIdByDisplayId") ? (Object) a[a.length - 1] : m.neutral();
  }

  public static void main(String[] args) {
    for (Method m : METHODS) {
      short[] none = new short[m.args().size()];
      Check.equal(m.name() + " before start-up", expected(m, none), Check.call(m.name(), () -> m.call().apply(none)));
    }
    Check.equal("initSES", 0, api.initSES((short) 0));
    Check.isTrue("the demo rig's first JBOD has disks", api.getFruCount(JBOD, TYPE) > 0);
    int calls = 0;
    for (Method m : METHODS) {
      short[] good = new short[m.args().size()];
      for (int i = 0; i < good.length; ++i) good[i] = valid(m.args().get(i));
      for (int i = 0; i < good.length; ++i) {
        if (!answeredByLibrary(m, m.args().get(i))) continue;
        for (short bad : outOfRange(m.args().get(i))) {
          short[] a = good.clone();
          a[i] = bad;
          Object got = Check.call(m.name(), () -> m.call().apply(a));
          Check.equal(m.name() + " with " + m.args().get(i) + " " + bad, expected(m, a), got);
          ++calls;
        }
      }
    }
    Check.isTrue("out-of-range calls made", calls > 100);
    nulls();
    api.CloseAllDevices();
    Check.done();
  }

  static void nulls() {
    Check.equal("getJbodIdBySerialNo(null)", (short) -1, Check.call("id", () -> api.getJbodIdBySerialNo(null)));
    Check.equal("setJbodNickName(null)", (short) -3, Check.call("set", () -> api.setJbodNickName(JBOD, null)));
    Check.equal("updateFruStatusByDeviceFile(null)", (short) 2,
        Check.call("by file", () -> api.updateFruStatusByDeviceFile(null)));
    Check.equal("updateFruStatusByDeviceFile(path)", (short) 2,
        Check.callTaking("by file", () -> api.updateFruStatusByDeviceFile("/dev/sg0")));
    Check.equal("getFruDeviceFilename", null, api.getFruDeviceFilename(JBOD, SIM, TYPE, INDEX));
    Check.equal("serial longer than 32 characters", (short) -1,
        Check.callTaking("id", () -> api.getJbodIdBySerialNo(api.getJbodSerialNo(JBOD) + "X".repeat(40))));
  }
}
