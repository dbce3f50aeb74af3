package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.util.List;

/**
 * Starts the library on the rig and reads every enclosure, FRU and data item
 * as the Java program's tree does. The texts, turned from keys into the
 * console's words, must equal what `kiv_cli show all` prints for the same
 * rig; the numeric data items must agree with their texts' rules.
 */
public final class EnclosureWalkTest {
  static final short FRU_SES = 0;
  static final short STATUS_UNINSTALLED = 1;
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final String IMAGE = "[a-z_/]+\\.(gif|png)";  // a relative image path

  public static void main(String[] args) {
    Check.equal("initSES", 0, Check.call("initSES", () -> api.initSES((short) 0)));
    String walked = Words.translate(walk());
    String shown = Programs.text(List.of(Programs.path("kiv.test.cli"), "show", "all"));
    Check.isTrue("the enclosures were found", api.getJbodCount() > 0);
    Check.equal("show all through the library", shown, walked);
    checkIdentity();
    int negatives = checkNumericItems();
    // "negative": the rig holds a negative reading, whose int form loses its sign bit.
    if (args.length > 0 && args[0].equals("negative")) Check.isTrue("a negative reading was read", negatives > 0);
    checkFruMethods();
    api.CloseAllDevices();
    api.unloadExternalDlls();
    Check.done();
  }

  // The console's show all, read through the native methods.
  static String walk() {
    StringBuilder out = new StringBuilder();
    short jbods = Check.call("getJbodCount", api::getJbodCount);
    for (short j = 0; j < jbods; ++j) {
      final short jbod = j;
      out.append("JBOD").append(j).append(' ').append(Check.call("serial", () -> api.getJbodSerialNo(jbod))).append('\n');
      short sim = reportingSim(jbod);
      if (sim < 0) continue;
      showFru(out, jbod, sim, FRU_SES, sim);
      out.append('\n');
      short types = Check.call("types", () -> api.getFruTypeCount(jbod));
      for (short t = 1; t < types; ++t) {
        final short type = t;
        int count = Check.call("count", () -> api.getFruCount(jbod, type));
        for (short i = 0; i < count; ++i) showFru(out, jbod, sim, type, i);
        out.append('\n');
      }
    }
    return out.toString();
  }

  // The SIM the console reads an enclosure through: SIM 0 unless it is gone.
  static short reportingSim(short jbod) {
    for (short s = 0; s < 2; ++s)
      if (api.getFruStatus(jbod, s, FRU_SES, s) != STATUS_UNINSTALLED) return s;
    return -1;
  }

  static void showFru(StringBuilder out, short jbod, short sim, short type, short index) {
    out.append("JBOD").append(jbod).append(' ')
        .append(Check.call("name", () -> api.getFruNameKey(jbod, type, index))).append(":\n");
    int items = api.getFruDataCount(jbod, type);
    for (short d = 0; d < items; ++d) {
      final short display = d;
      short id = Check.call("display id", () -> api.getFruDataIdByDisplayId(jbod, type, display));
      if (!Check.call("supported", () -> api.isFruDataSupported(jbod, type, index, id))) continue;
      String value = Check.call("value", () -> api.getFruDataValueKey(jbod, sim, type, index, id));
      out.append('\t').append(api.getFruDataNameKey(jbod, type, id)).append(": ").append(value).append('\n');
    }
    out.append('\n');
  }

  // Serial numbers lead back to their enclosure; the row is one of the five.
  static void checkIdentity() {
    for (short j = 0; j < api.getJbodCount(); ++j) {
      final short jbod = j;
      String serial = api.getJbodSerialNo(jbod);
      Check.equal("serial " + serial + " finds its JBOD", jbod,
          Check.callTaking("getJbodIdBySerialNo", () -> api.getJbodIdBySerialNo(serial)));
      short row = api.getProductId(jbod);
      Check.isTrue("row of JBOD" + j, row >= 0 && row <= 4);
      String name = Check.call("name", () -> api.getJbodNameKey(jbod));
      Check.isTrue("JBOD" + j + " name " + name + " is a key with the serial",
          name.matches("%[A-Z0-9_]+%.*") && name.endsWith(serial));
      String image = Check.call("image", () -> api.getJbodImageIconFilename(jbod));
      Check.isTrue("JBOD" + j + " image " + image, image.matches(IMAGE));
      for (short s = 0; s < 2; ++s) Check.equal("JBOD" + j + " SIM on a RAID card", false, api.isFruOnRAIDCard(jbod, s));
    }
    Check.equal("unknown serial", (short) -1, api.getJbodIdBySerialNo("NO-SUCH-SERIAL"));
  }

  // Every FRU of both SIMs has its images and type key; a present SIM re-reads its pages.
  static void checkFruMethods() {
    final short FRU_SIM = 1;
    for (short j = 0; j < api.getJbodCount(); ++j) {
      final short jbod = j;
      for (short s = 0; s < 2; ++s) {
        final short sim = s;
        for (short t = 0; t < api.getFruTypeCount(j); ++t) {
          final short type = t;
          String at = "JBOD" + j + " SIM " + s + " type " + t;
          Check.isTrue(at + " type key", Check.call("type key", () -> api.getFruTypeNameKey(jbod, type)).matches("%[A-Z0-9_]+%"));
          Check.isTrue(at + " selected image", api.getFruSelectedImageIconFileName(jbod, sim, type).matches(IMAGE));
          Check.isTrue(at + " unselected image", api.getFruUnSelectedImageIconFileName(jbod, sim, type).matches(IMAGE));
          for (short i = 0; i < api.getFruCount(j, t); ++i) {
            final short index = i;
            Check.isTrue(at + " FRU " + i + " image",
                Check.call("image", () -> api.getFruImageIconFileName(jbod, sim, type, index)).matches(IMAGE));
            Check.equal(at + " FRU " + i + " device file", null, api.getFruDeviceFilename(jbod, sim, type, index));
          }
        }
        Check.equal("JBOD" + j + " SIM " + s + " re-read", true,
            Check.call("updateFruStatus", () -> api.updateFruStatus(jbod, sim, FRU_SIM, sim)));
      }
    }
  }

  // isInt and getInt follow the long value of every numeric item: an int is
  // at most 2^31 - 1 (negatives included), and its low 31 bits come back.
  static int checkNumericItems() {
    int numeric = 0;
    int negatives = 0;
    for (short j = 0; j < api.getJbodCount(); ++j)
      for (short t = 0; t < api.getFruTypeCount(j); ++t)
        for (short i = 0; i < api.getFruCount(j, t); ++i)
          for (short d = 0; d < api.getFruDataCount(j, t); ++d) {
            String at = "JBOD" + j + " type " + t + " FRU " + i + " item " + d;
            if (!api.isLongFruDataValue(j, (short) 0, t, i, d)) {
              Check.equal(at + " not int", false, api.isIntFruDataValue(j, (short) 0, t, i, d));
              Check.equal(at + " no int", 0, api.getIntFruDataValue(j, (short) 0, t, i, d));
              continue;
            }
            ++numeric;
            long v = api.getLongFruDataValue(j, (short) 0, t, i, d);
            if (v < 0) ++negatives;
            boolean isInt = v <= Integer.MAX_VALUE;
            Check.equal(at + " isInt of " + v, isInt, api.isIntFruDataValue(j, (short) 0, t, i, d));
            Check.equal(at + " getInt of " + v, isInt ? (int) (v & 0x7FFFFFFFL) : 0,
                api.getIntFruDataValue(j, (short) 0, t, i, d));
          }
    Check.isTrue("numeric items were read", numeric > 0);
    return negatives;
  }
}
