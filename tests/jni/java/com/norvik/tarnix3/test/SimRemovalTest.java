package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.nio.charset.StandardCharsets;

/** Nicknames written through the enclosure, and a SIM that goes away and comes back. */
public final class SimRemovalTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final short FRU_SES = 0;
  static final short PLV = 0, YOL = 1, SIM1 = 1;

  public static void main(String[] args) {
    Check.equal("initSES", 0, api.initSES((short) 0));
    nicknames();
    removal();
    api.CloseAllDevices();
    Check.done();
  }

  static byte[] ascii(String s) {
    return s.getBytes(StandardCharsets.US_ASCII);
  }

  static void nicknames() {
    Check.bytes("rig nickname", ascii("rack1-top"), Check.call("get", () -> api.getJbodNickName(PLV)));
    Check.bytes("no nickname gives null", null, Check.call("get", () -> api.getJbodNickName(YOL)));
    String[] names = {"shelf-2", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"};  // the longest that fits: 32
    for (String name : names) {
      Check.equal("set " + name, (short) 0, Check.callTaking("set", () -> api.setJbodNickName(PLV, ascii(name))));
      api.updateSES();
      Check.bytes("read back " + name, ascii(name), api.getJbodNickName(PLV));
    }
    byte[][] refused = {{}, {0, 'a', 'b'}};
    for (byte[] name : refused) {
      Check.equal("empty name refused", (short) -3, Check.call("set", () -> api.setJbodNickName(PLV, name)));
    }
    api.updateSES();
    Check.bytes("refused names wrote nothing", ascii(names[names.length - 1]), api.getJbodNickName(PLV));
  }

  static void vanish(String device, String kind) {
    Programs.kivemu("--rig", System.getenv("KIV_RIG"), "fault", "add", device, kind);
    api.scanSystemHardwareChange();
    api.updateSES();
  }

  static void removal() {
    Check.equal("present SIM not removed", false, api.isSESRemoved(PLV, SIM1));
    vanish("plv0.sim1", "vanish");
    Check.equal("lost SIM reported", true, Check.call("removed", () -> api.isSESRemoved(PLV, SIM1)));
    Check.equal("reported once", false, api.isSESRemoved(PLV, SIM1));
    Check.equal("other SIM stays", false, api.isSESRemoved(PLV, (short) 0));
    Check.equal("absent SIM's enclosure is uninstalled", (short) 1, api.getFruStatus(PLV, SIM1, FRU_SES, (short) 0));
    Check.isTrue("present SIM's enclosure answers", api.getFruStatus(PLV, (short) 0, FRU_SES, (short) 0) != 1);
    vanish("plv0.sim1", "appear");
    Check.equal("returned SIM not removed", false, api.isSESRemoved(PLV, SIM1));
    vanish("plv0.sim1", "vanish");
    Check.equal("lost again, reported again", true, api.isSESRemoved(PLV, SIM1));
  }
}
