package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Disk 3 of the plv rig is a SATA disk cabled to SIM 0's port only: SIM 1
 * reports its slot but gives no SAS address for it. Read through SIM 1 the
 * disk shows what SIM 0's path gave, its SAS address "NA"; with SIM 0 pulled
 * out nothing tells which disk the slot holds, and every item of the disk
 * reads NA, in the library as in `kiv_cli show`. Never an empty SAS disk of
 * 0 bytes.
 */
public final class SinglePathDiskTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final short JBOD = 0, SIM0 = 0, SIM1 = 1, FRU_DISK = 2, DISK = 3;
  static final long BYTES = 7814100672L * 512;

  public static void main(String[] args) {
    Check.equal("initSES", 0, Check.call("initSES", () -> api.initSES((short) 0)));
    Map<String, String> withPath = items(SIM0);
    Check.equal("through SIM 0", "ATA KV4TB-SATA A003 SATA 4000GB PLVD030000",
        String.join(" ", withPath.get("%PRODUCT_NAME%"), withPath.get("%PRODUCT_REV%"),
            Words.translate(withPath.get("%TYPE%")), withPath.get("%CAPACITY%"), withPath.get("%SERIALNO%")));
    Map<String, String> throughSim1 = new LinkedHashMap<>(withPath);
    throughSim1.put("%SAS_ADDR%", "%NA%");
    Check.equal("through SIM 1: the disk SIM 0's path gave, no SAS address", throughSim1, items(SIM1));
    checkCapacity(true);

    Programs.faultAndRescan(api, "add", "plv.sim0", "pull");
    Map<String, String> notRead = new LinkedHashMap<>(withPath);
    notRead.replaceAll((name, value) -> List.of("%NAME%", "%STATUS%", "%SPEED%").contains(name) ? value : "%NA%");
    Check.equal("through SIM 1 with SIM 0 gone: NA", notRead, items(SIM1));
    checkCapacity(false);
    String shown = Programs.text(List.of(Programs.path("kiv.test.cli"), "show", "jbod0.disk3"));
    Check.equal("kiv_cli show reads through SIM 1 alike", Words.translate(showText(SIM1)), shown);

    Programs.faultAndRescan(api, "clear");
    Check.equal("SIM 0 back", throughSim1, items(SIM1));
    api.CloseAllDevices();
    Check.done();
  }

  /** Every data item of the disk through the SIM, by name key. */
  static Map<String, String> items(short sim) {
    Map<String, String> out = new LinkedHashMap<>();
    for (short i = 0; i < api.getFruDataCount(JBOD, FRU_DISK); ++i) {
      final short item = i;
      out.put(api.getFruDataNameKey(JBOD, FRU_DISK, item),
          Check.call("value", () -> api.getFruDataValueKey(JBOD, sim, FRU_DISK, DISK, item)));
    }
    return out;
  }

  /** The disk as `kiv_cli show` prints it, read through the SIM. */
  static String showText(short sim) {
    StringBuilder out = new StringBuilder("JBOD0 ").append(api.getFruNameKey(JBOD, FRU_DISK, DISK)).append(":\n");
    for (short d = 0; d < api.getFruDataCount(JBOD, FRU_DISK); ++d) {
      short item = api.getFruDataIdByDisplayId(JBOD, FRU_DISK, d);
      if (!api.isFruDataSupported(JBOD, FRU_DISK, DISK, item)) continue;
      out.append('\t').append(api.getFruDataNameKey(JBOD, FRU_DISK, item)).append(": ")
          .append(api.getFruDataValueKey(JBOD, sim, FRU_DISK, DISK, item)).append('\n');
    }
    return out.append('\n').toString();
  }

  /** The capacity through SIM 1: the disk's bytes, or no number. */
  static void checkCapacity(boolean known) {
    short capacity = -1;
    for (short i = 0; i < api.getFruDataCount(JBOD, FRU_DISK); ++i)
      if (api.getFruDataNameKey(JBOD, FRU_DISK, i).equals("%CAPACITY%")) capacity = i;
    Check.equal("a numeric capacity through SIM 1", known, api.isLongFruDataValue(JBOD, SIM1, FRU_DISK, DISK, capacity));
    Check.equal("the capacity through SIM 1", known ? BYTES : 0L, api.getLongFruDataValue(JBOD, SIM1, FRU_DISK, DISK, capacity));
  }
}
