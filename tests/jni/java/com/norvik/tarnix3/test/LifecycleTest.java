package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;

/**
 * Start-up once, the debug level around it, the re-enumeration texts, and a
 * close followed by a rescan. The harness matches the MARK lines against the
 * library's diagnostics on standard output.
 */
public final class LifecycleTest {
  static final TarnixNativeApi api = new TarnixNativeApi();

  static void mark(String step) {
    System.out.println("MARK " + step);
    System.out.flush();
  }

  public static void main(String[] args) {
    Check.equal("no enclosure before start-up", (short) 0, api.getJbodCount());
    Check.equal("setDebugLevel", (short) 3, api.setDebugLevel((short) 3));
    mark("start");
    Check.equal("first initSES keeps level 3", 0, api.initSES((short) -1));
    mark("started");
    short count = api.getJbodCount();
    Check.isTrue("enclosures found", count > 0);
    String[] serials = serials(count);

    Check.equal("quiet level", (short) 0, api.setDebugLevel((short) 0));
    Check.equal("second initSES does nothing", 0, api.initSES((short) 5));
    api.scanSystemHardwareChange();  // still level 0: silent
    mark("quiet");
    api.setDebugLevel((short) 3);
    api.scanSystemHardwareChange();
    mark("level3");
    api.setDebugLevel((short) 0);

    Check.equal("updateSingleJBod", 0, api.updateSingleJBod((short) 0));
    api.CloseAllDevices();
    Check.equal("updateSES after close", 0, api.updateSES());
    Check.equal("same count after close", count, api.getJbodCount());
    Check.equal("same enclosures under the same numbers", String.join(",", serials),
        String.join(",", serials(api.getJbodCount())));
    api.CloseAllDevices();
    api.unloadExternalDlls();
    Check.equal("rescan after unload", 0, api.updateSES());
    Check.equal("same count after unload", count, api.getJbodCount());
    api.CloseAllDevices();
    Check.done();
  }

  static String[] serials(short count) {
    String[] out = new String[count];
    for (short j = 0; j < count; ++j) out[j] = api.getJbodSerialNo(j);
    return out;
  }
}
