package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;

/**
 * The demo rig's SATA disk behind an interposer card (slot 0 of YOL24B0007)
 * whose card read fails once during discovery: how its image would go is
 * unknown, so its download button opens no dialog and its image pieces and
 * final status fail as other failed reads do, with nothing sent to the disk.
 * Once a rescan reads the card, the button names the SATA dialog again.
 */
public final class InterposerReadTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final short SIM0 = 0, DISK = 2, SLOT = 0;
  static final int NO_DIALOG = 0, SATA_DIALOG = 7;
  static final short FAILED = 1;

  public static void main(String[] args) {
    Programs.kivemu("fault", "add", "d2", "transport-failure", "--opcode", "0x4d", "--count", "1");
    Check.equal("initSES", 0, api.initSES((short) 0));
    short jbod = api.getJbodIdBySerialNo("YOL24B0007");
    Check.isTrue("the enclosure is found", jbod >= 0);
    short button = downloadButton(jbod);
    Check.isTrue("the disk has a download button", button >= 0);
    if (jbod < 0 || button < 0) {
      Check.done();
      return;
    }

    String disk = Programs.kivemu("state", "d2");
    Check.equal("an unread card opens no dialog", NO_DIALOG, api.doButtonCommand(jbod, SIM0, DISK, SLOT, button));
    byte[] piece = new byte[512];
    Check.equal("a piece for the unread card fails", FAILED,
        Check.callTaking("sendImage", () -> api.sendImage(jbod, SIM0, DISK, SLOT, piece, piece.length, 0, piece.length)));
    Check.equal("the final status fails", 1, api.sendFinalImage(jbod, SIM0, DISK, SLOT));
    Check.equal("nothing reached the disk", disk, Programs.kivemu("state", "d2"));

    Check.equal("rescan", 0, api.updateSES());
    Check.equal("the card read, the SATA dialog", SATA_DIALOG, api.doButtonCommand(jbod, SIM0, DISK, SLOT, button));
    api.CloseAllDevices();
    Check.done();
  }

  static short downloadButton(short jbod) {
    for (short b = 0; b < api.getFruCmdButtonCnt(jbod, DISK); ++b)
      if ("%FW_DOWNLOAD%".equals(api.getFruCmdButtonNameKey(jbod, SIM0, DISK, SLOT, b))) return b;
    return -1;
  }
}
