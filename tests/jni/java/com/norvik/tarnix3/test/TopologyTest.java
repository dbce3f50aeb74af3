package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.TreeSet;

/**
 * The SAS topology tree walked from Java (host ports as roots, SIMs below
 * them) equals the cabling the rig describes for the SIMs the library reads
 * the enclosure through: a SIM whose wide port is attached to a host hangs on
 * that host port, a SIM with an upstream SIM under that SIM, so on a rig that
 * cables every SIM each of them hangs in the tree, however many host ports
 * that takes; every parent link agrees with the child links.
 */
public final class TopologyTest {
  static final TarnixNativeApi api = new TarnixNativeApi();

  public static void main(String[] args) throws Exception {
    Check.equal("initSES", 0, api.initSES((short) 0));
    String walked = walk();
    String rig = Files.readString(Path.of(System.getenv("KIV_RIG")));
    Check.equal("the tree through the library", cabling(rig), walked);
    if (rig.contains("\"upstream\"")) Check.isTrue("the tree has three levels", walked.contains("\n    JBOD"));
    if (args.length > 0) everySimInTheTree(walked, Integer.parseInt(args[0]));
    parents();
    images();
    badNodes();
    api.CloseAllDevices();
    Check.done();
  }

  static String node(short[] n) {
    return n == null ? "none" : "JBOD" + n[0] + " SIM " + n[1];
  }

  // The tree from the roots down: one line a node, two blanks a level.
  static String walk() {
    Map<String, String> roots = new TreeMap<>();
    short count = Check.call("roots", api::getRootCount);
    for (short r = 0; r < count; ++r) {
      final short root = r;
      String name = Check.call("root name", () -> api.getRootNameKey(root));
      Check.equal("root " + r + " children", 1, api.getRootChildCount(root));
      Check.equal("root " + r + " has no second child", null, api.getRootChildAt(root, (short) 1));
      short[] child = Check.call("root child", () -> api.getRootChildAt(root, (short) 0));
      StringBuilder out = new StringBuilder(Words.translate(name)).append('\n');
      if (child != null) below(out, child, 1);
      roots.put(name, out.toString());
    }
    return String.join("", roots.values());
  }

  static void below(StringBuilder out, short[] n, int depth) {
    out.append("  ".repeat(depth)).append(node(n)).append('\n');
    TreeSet<String> children = new TreeSet<>();
    int count = Check.call("children", () -> api.getChildCount(n[0], n[1]));
    Check.equal(node(n) + " child count", 2, count);
    List<short[]> nodes = new ArrayList<>();
    for (short c = 0; c < count; ++c) {
      final short child = c;
      short[] k = Check.call("child", () -> api.getChildAt(n[0], n[1], child));
      if (k != null) nodes.add(k);
    }
    nodes.sort((a, b) -> node(a).compareTo(node(b)));
    for (short[] k : nodes) below(out, k, depth + 1);
  }

  // The same tree from the rig's own description.
  @SuppressWarnings("unchecked")
  static String cabling(String rigText) {
    Map<String, Object> rig = (Map<String, Object>) Json.parse(rigText);
    Map<String, Short> jbodOf = new TreeMap<>();
    List<Object> enclosures = (List<Object>) rig.get("enclosures");
    for (Object e : enclosures) {
      Map<String, Object> enc = (Map<String, Object>) e;
      short jbod = api.getJbodIdBySerialNo((String) enc.get("serial"));
      // A plv_isim goes by its SIM 0's serial.
      Object sim0Serial = ((Map<String, Object>) ((List<Object>) enc.get("sims")).get(0)).get("serial");
      if (jbod < 0 && sim0Serial != null) jbod = api.getJbodIdBySerialNo((String) sim0Serial);
      jbodOf.put((String) enc.get("id"), jbod);
    }
    Map<String, List<String>> children = new TreeMap<>();
    Map<String, String> hostOf = new TreeMap<>();
    for (Object e : enclosures) {
      Map<String, Object> enc = (Map<String, Object>) e;
      List<Object> sims = (List<Object>) enc.get("sims");
      for (int k = 0; k < sims.size(); ++k) {
        Map<String, Object> sim = (Map<String, Object>) sims.get(k);
        short jbod = jbodOf.get(enc.get("id"));
        if (!reads(jbod, (short) k)) continue;
        String me = node(new short[] {jbod, (short) k});
        Object upstream = sim.get("upstream");
        if (upstream != null) {
          String[] parts = ((String) upstream).split("\\.sim");
          String parent = node(new short[] {jbodOf.get(parts[0]), Short.parseShort(parts[1])});
          children.computeIfAbsent(parent, p -> new ArrayList<>()).add(me);
        }
        for (Object w : (List<Object>) sim.getOrDefault("widePorts", List.of())) {
          Map<String, Object> port = (Map<String, Object>) w;
          if ("end".equals(port.get("attached"))) hostOf.put(me, (String) port.get("sasAddress"));
        }
      }
    }
    Map<String, String> roots = new TreeMap<>();
    for (Map.Entry<String, String> h : hostOf.entrySet()) {
      String name = "%HOST_PORT%_" + colons(h.getValue());
      StringBuilder out = new StringBuilder(Words.translate(name)).append('\n');
      cabled(out, h.getKey(), children, 1);
      roots.put(name, out.toString());
    }
    return String.join("", roots.values());
  }

  static void cabled(StringBuilder out, String node, Map<String, List<String>> children, int depth) {
    out.append("  ".repeat(depth)).append(node).append('\n');
    for (String c : new TreeSet<>(children.getOrDefault(node, List.of()))) cabled(out, c, children, depth + 1);
  }

  static String colons(String hex) {
    StringBuilder s = new StringBuilder();
    for (int i = 0; i < hex.length(); i += 2) s.append(i == 0 ? "" : ":").append(hex.substring(i, i + 2).toUpperCase());
    return s.toString();
  }

  // Whether the library reads the enclosure through that SIM: it is present
  // and its enclosure does not read uninstalled. A model the library does
  // not serve is listed under no JBOD.
  static boolean reads(short jbod, short sim) {
    return jbod >= 0 && !api.isSESRemoved(jbod, sim) && api.getFruStatus(jbod, sim, (short) 0, (short) 0) != 1;
  }

  // Every SIM the library reads the enclosure through, as many as the rig
  // cables, is a node of the tree.
  static void everySimInTheTree(String walked, int cabled) {
    int read = 0;
    for (short j = 0; j < api.getJbodCount(); ++j)
      for (short s = 0; s < 2; ++s)
        if (reads(j, s)) {
          ++read;
          String me = node(new short[] {j, s});
          Check.isTrue(me + " hangs in the tree", walked.contains(" " + me + "\n"));
        }
    Check.equal("SIMs the library reads", cabled, read);
  }

  // Each SIM's parent names the SIM that lists it as a child; a SIM on a host port has none.
  static void parents() {
    for (short j = 0; j < api.getJbodCount(); ++j)
      for (short s = 0; s < 2; ++s) {
        final short jbod = j, sim = s;
        short[] parent = Check.call("parent", () -> api.getParent(jbod, sim));
        if (parent == null) continue;
        boolean listed = false;
        for (short c = 0; c < api.getChildCount(parent[0], parent[1]); ++c) {
          short[] k = api.getChildAt(parent[0], parent[1], c);
          listed |= k != null && k[0] == j && k[1] == s;
        }
        Check.isTrue(node(new short[] {j, s}) + " is a child of its parent " + node(parent), listed);
      }
  }

  static void images() {
    String image = "[a-z_/0-9]+\\.(gif|png|jpg)";
    for (String name : new String[] {api.getWhiteLogoName(), api.getBlueLogoName(), api.getFrameMiniIconName(),
             api.getRootImageIconFilename((short) 0), api.getRootImageIconFilename((short) -1)})
      Check.isTrue("image " + name, name != null && name.matches(image));
    Check.equal("the same white logo every time", api.getWhiteLogoName(), api.getWhiteLogoName());
    Check.isTrue("white and blue logos differ", !api.getWhiteLogoName().equals(api.getBlueLogoName()));
  }

  static void badNodes() {
    short roots = api.getRootCount();
    for (short r : new short[] {-1, roots, Short.MAX_VALUE, Short.MIN_VALUE}) {
      final short root = r;
      Check.equal("name of root " + r, null, Check.call("name", () -> api.getRootNameKey(root)));
      Check.equal("child of root " + r, null, api.getRootChildAt(root, (short) 0));
    }
    Check.equal("child -1 of root 0", null, api.getRootChildAt((short) 0, (short) -1));
    for (short c : new short[] {-1, 2, Short.MAX_VALUE})
      Check.equal("child " + c + " of a SIM", null, api.getChildAt((short) 0, (short) 0, c));
    Check.equal("parent of SIM 2", null, api.getParent((short) 0, (short) 2));
    Check.equal("children of an unknown JBOD", 0, api.getChildCount((short) -1, (short) 0));
  }
}
