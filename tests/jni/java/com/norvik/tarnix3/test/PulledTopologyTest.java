package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * The SAS tree after a rescan that did not read a SIM (pulled out, or its
 * status page failing), for a SIM in the middle of the chain and for one on
 * a host port: that SIM has no parent and no children, as after a fresh
 * start; the tree walked from the roots is the cabling of the SIMs still
 * read; every link agrees both ways. Back, the next rescan hangs it where
 * it was.
 */
public final class PulledTopologyTest {
  static final TarnixNativeApi api = TopologyTest.api;

  /** A SIM of the rig (its device name for kivemu, its enclosure's serial and its index) and its fault. */
  record Unread(String device, String serial, short sim, String... fault) {}

  static final String[] STATUS_PAGE_FAILS = {"busy", "--opcode", "0x1c", "--page", "0x02", "--count", "-1"};
  static final Unread[] UNREAD = {
    new Unread("middle.sim0", "YOL24C3000200", (short) 0, "pull"),
    new Unread("head.sim0", "PLV60C3000100", (short) 0, "pull"),
    new Unread("middle.sim0", "YOL24C3000200", (short) 0, STATUS_PAGE_FAILS),
    new Unread("head.sim0", "PLV60C3000100", (short) 0, STATUS_PAGE_FAILS),
  };

  public static void main(String[] args) throws Exception {
    Check.equal("initSES", 0, api.initSES((short) 0));
    String rig = Files.readString(Path.of(System.getenv("KIV_RIG")));
    String whole = TopologyTest.walk();
    Check.equal("the tree before any fault", TopologyTest.cabling(rig), whole);
    for (Unread p : UNREAD) {
      short jbod = api.getJbodIdBySerialNo(p.serial());
      String me = TopologyTest.node(new short[] {jbod, p.sim()});
      String unread = me + " " + p.fault()[0];
      Check.isTrue(me + " has a parent or a root before " + p.fault()[0], whole.contains(" " + me + "\n"));

      List<String> add = new ArrayList<>(List.of("add", p.device()));
      add.addAll(List.of(p.fault()));
      Programs.faultAndRescan(api, add.toArray(new String[0]));
      Check.equal(unread + ": reported removed", true, api.isSESRemoved(jbod, p.sim()));
      unlinked(unread, jbod, p.sim());
      Check.equal(unread + ": the tree", TopologyTest.cabling(rig), TopologyTest.walk());
      linksAgree(unread);

      Programs.faultAndRescan(api, "clear", p.device());
      Check.equal(me + " back: the tree", whole, TopologyTest.walk());
      linksAgree(me + " back");
    }
    api.CloseAllDevices();
    Check.done();
  }

  // The SIM has no parent and no child.
  static void unlinked(String what, short jbod, short sim) {
    Check.equal(what + ": parent", "none", TopologyTest.node(Check.call("parent", () -> api.getParent(jbod, sim))));
    for (short c = 0; c < 2; ++c) {
      final short child = c;
      Check.equal(what + ": child " + c, "none",
          TopologyTest.node(Check.call("child", () -> api.getChildAt(jbod, sim, child))));
    }
  }

  // Each SIM's parent lists it as a child, and each child a SIM lists names it as its parent.
  static void linksAgree(String what) {
    TopologyTest.parents();
    for (short j = 0; j < api.getJbodCount(); ++j)
      for (short s = 0; s < 2; ++s) {
        String me = TopologyTest.node(new short[] {j, s});
        for (short c = 0; c < api.getChildCount(j, s); ++c) {
          short[] k = api.getChildAt(j, s, c);
          if (k == null) continue;
          Check.equal(what + ": the parent of " + TopologyTest.node(k) + ", a child of " + me, me,
              TopologyTest.node(api.getParent(k[0], k[1])));
        }
      }
  }
}
