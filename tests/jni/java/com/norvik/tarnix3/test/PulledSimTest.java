package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.util.ArrayList;
import java.util.List;

/**
 * SIM 0 of the first enclosure pulled out between two updateSES calls, with
 * no re-enumeration asked for, and put back: its enclosure keeps its index,
 * the SIM is reported gone once, answers as uninstalled through itself and
 * its peer, its buttons read disabled, and every method asked about it
 * answers without touching freed data; the other enclosure is untouched.
 */
public final class PulledSimTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final short FRU_SES = 0, FRU_SIM = 1, SIM0 = 0, SIM1 = 1;
  static final short STATUS_NORMAL = 0, STATUS_UNINSTALLED = 1;
  static final int BUTTON_DISABLED = 1;

  public static void main(String[] args) {
    Check.equal("initSES", 0, api.initSES((short) 0));
    short plv = api.getJbodIdBySerialNo("PLV60A1000123");
    short yol = api.getJbodIdBySerialNo("YOL24B0007");
    Check.isTrue("both enclosures found", plv >= 0 && yol >= 0);
    Check.equal("first pass", 0, api.updateSES());
    List<Integer> plvBefore = statuses(plv), yolBefore = statuses(yol);
    Check.equal("present SIM not removed", false, api.isSESRemoved(plv, SIM0));
    Check.equal("SIM 0 through its peer", STATUS_NORMAL, api.getFruStatus(plv, SIM1, FRU_SIM, (short) 0));

    Programs.faultAndRescan(api, "add", "plv0.sim0", "pull");
    Check.equal("indexes kept", plv, api.getJbodIdBySerialNo("PLV60A1000123"));
    Check.equal("count kept", (short) 2, api.getJbodCount());
    Check.equal("pulled SIM reported", true, api.isSESRemoved(plv, SIM0));
    Check.equal("reported once", false, api.isSESRemoved(plv, SIM0));
    Check.equal("peer not removed", false, api.isSESRemoved(plv, SIM1));
    Check.equal("uninstalled through itself", STATUS_UNINSTALLED, api.getFruStatus(plv, SIM0, FRU_SES, (short) 0));
    Check.equal("uninstalled through its peer", STATUS_UNINSTALLED, api.getFruStatus(plv, SIM1, FRU_SIM, (short) 0));
    Check.isTrue("the peer still sees the enclosure", api.getFruStatus(plv, SIM1, FRU_SES, (short) 0) != 1);
    for (short b = 0; b < api.getFruCmdButtonCnt(plv, FRU_SIM); ++b) {
      Check.equal("button " + b + " of the pulled SIM", BUTTON_DISABLED,
          api.getFruCmdButtonStatus(plv, SIM1, FRU_SIM, (short) 0, b));
    }
    Check.equal("a refresh through the pulled SIM fails", false, api.updateFruStatus(plv, SIM0, FRU_SIM, SIM0));
    Check.equal("its log cannot be read", false, api.updateMessage(plv, SIM0));
    Check.equal("a refresh through the peer works", true, api.updateFruStatus(plv, SIM1, FRU_SIM, SIM1));
    Check.equal("whole JBOD refresh", 0, api.updateSingleJBod(plv));
    askEverything(plv, SIM0);
    Check.equal("other enclosure untouched", yolBefore, statuses(yol));

    Programs.faultAndRescan(api, "clear", "plv0.sim0");
    Check.equal("returned SIM not removed", false, api.isSESRemoved(plv, SIM0));
    Check.equal("back as before", plvBefore, statuses(plv));
    Check.equal("other enclosure still untouched", yolBefore, statuses(yol));
    api.CloseAllDevices();
    Check.done();
  }

  /** Every FRU status of a JBOD through each of its SIMs. */
  static List<Integer> statuses(short jbod) {
    List<Integer> out = new ArrayList<>();
    for (short sim = 0; sim < 2; ++sim)
      for (short type = 0; type < api.getFruTypeCount(jbod); ++type)
        for (short i = 0; i < api.getFruCount(jbod, type); ++i) out.add((int) api.getFruStatus(jbod, sim, type, i));
    return out;
  }

  /** Every text, image and value of every FRU as the SIM reports it. */
  static void askEverything(short jbod, short sim) {
    int answers = 0;
    for (short type = 0; type < api.getFruTypeCount(jbod); ++type) {
      for (short i = 0; i < api.getFruCount(jbod, type); ++i) {
        final short t = type, index = i;
        answers += Check.call("image", () -> api.getFruImageIconFileName(jbod, sim, t, index)) != null ? 1 : 0;
        for (short item = 0; item < api.getFruDataCount(jbod, type); ++item) {
          final short it = item;
          if (!api.isFruDataSupported(jbod, type, i, item)) continue;
          answers += Check.call("value", () -> api.getFruDataValueKey(jbod, sim, t, index, it)) != null ? 1 : 0;
          api.getLongFruDataValue(jbod, sim, type, i, item);
        }
        for (short b = 0; b < api.getFruCmdButtonCnt(jbod, type); ++b) {
          final short button = b;
          answers += Check.call("label", () -> api.getFruCmdButtonNameKey(jbod, sim, t, index, button)) != null ? 1 : 0;
        }
      }
    }
    Check.isTrue("texts of the pulled SIM's FRUs", answers > 0);
    Check.equal("its message count", (short) 0, api.getMessageCnt(jbod, sim));
    Check.call("parent", () -> api.getParent(jbod, sim));
    Check.call("time", () -> api.getTime(jbod, sim));
  }
}
