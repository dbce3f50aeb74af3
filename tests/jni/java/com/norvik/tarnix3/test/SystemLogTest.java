package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.util.List;

/**
 * Every SIM's system log walked from Java as the console walks it (block by
 * block from the SIM's oldest entry, each entry's source put in place of its
 * text's placeholder) equals what `kiv_cli syslog` prints for the SIM. Each
 * entry's raw bytes, advice and type agree with the code-only methods.
 */
public final class SystemLogTest {
  static final TarnixNativeApi api = new TarnixNativeApi();

  public static void main(String[] args) {
    Check.equal("initSES", 0, api.initSES((short) 0));
    int walked = 0;
    for (short j = 0; j < api.getJbodCount(); ++j)
      for (short s = 0; s < 2; ++s) {
        String console = Programs.text(List.of(Programs.path("kiv.test.cli"), "syslog", "jbod" + j + ".sim" + s));
        String java = walk(j, s);
        Check.equal("syslog jbod" + j + ".sim" + s, console, java);
        walked += java.split("\n").length;
      }
    Check.isTrue("the rig's logs hold entries beyond one block", walked > 100);
    codes();
    api.CloseAllDevices();
    Check.done();
  }

  // The console's walk, through the native methods.
  static String walk(short jbod, short sim) {
    StringBuilder out = new StringBuilder();
    int cap = Check.call("capacity", () -> api.getMessageCapacity(jbod, sim));
    Check.equal("first block of jbod" + jbod + ".sim" + sim, true, Check.call("update", () -> api.updateMessage(jbod, sim)));
    int start = api.getMessageStartOffset(jbod, sim);
    int n = api.getMessageCnt(jbod, sim);
    if (n == 0) return "The system log for jbod" + jbod + ".sim" + sim + " is empty.\n";
    while (n != 0) {
      for (short i = 0; i < n; ++i) {
        out.append(String.format("%04x ", start % cap)).append(entry(jbod, sim, i)).append('\n');
        ++start;
      }
      if (!Check.call("more", () -> api.hasMoreMessage(jbod, sim))) break;
      final int next = start % cap;
      Check.equal("block at " + next, true, Check.call("update", () -> api.updateMessageWithOffset(jbod, sim, next)));
      n = api.getMessageCnt(jbod, sim);
    }
    return out.toString();
  }

  // The entry's line in the console's words, checked against its raw bytes.
  static String entry(short jbod, short sim, short idx) {
    String text = Check.call("text", () -> api.getMessageKeyAt(jbod, sim, idx));
    String source = Check.call("source", () -> api.getMessageSourceKeyAt(jbod, sim, idx));
    byte[] raw = Check.call("bytes", () -> api.getMessageInBytesAt(jbod, sim, idx));
    Check.isTrue("entry " + idx + " has its 9 bytes", raw != null && raw.length == 9);
    if (text == null || raw == null) return "Unknown system log.";
    byte code = raw[0];
    Check.isTrue("entry " + idx + " text ends with its code's text",
        text.endsWith("\t" + api.getMessageKey(code)) || api.getMessageKey(code).isEmpty());
    Check.equal("entry " + idx + " advice", api.getMessageActionKey(code),
        Check.call("advice", () -> api.getMessageActionKeyAt(jbod, sim, idx)));
    Check.equal("entry " + idx + " type", (short) api.getMessageType(code),
        Check.call("type", () -> api.getMessageTypeAt(jbod, sim, idx)));
    // The console's words still hold the placeholder the source goes into.
    return Words.translate(text).replace("%s", source).replace("%d", source);
  }

  // The code-only methods: the code is read as 0..255, the parameter as a
  // signed byte.
  static void codes() {
    Check.equal("0x85 is no event code: blank", api.getMessageKey((byte) 0x85), api.getMessageKey((byte) 0x86));
    Check.isTrue("code 1 has a text", api.getMessageKey((byte) 1).startsWith("%SYSLOG_"));
    Check.isTrue("code 1 has advice", !api.getMessageActionKey((byte) 1).isEmpty());
    Check.equal("a negative byte is a code above 127: -32 is trace code 224", 1, api.getMessageType((byte) -32));
    Check.isTrue("trace code 224 has its name", !api.getMessageKey((byte) -32).equals(api.getMessageKey((byte) 0x86)));
    // A disk event names the disk by the parameter's low 7 bits.
    Check.equal("disk event source", "05", api.getMessageSource((byte) 61, (byte) 0x85));
    Check.equal("code 0x85 with parameter -1", "", Check.call("source", () -> api.getMessageSource((byte) 0x85, (byte) -1)));
  }
}
