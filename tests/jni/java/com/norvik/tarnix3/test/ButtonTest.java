package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.util.List;

/**
 * The command buttons of every FRU of the demo rig, pressed from Java: an
 * identify button changes the locator in the enclosure and its caption after
 * the next read; a remove button adds the removal request to the SIM's log;
 * a button that opens a dialog names it and sends nothing; a request the
 * enclosure does not take gives -1 and changes nothing.
 */
public final class ButtonTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final short SES = 0, SIM = 1, DISK = 2;

  // A FRU and the caption of its identify button while its locator is off.
  record Fru(short jbod, short type, short index, String identOn, String identOff) {}

  public static void main(String[] args) {
    Check.equal("initSES", 0, api.initSES((short) 0));
    for (short j = 0; j < api.getJbodCount(); ++j) {
      for (Fru fru : List.of(new Fru(j, SES, (short) 0, "%JBOD_IDENT_ON%", "%JBOD_IDENT_OFF%"),
               new Fru(j, SIM, (short) 1, "%IDENT_ON%", "%IDENT_OFF%"),
               new Fru(j, DISK, (short) 0, "%IDENT_ON%", "%IDENT_OFF%")))
        identify(fru);
      dialogs(j);
    }
    remove((short) 0, (short) 1);
    refused((short) 0);
    api.CloseAllDevices();
    Check.done();
  }

  static short button(short jbod, short type, short index, String caption) {
    for (short b = 0; b < api.getFruCmdButtonCnt(jbod, type); ++b)
      if (caption.equals(api.getFruCmdButtonNameKey(jbod, (short) 0, type, index, b))) return b;
    return -1;
  }

  // Two presses: on, then off again; each shows in the caption after the
  // refresh, and the console's view of the enclosure changes with it.
  static void identify(Fru f) {
    String at = "JBOD" + f.jbod() + " type " + f.type() + " FRU " + f.index();
    short b = button(f.jbod(), f.type(), f.index(), f.identOn());
    Check.isTrue(at + " has an identify button", b >= 0);
    if (b < 0) return;
    Check.equal(at + " identify enabled", 0, api.getFruCmdButtonStatus(f.jbod(), (short) 0, f.type(), f.index(), b));
    String pageBefore = statusPage(f.jbod());
    String[] captions = {f.identOff(), f.identOn()};
    for (String expected : captions) {
      Check.equal(at + " press", 0, Check.call("doButtonCommand", () -> api.doButtonCommand(f.jbod(), (short) 0, f.type(), f.index(), b)));
      Check.isTrue(at + " caption stays until the next read",
          !expected.equals(api.getFruCmdButtonNameKey(f.jbod(), (short) 0, f.type(), f.index(), b)));
      Check.equal(at + " refresh", 0, api.updateSingleJBod(f.jbod()));
      Check.equal(at + " caption after the press", expected,
          Check.call("name", () -> api.getFruCmdButtonNameKey(f.jbod(), (short) 0, f.type(), f.index(), b)));
      if (expected.equals(f.identOff()))
        Check.isTrue(at + " the enclosure's status page changed", !pageBefore.equals(statusPage(f.jbod())));
    }
    Check.equal(at + " the enclosure's status page is back", pageBefore, statusPage(f.jbod()));
  }

  // The enclosure status page as the emulator's own tool reads it from SIM 0.
  static String statusPage(short jbod) {
    String sim = List.of("plv0", "yol0").get(jbod) + ".sim0";
    return Programs.kivemu("diag", sim, "2");
  }

  // Buttons that open a dialog give its number and change nothing.
  static void dialogs(short jbod) {
    record Dialog(short type, String caption, int action) {}
    List<Dialog> dialogs = List.of(new Dialog(SIM, "%FW_DOWNLOAD%", 2), new Dialog(SIM, "%FW_UPLOAD%", 3),
        new Dialog(SIM, "%DATE_TIME%", 5), new Dialog(SIM, "%SSHD_CONFIG%", 8), new Dialog(DISK, "%FW_DOWNLOAD%", 0));
    String page = statusPage(jbod);
    int found = 0;
    for (Dialog d : dialogs) {
      short b = button(jbod, d.type(), (short) 0, d.caption());
      if (b < 0) continue;
      ++found;
      int action = api.doButtonCommand(jbod, (short) 0, d.type(), (short) 0, b);
      // A disk's download dialog depends on the disk: 6 for a SAS disk, 7 for a SATA one.
      if (d.type() == DISK) Check.isTrue("JBOD" + jbod + " disk download dialog " + action, action == 6 || action == 7);
      else Check.equal("JBOD" + jbod + " " + d.caption(), d.action(), action);
    }
    Check.isTrue("JBOD" + jbod + " has dialog buttons", found >= 3);
    Check.equal("JBOD" + jbod + " dialogs sent nothing", page, statusPage(jbod));
  }

  // A removal request reaches the enclosure: its SIM logs it, and a second
  // press withdraws it.
  static void remove(short jbod, short disk) {
    short b = button(jbod, DISK, disk, "%REMOVE%");
    Check.isTrue("disk " + disk + " has a remove button", b >= 0);
    String page = statusPage(jbod);
    int entries = logEntries(jbod);
    Check.equal("remove", 0, Check.call("doButtonCommand", () -> api.doButtonCommand(jbod, (short) 0, DISK, disk, b)));
    Check.isTrue("the removal request shows in the status page", !page.equals(statusPage(jbod)));
    int now = logEntries(jbod);
    boolean logged = false;
    for (short e = (short) entries; e < now; ++e)
      logged |= api.getMessageKeyAt(jbod, (short) 0, e).endsWith("\t%SYSLOG_PLUGOUT_DISK%")
          && String.format("%02d", disk).equals(api.getMessageSourceKeyAt(jbod, (short) 0, e));
    Check.isTrue("the SIM logged the removal of disk " + disk, logged);
    Check.equal("refresh", 0, api.updateSingleJBod(jbod));
    Check.equal("withdraw", 0, api.doButtonCommand(jbod, (short) 0, DISK, disk, b));
    Check.equal("the request is withdrawn", page, statusPage(jbod));
  }

  // While the SIM refuses every control request, an identify or remove
  // press gives -1 (no ButtonAction: nothing to open) and changes nothing;
  // the dialog buttons still name their dialogs. Once it takes them again,
  // a press gives 0.
  static void refused(short jbod) {
    String sim = List.of("plv0", "yol0").get(jbod) + ".sim0";
    Programs.kivemu("fault", "add", sim, "check-condition", "--opcode", "0x1d", "--count", "-1");
    List<Fru> frus = List.of(new Fru(jbod, SES, (short) 0, "%JBOD_IDENT_ON%", ""),
        new Fru(jbod, SIM, (short) 1, "%IDENT_ON%", ""), new Fru(jbod, DISK, (short) 0, "%IDENT_ON%", ""),
        new Fru(jbod, DISK, (short) 1, "%REMOVE%", ""));
    String page = statusPage(jbod);
    for (Fru f : frus) {
      short b = button(jbod, f.type(), f.index(), f.identOn());
      Check.isTrue(f + " has the button", b >= 0);
      Check.equal(f + " refused", -1,
          Check.call("doButtonCommand", () -> api.doButtonCommand(jbod, (short) 0, f.type(), f.index(), b)));
    }
    Check.equal("refused requests changed nothing", page, statusPage(jbod));
    dialogs(jbod);
    Programs.kivemu("fault", "clear");
    Fru disk = frus.get(2);
    short b = button(jbod, DISK, disk.index(), disk.identOn());
    Check.equal("taken again", 0, api.doButtonCommand(jbod, (short) 0, DISK, disk.index(), b));
    Check.isTrue("the request reached the enclosure", !page.equals(statusPage(jbod)));
    Check.equal("refresh", 0, api.updateSingleJBod(jbod));
    Check.equal("and back", 0, api.doButtonCommand(jbod, (short) 0, DISK, disk.index(), b));
    Check.equal("the enclosure is as before", page, statusPage(jbod));
  }

  static int logEntries(short jbod) {
    Check.equal("log read", true, api.updateMessage(jbod, (short) 0));
    return api.getMessageCnt(jbod, (short) 0);
  }
}
