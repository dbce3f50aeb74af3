package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What the library gives on the all-models rig for a value the last pass did
 * not read whole. A read that failed or came cut short (each case's faults,
 * on a fresh pass) gives the key %NA% for the items it fills, and a capacity
 * not read has no number; every other item is what a pass without the fault
 * gave. Every item of a disk seen through a SIM pulled out is the blank word,
 * its capacity no number. A disabled disk cabled to SIM 0 only has no number
 * as its capacity through SIM 1, which has no path to it.
 */
public final class NotReadValuesTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final short SIM0 = 0, SIM1 = 1, FRU_SIM = 1, FRU_DISK = 2, FRU_PS = 4;
  static final short PLV = 0, ZAS = 2, MARLO = 3, YOL = 4, OSRIC = 5;
  static final String NA = "%NA%", BLANK = "%NULL%";

  /** Faults (kivemu fault add arguments), and the items of one FRU, read through SIM 0, that read NA. */
  record Case(String name, List<List<String>> faults, short jbod, short type, short index, List<String> notRead) {}

  static List<String> fault(String... args) {
    return List.of(args);
  }

  static List<String> readCapacityFails(String disk, String... kind) {
    List<String> f = new ArrayList<>(List.of(disk));
    f.addAll(List.of(kind));
    f.addAll(List.of("--opcode", "0x25", "--count", "-1"));
    return f;
  }

  static List<String> stringInCut(String sim) {
    return fault(sim, "short-transfer", "--opcode", "0x1c", "--page", "0x1c", "--bytes", "150", "--count", "-1");
  }

  static final List<String> CAPACITY = List.of("%CAPACITY%");
  static final List<String> IDENTITY = List.of("%VENDOR_ID%", "%PRODUCT_NAME%", "%PRODUCT_REV%");
  static final List<String> ISIM_TEXTS = List.of("%ISM1_SERIALNO%", "%ISM1_PRODUCT_REV%", "%ISM2_SERIALNO%",
      "%ISM2_PARTNO%", "%ISM2_PRODUCT_REV%");
  static final List<String> PS_SERIAL = List.of("%SERIALNO%");

  static final Case[] CASES = {
      new Case("READ CAPACITY: a disk becoming ready",
          List.of(readCapacityFails("plv.d1", "check-condition", "--key", "2", "--asc", "4", "--ascq", "1")),
          PLV, FRU_DISK, (short) 1, CAPACITY),
      new Case("READ CAPACITY: transport failure", List.of(readCapacityFails("plv.d1", "transport-failure")),
          PLV, FRU_DISK, (short) 1, CAPACITY),
      new Case("READ CAPACITY: 4 bytes", List.of(readCapacityFails("plv.d1", "short-transfer", "--bytes", "4")),
          PLV, FRU_DISK, (short) 1, CAPACITY),
      new Case("READ CAPACITY: busy", List.of(readCapacityFails("plv.d1", "busy")), PLV, FRU_DISK, (short) 1,
          CAPACITY),
      new Case("READ CAPACITY: unit attention", List.of(readCapacityFails("plv.d1", "unit-attention")),
          PLV, FRU_DISK, (short) 1, CAPACITY),
      new Case("READ CAPACITY(16) of a disk past 2 TiB",
          List.of(fault("plv.d4", "check-condition", "--opcode", "0x9e", "--count", "-1")),
          PLV, FRU_DISK, (short) 4, CAPACITY),
      new Case("a serial page cut short of its length",
          List.of(fault("plv.d0", "short-transfer", "--opcode", "0x12", "--page", "0x80", "--bytes", "7",
              "--count", "-1")),
          PLV, FRU_DISK, (short) 0, List.of("%SERIALNO%")),
      new Case("a standard INQUIRY cut to 12 bytes",
          List.of(fault("plv.d0", "short-transfer", "--opcode", "0x12", "--bytes", "12", "--count", "1")),
          PLV, FRU_DISK, (short) 0, IDENTITY),
      new Case("String In cut on both plv SIMs", List.of(stringInCut("plv.sim0"), stringInCut("plv.sim1")),
          PLV, FRU_SIM, (short) 0, ISIM_TEXTS),
      new Case("String In cut on plv SIM 0", List.of(stringInCut("plv.sim0")), PLV, FRU_SIM, (short) 0,
          ISIM_TEXTS),
      new Case("String In cut on zas SIM 0", List.of(stringInCut("zas.sim0")), ZAS, FRU_SIM, (short) 0,
          ISIM_TEXTS),
      new Case("String In cut on marlo SIM 0", List.of(stringInCut("marlo.sim0")), MARLO, FRU_PS, (short) 0,
          PS_SERIAL),
      new Case("String In cut on yol SIM 0", List.of(stringInCut("yol.sim0")), YOL, FRU_PS, (short) 0,
          PS_SERIAL),
      new Case("String In cut on osric SIM 0", List.of(stringInCut("osric.sim0")), OSRIC, FRU_PS, (short) 0,
          PS_SERIAL),
  };

  public static void main(String[] args) {
    Check.equal("initSES", 0, Check.call("initSES", () -> api.initSES((short) 0)));
    for (Case c : CASES) {
      Map<String, String> read = items(c.jbod, SIM0, c.type, c.index);
      for (List<String> f : c.faults) Programs.fault(addOf(f));
      Check.equal(c.name + ": rescan", 0, Check.call("updateSES", api::updateSES));
      Map<String, String> expected = new LinkedHashMap<>(read);
      for (String name : c.notRead) {
        Check.isTrue(c.name + ": " + name + " is an item", expected.containsKey(name));
        expected.put(name, NA);
      }
      Check.equal(c.name, expected, items(c.jbod, SIM0, c.type, c.index));
      if (c.notRead.equals(CAPACITY)) checkNoCapacity(c.name, c.jbod, SIM0, c.index);
      Programs.faultAndRescan(api, "clear");
      Check.equal(c.name + ": read again", read, items(c.jbod, SIM0, c.type, c.index));
    }
    disabledDiskWithoutAPath();
    pulledSim();
    api.CloseAllDevices();
    Check.done();
  }

  static String[] addOf(List<String> fault) {
    List<String> args = new ArrayList<>(List.of("add"));
    args.addAll(fault);
    return args.toArray(new String[0]);
  }

  /** Slot 2 of each model holds a disabled SATA disk cabled to SIM 0's port only. */
  static void disabledDiskWithoutAPath() {
    for (short jbod : new short[] {PLV, ZAS, MARLO, YOL, OSRIC}) {
      short capacity = item(jbod, FRU_DISK, "%CAPACITY%");
      String name = "JBOD" + jbod + " disk 2";
      Check.equal(name + " through its path: a number", true,
          api.isLongFruDataValue(jbod, SIM0, FRU_DISK, (short) 2, capacity));
      Check.isTrue(name + " through its path: its size",
          api.getLongFruDataValue(jbod, SIM0, FRU_DISK, (short) 2, capacity) > 0);
      checkNoCapacity(name + " without a path", jbod, SIM1, (short) 2);
    }
  }

  /**
   * SIM 0 of the plv pulled out, the OS asked to look again and the library
   * rescanned: every disk through SIM 0 is uninstalled, and every item but
   * its name and status is the blank word.
   */
  static void pulledSim() {
    Programs.fault("add", "plv.sim0", "pull");
    Check.call("scanSystemHardwareChange", () -> {
      api.scanSystemHardwareChange();
      return null;
    });
    Check.equal("rescan without SIM 0", 0, Check.call("updateSES", api::updateSES));
    for (short d = 0; d < api.getFruCount(PLV, FRU_DISK); ++d) {
      Map<String, String> expected = new LinkedHashMap<>(items(PLV, SIM0, FRU_DISK, d));
      expected.replaceAll((name, value) -> name.equals("%NAME%") ? value
          : name.equals("%STATUS%") ? "%UNINSTALLED%" : BLANK);
      Check.equal("disk " + d + " through the pulled SIM", expected, items(PLV, SIM0, FRU_DISK, d));
      checkNoCapacity("disk " + d + " through the pulled SIM", PLV, SIM0, d);
    }
    Programs.faultAndRescan(api, "clear");
  }

  /** The capacity of the disk through the SIM: no number. */
  static void checkNoCapacity(String what, short jbod, short sim, short disk) {
    short capacity = item(jbod, FRU_DISK, "%CAPACITY%");
    Check.equal(what + ": a long capacity", false, api.isLongFruDataValue(jbod, sim, FRU_DISK, disk, capacity));
    Check.equal(what + ": the long capacity", 0L, api.getLongFruDataValue(jbod, sim, FRU_DISK, disk, capacity));
    Check.equal(what + ": an int capacity", false, api.isIntFruDataValue(jbod, sim, FRU_DISK, disk, capacity));
    Check.equal(what + ": the int capacity", 0, api.getIntFruDataValue(jbod, sim, FRU_DISK, disk, capacity));
  }

  /** The item of the type's list with that name key. */
  static short item(short jbod, short type, String key) {
    for (short i = 0; i < api.getFruDataCount(jbod, type); ++i)
      if (api.getFruDataNameKey(jbod, type, i).equals(key)) return i;
    throw new IllegalStateException("no item " + key);
  }

  /** Every data item of the FRU through the SIM, by name key. */
  static Map<String, String> items(short jbod, short sim, short type, short index) {
    Map<String, String> out = new LinkedHashMap<>();
    for (short i = 0; i < api.getFruDataCount(jbod, type); ++i) {
      final short item = i;
      out.put(api.getFruDataNameKey(jbod, type, item),
          Check.call("value", () -> api.getFruDataValueKey(jbod, sim, type, index, item)));
    }
    return out;
  }
}
