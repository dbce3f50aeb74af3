package com.norvik.tarnix3.test;

import com.norvik.tarnix3.TarnixNativeApi;
import java.io.ByteArrayOutputStream;
import java.util.List;

/**
 * A SIM image sent from Java in pieces of the model's packet size reaches
 * the SIM, which then reads it back; pieces that lie outside their array or
 * their image, and read-backs of a size READ BUFFER cannot carry, are refused
 * before anything reaches the SIM. The single-board switch sends the pieces
 * to the buffer of one SIM.
 */
public final class FirmwareTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final short JBOD = 0, SIM = 1;
  static final short FAILED = 1;

  public static void main(String[] args) {
    Check.equal("initSES", 0, api.initSES((short) 0));
    int packet = Check.call("packet", () -> api.getFWPacketSize(JBOD));
    Check.equal("packet size of the model", 4096, packet);
    Check.equal("peer time of the model", 1000, api.getUpdatePeerTime(JBOD));

    byte[] image = image(2 * packet + 1808, "0200");
    badPieces(image);
    Check.equal("single board is off", false, api.getSingleBoardFWUpdate());
    send((short) 0, image, packet);
    Check.equal("the SIM is done", 0, Check.call("final", () -> api.sendFinalImage(JBOD, (short) 0, SIM, (short) 0)));
    Check.equal("the SIM took it for both boards", true, state("fw0.sim0").contains("\"bufferId\": 1"));
    // The SIM restarts with the new image: 31 s of the emulator's clock pass
    // before it answers the next command.
    Programs.kivemu("fault", "add", "fw0.sim0", "latency", "--ms", "31000", "--count", "1");
    Check.equal("size of the image read back", (long) image.length,
        Check.call("rcvImageSize", () -> api.rcvImageSize(JBOD, (short) 0, SIM, (short) 0)));
    byte[] back = readBack((short) 0, image.length, 1000);
    Check.equal("the image read back: first difference", -1, java.util.Arrays.mismatch(image, back));
    badReadBacks();

    Check.equal("single board on", true, api.setSingleBoardFWUpdate(true));
    Check.equal("single board is on", true, api.getSingleBoardFWUpdate());
    byte[] single = image(packet + 10, "0201");
    System.out.println("MARK single");
    api.setDebugLevel((short) 3);
    send((short) 1, single, packet);
    api.setDebugLevel((short) 0);
    System.out.println("MARK sent");
    Check.isTrue("SIM 1 took it for itself alone", state("fw0.sim1").contains("\"bufferId\": 0"));
    Check.equal("SIM 1 is busy: ask again later", 3, api.sendFinalImage(JBOD, (short) 1, SIM, (short) 1));
    Check.equal("single board off", false, api.setSingleBoardFWUpdate(false));
    Check.equal("single board is off again", false, api.getSingleBoardFWUpdate());
    api.CloseAllDevices();
    Check.done();
  }

  // An image whose header names its revision (bytes 32..35) and its size
  // (little-endian at 56), as the SIM's images do.
  static byte[] image(int size, String revision) {
    byte[] bytes = new byte[size];
    for (int i = 128; i < size; ++i) bytes[i] = (byte) (i * 7 + 3);
    for (int i = 0; i < 4; ++i) bytes[32 + i] = (byte) revision.charAt(i);
    for (int i = 0; i < 4; ++i) bytes[56 + i] = (byte) (size >> (8 * i));
    return bytes;
  }

  // The image in pieces of the packet size, each one in an array of its own
  // length, as the Java program sends them.
  static void send(short sim, byte[] image, int packet) {
    for (int offset = 0; offset < image.length; offset += packet) {
      int n = Math.min(packet, image.length - offset);
      byte[] piece = java.util.Arrays.copyOfRange(image, offset, offset + n);
      final long at = offset;
      Check.equal("piece at " + offset, (short) 0,
          Check.callTaking("sendImage", () -> api.sendImage(JBOD, sim, SIM, sim, piece, n, at, image.length)));
    }
  }

  static byte[] readBack(short sim, int size, int piece) {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    for (int offset = 0; offset < size; offset += piece) {
      final long at = offset;
      final int n = Math.min(piece, size - offset);
      byte[] got = Check.call("rcvImage", () -> api.rcvImage(JBOD, sim, SIM, sim, n, at));
      Check.isTrue("piece at " + offset + " was read", got != null && got.length == n);
      if (got == null) break;
      out.writeBytes(got);
    }
    return out.toByteArray();
  }

  static String state(String device) {
    return Programs.kivemu("state", device);
  }

  record Piece(String what, byte[] data, int length, long offset, long total) {}

  // Each is refused with 1 and nothing reaches the SIM.
  static void badPieces(byte[] image) {
    byte[] four = new byte[4096];
    List<Piece> pieces = List.of(
        new Piece("null data", null, 16, 0, image.length),
        new Piece("length beyond the array", new byte[16], 17, 0, image.length),
        new Piece("negative length", four, -1, 0, image.length),
        new Piece("empty piece", four, 0, 0, image.length),
        new Piece("length beyond the packet buffer", new byte[4097], 4097, 0, 8192),
        new Piece("negative offset", four, 16, -16, image.length),
        new Piece("offset 2^32 (its low 32 bits are 0)", four, 16, 1L << 32, image.length),
        new Piece("piece beyond the image", four, 4096, image.length - 4095, image.length),
        new Piece("total 0", four, 16, 0, 0),
        new Piece("total beyond 16 MiB", four, 16, 0, (1L << 24) + 1),
        new Piece("total 2^32 + 16 (its low 32 bits are 16)", four, 16, 0, (1L << 32) + 16),
        new Piece("negative total", four, 16, 0, -1),
        new Piece("largest offset", four, 16, Long.MAX_VALUE, image.length));
    String before = state("fw0.sim0");
    for (Piece p : pieces)
      Check.equal(p.what(), FAILED, Check.call("sendImage", () -> api.sendImage(JBOD, (short) 0, SIM, (short) 0, p.data(), p.length(), p.offset(), p.total())));
    Check.equal("no refused piece reached the SIM", before, state("fw0.sim0"));
    Check.equal("unknown JBOD", FAILED, api.sendImage((short) 5, (short) 0, SIM, (short) 0, four, 16, 0, image.length));
    Check.equal("unknown SIM", FAILED, api.sendImage(JBOD, (short) 2, SIM, (short) 0, four, 16, 0, image.length));
    Check.equal("a fan has no firmware", FAILED, api.sendImage(JBOD, (short) 0, (short) 3, (short) 0, four, 16, 0, image.length));
  }

  record ReadBack(String what, int size, long offset) {}

  static void badReadBacks() {
    List<ReadBack> reads = List.of(new ReadBack("negative size", -1, 0), new ReadBack("size 0", 0, 0),
        new ReadBack("largest size", Integer.MAX_VALUE, 0), new ReadBack("size beyond READ BUFFER", 1 << 24, 0),
        new ReadBack("negative offset", 16, -1), new ReadBack("offset 2^32", 16, 1L << 32),
        new ReadBack("largest offset", 16, Long.MAX_VALUE), new ReadBack("piece beyond 16 MiB", 16, (1L << 24) - 8));
    for (ReadBack r : reads)
      Check.equal(r.what(), null, Check.call("rcvImage", () -> api.rcvImage(JBOD, (short) 0, SIM, (short) 0, r.size(), r.offset())));
    Check.equal("nothing beyond the image: null, not an empty array", null,
        api.rcvImage(JBOD, (short) 0, SIM, (short) 0, 16, 1 << 20));
    Check.equal("read-back of a disk", null, api.rcvImage(JBOD, (short) 0, (short) 2, (short) 0, 16, 0));
    Check.equal("size of a fan's image", 0L, api.rcvImageSize(JBOD, (short) 0, (short) 3, (short) 0));
    Check.equal("final status of a SIM read through its SIM number, whatever the index",
        api.sendFinalImage(JBOD, (short) 0, SIM, (short) 0), api.sendFinalImage(JBOD, (short) 0, SIM, (short) 7));
    Check.equal("final status of a fan, which takes no image", 1, api.sendFinalImage(JBOD, (short) 0, (short) 3, (short) 0));
    Check.equal("final status through an unknown SIM", -1, api.sendFinalImage(JBOD, (short) 2, SIM, (short) 0));
  }
}
