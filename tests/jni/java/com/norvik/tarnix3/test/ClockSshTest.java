package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.util.Arrays;
import java.util.List;

/**
 * The SIM clock set and read back from Java, read as the console reads it;
 * a field out of range is refused before anything is sent. The SSH server
 * configuration written and cleared from Java lands in the SIM (the
 * emulator's own tool shows it); a FRU other than a SIM or an argument Java
 * cannot give is refused, every string and array released. With the
 * argument "all-models" (that rig): the osric, whose clock the yol row that
 * takes it reads as no date, gives no time (null), also after a time it took;
 * the yol beside it reads its clock as ever.
 */
public final class ClockSshTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final short SIM = 1;

  public static void main(String[] args) {
    Check.equal("initSES", 0, api.initSES((short) 0));
    if (args.length > 0 && args[0].equals("all-models")) {
      noDate(api.getJbodIdBySerialNo("OSR2026000105"));
      clock(api.getJbodIdBySerialNo("YOL2026000104"));
    } else {
      for (short j = 0; j < api.getJbodCount(); ++j) clock(j);
      badTimes((short) 0);
      ssh((short) 1, "yol0.sim0");
    }
    api.CloseAllDevices();
    Check.done();
  }

  static String date(short jbod, short sim) {
    return Programs.text(List.of(Programs.path("kiv.test.cli"), "date", "jbod" + jbod + ".sim" + sim)).trim();
  }

  static String format(int[] t) {
    return String.format("%04d/%02d/%02d %02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
  }

  // Read, set, read back; the console reads the same clock.
  static void clock(short jbod) {
    final short sim = 0;
    int[] now = Check.call("getTime", () -> api.getTime(jbod, sim));
    Check.isTrue("JBOD" + jbod + " clock read", now != null && now.length == 6);
    if (now == null) return;
    Check.equal("JBOD" + jbod + " clock as the console reads it", date(jbod, sim), format(now));
    int[] set = {2013, 10, 15, 3, 36, 0};
    Check.equal("JBOD" + jbod + " set", true, Check.call("setTime", () -> api.setTime(jbod, sim, 2013, 10, 15, 3, 36, 0)));
    int[] back = api.getTime(jbod, sim);
    Check.equal("JBOD" + jbod + " read back", Arrays.toString(set), Arrays.toString(back));
    Check.equal("JBOD" + jbod + " the console reads the new time", "2013/10/15 03:36:00", date(jbod, sim));
    Check.equal("JBOD" + jbod + " last valid time", true, api.setTime(jbod, sim, 2099, 12, 31, 23, 59, 59));
    Check.equal("JBOD" + jbod + " read back", "[2099, 12, 31, 23, 59, 59]", Arrays.toString(api.getTime(jbod, sim)));
  }

  // A clock that reads as no date gives null through either SIM; a time set
  // is taken, and still reads as null.
  static void noDate(short jbod) {
    Check.isTrue("the JBOD is listed", jbod >= 0);
    for (short sim = 0; sim < 2; ++sim) {
      final short s = sim;
      Check.equal("JBOD" + jbod + " SIM " + sim + " clock", null, Check.call("getTime", () -> api.getTime(jbod, s)));
    }
    Check.equal("set", true, Check.call("setTime", () -> api.setTime(jbod, (short) 0, 2013, 10, 15, 3, 36, 0)));
    Check.equal("read after the set", null, api.getTime(jbod, (short) 0));
  }

  // Each is refused (false) and the clock keeps its time.
  static void badTimes(short jbod) {
    int[][] bad = {{1999, 1, 1, 0, 0, 0}, {2100, 1, 1, 0, 0, 0}, {Integer.MIN_VALUE, 1, 1, 0, 0, 0},
        {Integer.MAX_VALUE, 1, 1, 0, 0, 0}, {2013, 0, 1, 0, 0, 0}, {2013, 13, 1, 0, 0, 0}, {2013, 1, 0, 0, 0, 0},
        {2013, 1, 32, 0, 0, 0}, {2013, 1, 1, -1, 0, 0}, {2013, 1, 1, 24, 0, 0}, {2013, 1, 1, 0, 60, 0},
        {2013, 1, 1, 0, 0, 60}, {2013, 1, 1, 0, 0, Integer.MIN_VALUE}};
    String before = Arrays.toString(api.getTime(jbod, (short) 0));
    for (int[] t : bad)
      Check.equal("setTime " + Arrays.toString(t), false,
          Check.call("setTime", () -> api.setTime(jbod, (short) 0, t[0], t[1], t[2], t[3], t[4], t[5])));
    Check.equal("the clock kept its time", before, Arrays.toString(api.getTime(jbod, (short) 0)));
    Check.equal("unknown SIM", null, api.getTime(jbod, (short) 2));
    Check.equal("unknown JBOD", false, api.setTime((short) 9, (short) 0, 2013, 1, 1, 0, 0, 0));
  }

  static void ssh(short jbod, String device) {
    api.setDebugLevel((short) 1);  // the refusals say why at level 1
    byte[] key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB9 admin@rack".getBytes();
    Check.isTrue("no configuration at first", !Programs.kivemu("state", device).contains("sshConfig"));
    Check.equal("set", 0, Check.callTaking("sendSSHServerConfig",
        () -> api.sendSSHServerConfig(jbod, (short) 0, SIM, (short) 0, 2222, "admin", 1, key)));
    String state = Programs.kivemu("state", device);
    Check.isTrue("the SIM keeps a configuration", state.contains("sshConfig"));
    Check.isTrue("the SIM keeps the user: " + state, state.contains("\"user\": \"admin\""));
    Check.isTrue("the SIM keeps the port", state.contains("\"port\": 2222"));
    Check.isTrue("the SIM keeps the key, unchanged", state.contains("\"key\": \"" + hex(key) + "\""));

    record Bad(String what, short type, String user, byte[] key) {}
    List<Bad> bads = List.of(new Bad("a disk", (short) 2, "admin", key), new Bad("null user", SIM, null, key),
        new Bad("null key", SIM, "admin", null), new Bad("user over 32 bytes", SIM, "u".repeat(33), key),
        new Bad("the enclosure", (short) 0, "admin", key));
    for (Bad b : bads)
      Check.equal(b.what(), -1, Check.call("sendSSHServerConfig",
          () -> api.sendSSHServerConfig(jbod, (short) 0, b.type(), (short) 0, 22, b.user(), 1, b.key())));
    Check.equal("refused writes changed nothing", state, Programs.kivemu("state", device));

    Check.equal("clear a disk", -1, Check.call("clear", () -> api.clearSSHServerConfig(jbod, (short) 0, (short) 2, (short) 0)));
    Check.equal("clear", 0, Check.call("clear", () -> api.clearSSHServerConfig(jbod, (short) 0, SIM, (short) 0)));
    Check.isTrue("the SIM dropped the configuration", !Programs.kivemu("state", device).contains("sshConfig"));
  }

  static String hex(byte[] bytes) {
    StringBuilder s = new StringBuilder();
    for (byte b : bytes) s.append(String.format("%02x", b));
    return s.toString();
  }
}
