package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.function.IntFunction;

/**
 * A FRU type, FRU, data item or button at or past the count the library
 * reports gives the value the model defines for it, never -1 or null: a FRU
 * the model lacks reads uninstalled, shows the uninstalled picture and keeps
 * its name; an item past the list reads "Invalid String"; a button past the
 * row is not applicable, has the blank caption and does nothing. Each row of
 * the table is called with the count itself, the count + 1 and the largest
 * short (and, where a row says so, negative numbers), on the rig of every
 * model: JBOD 0 is a plv (five FRU types), JBOD 1 a plv_isim (three).
 */
public final class PartValuesTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final short PLV = 0, ISIM = 1, S = 0;
  static final short SES = 0, SIM = 1, DISK = 2, FAN = 3, PS = 4;
  static final int UNINSTALLED = 1, BUTTON_NOT_APPLICABLE = 2, BUTTON_DISABLED = 1, NO_ACTION = 0,
      NOT_TAKEN = -1;
  // Name ids and decoration entries.
  static final int NAME_INVALID_STRING = 29, NAME_BLANK = 38, NAME_LOCATOR_ON = 26;
  static final int[] TYPE_WORD = {58, 61, 10, 19, 49};
  static final int FRU_PICTURE = 47, PICTURE_ROW = 6, TYPE_PICTURE = 7, TYPE_SELECTED_PICTURE = 11;

  /** A method called with number n in one argument, and the value it must give. */
  record Row(String what, IntFunction<Object> call, IntFunction<Object> expected, int[] numbers) {}

  static final List<Row> ROWS = new ArrayList<>();

  static void row(String what, IntFunction<Object> call, IntFunction<Object> expected, int... numbers) {
    ROWS.add(new Row(what, call, expected, numbers));
  }

  static void row(String what, IntFunction<Object> call, Object expected, int... numbers) {
    row(what, call, n -> expected, numbers);
  }

  // The count, one past it and the largest short; with `negative` also -1 and the smallest short.
  static int[] past(int count, boolean negative) {
    return negative ? new int[] {count, count + 1, Short.MAX_VALUE, -1, Short.MIN_VALUE}
                    : new int[] {count, count + 1, Short.MAX_VALUE};
  }

  static int[] past(int count) {
    return past(count, false);
  }

  static short s(int n) {
    return (short) n;
  }

  static String invalid() {
    return Words.key(NAME_INVALID_STRING);
  }

  // The picture of one FRU of the type in status `status`.
  static String fruPicture(int type, int status) {
    int row = type <= SIM ? 0 : type - 1;
    return Words.decoration(FRU_PICTURE + PICTURE_ROW * row + status);
  }

  public static void main(String[] args) {
    Check.equal("initSES", 0, api.initSES((short) 0));
    Check.equal("JBOD 0 has five FRU types", (short) 5, api.getFruTypeCount(PLV));
    Check.equal("JBOD 1 has three FRU types", (short) 3, api.getFruTypeCount(ISIM));
    fruRows();
    itemRows();
    buttonRows();
    typeRows();
    firmwareRows();
    String plvPage = statusPage("plv"), isimPage = statusPage("plv_isim");
    int calls = 0;
    for (Row r : ROWS)
      for (int n : r.numbers()) {
        Object got = Check.call(r.what(), () -> r.call().apply(n));
        Check.isTrue(r.what() + " with " + n + ": expected <" + r.expected().apply(n) + "> got <" + got + ">",
            Objects.equals(r.expected().apply(n), got));
        ++calls;
      }
    Check.isTrue("calls made: " + calls, calls > 200);
    Check.equal("no button sent anything to the plv", plvPage, statusPage("plv"));
    Check.equal("no button sent anything to the plv_isim", isimPage, statusPage("plv_isim"));
    api.CloseAllDevices();
    Check.done();
  }

  // FRUs past the count of their type.
  static void fruRows() {
    for (short t = SES; t <= PS; ++t) {
      final short type = t;
      int count = api.getFruCount(PLV, type);
      if (type != SES) {  // the enclosure is one FRU whatever the index
        row("getFruStatus of a " + type + " past the count", n -> (int) api.getFruStatus(PLV, S, type, s(n)),
            UNINSTALLED, past(count, true));
        row("getFruImageIconFileName of a " + type + " past the count",
            n -> api.getFruImageIconFileName(PLV, S, type, s(n)), fruPicture(type, UNINSTALLED), past(count, true));
      }
      if (type != FAN)  // fans are named by the model
        row("getFruNameKey of a " + type + " past the count", n -> api.getFruNameKey(PLV, type, s(n)),
            n -> Words.key(TYPE_WORD[type]) + " " + n, past(count));
    }
    short ses = api.getFruStatus(PLV, S, SES, (short) 0);
    row("getFruStatus of the enclosure at any index", n -> api.getFruStatus(PLV, S, SES, s(n)), ses, past(2));
    row("getFruNameKey of a fan past the named ones", n -> api.getFruNameKey(PLV, FAN, s(n)),
        n -> Words.key(TYPE_WORD[FAN]) + " " + n, past(10));
    row("getFruNameKey of a negative FRU", n -> api.getFruNameKey(PLV, DISK, s(n)), invalid(), -1, Short.MIN_VALUE);
    row("updateFruStatus of a disk slot past the count", n -> api.updateFruStatus(PLV, S, DISK, s(n)), true, past(60, true));
    row("updateFruStatus of a SIM reads that SIM whatever the index", n -> api.updateFruStatus(PLV, S, SIM, s(n)),
        true, past(2, true));
    row("updateFruStatus of a fan", n -> api.updateFruStatus(PLV, S, FAN, s(n)), false, past(10));
  }

  // Data items past the item count of each type, and the items of a FRU
  // the model lacks, which read as items it lacks.
  static void itemRows() {
    for (short t = SES; t <= PS; ++t) {
      final short type = t;
      int items = api.getFruDataCount(PLV, type);
      int[] frus = past(api.getFruCount(PLV, type), true);
      row("getFruDataValueKey of a " + type + " past the count",
          n -> api.getFruDataValueKey(PLV, S, type, s(n), (short) 0), invalid(), frus);
      row("isFruDataSupported of a " + type + " past the count",
          n -> api.isFruDataSupported(PLV, type, s(n), (short) 0), false, frus);
      row("getLongFruDataValue of a " + type + " past the count",
          n -> api.getLongFruDataValue(PLV, S, type, s(n), (short) 0), 0L, frus);
      row("getFruDataNameKey of type " + type + " past the items", n -> api.getFruDataNameKey(PLV, type, s(n)),
          invalid(), past(items));
      row("getFruDataValueKey of type " + type + " past the items",
          n -> api.getFruDataValueKey(PLV, S, type, (short) 0, s(n)), invalid(), past(items));
      row("isFruDataSupported of type " + type + " past the items",
          n -> api.isFruDataSupported(PLV, type, (short) 0, s(n)), false, past(items));
      row("isLongFruDataValue of type " + type + " past the items",
          n -> api.isLongFruDataValue(PLV, S, type, (short) 0, s(n)), false, past(items));
      row("getLongFruDataValue of type " + type + " past the items",
          n -> api.getLongFruDataValue(PLV, S, type, (short) 0, s(n)), 0L, past(items));
      row("isIntFruDataValue of type " + type + " past the items",
          n -> api.isIntFruDataValue(PLV, S, type, (short) 0, s(n)), false, past(items));
      row("getIntFruDataValue of type " + type + " past the items",
          n -> api.getIntFruDataValue(PLV, S, type, (short) 0, s(n)), 0, past(items));
    }
  }

  // Buttons past the row of their type, and the buttons of a FRU the model lacks.
  static void buttonRows() {
    for (short t = SES; t <= PS; ++t) {
      final short type = t;
      int buttons = api.getFruCmdButtonCnt(PLV, type);
      row("getFruCmdButtonStatus of type " + type + " past the buttons",
          n -> api.getFruCmdButtonStatus(PLV, S, type, (short) 0, s(n)), BUTTON_NOT_APPLICABLE, past(buttons));
      row("getFruCmdButtonNameKey of type " + type + " past the buttons",
          n -> api.getFruCmdButtonNameKey(PLV, S, type, (short) 0, s(n)), Words.key(NAME_BLANK), past(buttons));
      row("doButtonCommand of type " + type + " past the buttons",
          n -> api.doButtonCommand(PLV, S, type, (short) 0, s(n)), NO_ACTION, past(buttons));
    }
    for (short b = 0; b < api.getFruCmdButtonCnt(PLV, DISK); ++b) {
      final short button = b;
      row("getFruCmdButtonStatus of button " + b + " of a disk slot past the count",
          n -> api.getFruCmdButtonStatus(PLV, S, DISK, s(n), button), BUTTON_DISABLED, past(60, true));
      // The plv's disk buttons identify and remove: nothing is sent for a slot it lacks.
      row("doButtonCommand of button " + b + " of a disk slot past the count",
          n -> api.doButtonCommand(PLV, S, DISK, s(n), button), NOT_TAKEN, past(60, true));
    }
    row("getFruCmdButtonNameKey of the identify button of a disk slot past the count",
        n -> api.getFruCmdButtonNameKey(PLV, S, DISK, s(n), (short) 0), Words.key(NAME_LOCATOR_ON), past(60));
  }

  // FRU types past the type count: the fans and power supplies of the
  // plv_isim, and numbers past the five types.
  static void typeRows() {
    for (short t = FAN; t <= PS; ++t) {
      final short type = t;
      row("getFruTypeNameKey of the plv_isim's type " + type, n -> api.getFruTypeNameKey(ISIM, s(n)),
          Words.key(TYPE_WORD[type]), type);
      row("getFruStatus of the plv_isim's type " + type, n -> (int) api.getFruStatus(ISIM, S, s(n), (short) 0),
          UNINSTALLED, type);
      row("getFruImageIconFileName of the plv_isim's type " + type,
          n -> api.getFruImageIconFileName(ISIM, S, s(n), (short) 0), fruPicture(type, UNINSTALLED), type);
      // The plv_isim's summary holds no fan or power-supply column: it reads normal.
      row("getFruUnSelectedImageIconFileName of the plv_isim's type " + type,
          n -> api.getFruUnSelectedImageIconFileName(ISIM, S, s(n)), Words.decoration(TYPE_PICTURE + type - 1), type);
      row("getFruSelectedImageIconFileName of the plv_isim's type " + type,
          n -> api.getFruSelectedImageIconFileName(ISIM, S, s(n)),
          Words.decoration(TYPE_SELECTED_PICTURE + type - 1), type);
      row("getFruCmdButtonStatus of the plv_isim's type " + type,
          n -> api.getFruCmdButtonStatus(ISIM, S, s(n), (short) 0, (short) 0), BUTTON_NOT_APPLICABLE, type);
      row("getFruCmdButtonNameKey of the plv_isim's type " + type,
          n -> api.getFruCmdButtonNameKey(ISIM, S, s(n), (short) 0, (short) 0), Words.key(NAME_BLANK), type);
      row("doButtonCommand of the plv_isim's type " + type,
          n -> api.doButtonCommand(ISIM, S, s(n), (short) 0, (short) 0), NO_ACTION, type);
      row("getFruDataNameKey of the plv_isim's type " + type,
          n -> api.getFruDataNameKey(ISIM, s(n), (short) 0), invalid(), type);
    }
    int[] beyond = past(5, true);
    row("getFruStatus of a type past the five", n -> (int) api.getFruStatus(PLV, S, s(n), (short) 0), UNINSTALLED, beyond);
    row("updateFruStatus of a type past the five", n -> api.updateFruStatus(PLV, S, s(n), (short) 0), false, beyond);
    row("getFruCmdButtonStatus of a type past the five",
        n -> api.getFruCmdButtonStatus(PLV, S, s(n), (short) 0, (short) 0), BUTTON_NOT_APPLICABLE, beyond);
    row("getFruCmdButtonNameKey of a type past the five",
        n -> api.getFruCmdButtonNameKey(PLV, S, s(n), (short) 0, (short) 0), Words.key(NAME_BLANK), beyond);
    row("doButtonCommand of a type past the five",
        n -> api.doButtonCommand(PLV, S, s(n), (short) 0, (short) 0), NO_ACTION, beyond);
    row("getFruDataNameKey of a type past the five", n -> api.getFruDataNameKey(PLV, s(n), (short) 0), invalid(), beyond);
  }

  // Firmware: a SIM is served by its SIM number whatever the index; a FRU
  // that takes no image gives 1 (final status) or nothing (read-back).
  static void firmwareRows() {
    int finalStatus = api.sendFinalImage(PLV, S, SIM, S);
    long imageSize = api.rcvImageSize(PLV, S, SIM, S);
    Check.isTrue("the SIM's image has a size", imageSize > 0);
    row("sendFinalImage of a SIM past the count", n -> api.sendFinalImage(PLV, S, SIM, s(n)), finalStatus, past(2));
    row("rcvImageSize of a SIM past the count", n -> api.rcvImageSize(PLV, S, SIM, s(n)), imageSize, past(2));
    row("sendFinalImage of a disk slot past the count", n -> api.sendFinalImage(PLV, S, DISK, s(n)), 1, past(60));
    row("sendFinalImage of a type past the five", n -> api.sendFinalImage(PLV, S, s(n), (short) 0), 1, past(5, true));
    row("rcvImageSize of a type past the five", n -> api.rcvImageSize(PLV, S, s(n), (short) 0), 0L, past(5));
  }

  // The enclosure status page as the emulator's own tool reads it from SIM 0.
  static String statusPage(String enclosure) {
    return Programs.kivemu("diag", enclosure + ".sim0", "2");
  }
}
