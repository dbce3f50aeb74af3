package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.nio.charset.StandardCharsets;

/**
 * Two enclosures that report one serial: the library lists one JBOD, the
 * enclosure met first with its own nickname, and every discovery pass (the
 * start and a rescan) writes the core's warning naming the serial and how
 * many enclosures report it, which the harness looks for.
 */
public final class SharedSerialTest {
  static final TarnixNativeApi api = new TarnixNativeApi();

  public static void main(String[] args) {
    Check.equal("initSES", 0, api.initSES((short) 0));
    Check.equal("one JBOD", (short) 1, api.getJbodCount());
    Check.equal("its serial", "PLVTWIN0001", api.getJbodSerialNo((short) 0));
    byte[] nickname = Check.call("getJbodNickName", () -> api.getJbodNickName((short) 0));
    Check.equal("the enclosure met first", "left-rack", new String(nickname, StandardCharsets.US_ASCII).trim());
    Check.equal("updateSES", 0, api.updateSES());
    Check.done();
  }
}
