package com.norvik.tarnix3.test;

import com.norvik.tarnix3.EmailPanel;
import com.norvik.tarnix3.TarnixNativeApi;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Queue;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CyclicBarrier;
import java.util.function.Supplier;

/**
 * Seven Java threads call the library at once, round after round: three
 * rescan (updateSES twice; scanSystemHardwareChange and then updateSES),
 * three read (the enclosures, their serial numbers, FRU counts and statuses;
 * the data items; the first block of a SIM's system log) and one enciphers
 * and deciphers the mail password, which calls into the VM without the
 * library lock. The library runs the locked calls one after the other, so
 * the VM lives, nothing waits for ever, and every reader sees what one
 * thread saw before the others started.
 */
public final class ThreadsTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final EmailPanel panel = new EmailPanel();
  static final byte[] PASSWORD = "s3cret-mail".getBytes(StandardCharsets.US_ASCII);
  static final short SIM0 = 0;
  // The SIM whose log the log reader reads: the first with entries.
  static short logJbod = -1, logSim = -1;
  static final Queue<String> mismatches = new ConcurrentLinkedQueue<>();

  /** One thread's work: a reading repeated every round, and what it must give. */
  record Worker(String name, Supplier<String> reading, String expected) {}

  public static void main(String[] args) throws Exception {
    int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 60;
    Check.equal("initSES", 0, api.initSES((short) 0));
    String rescanned = String.valueOf(api.updateSES());
    String[] log = logEntries();
    Check.isTrue("a SIM has log entries", log.length > 0);
    String frus = frus();
    List<Worker> workers = List.of(
        new Worker("updateSES 1", () -> String.valueOf(api.updateSES()), rescanned),
        new Worker("updateSES 2", () -> String.valueOf(api.updateSES()), rescanned),
        new Worker("scanSystemHardwareChange", () -> {
          api.scanSystemHardwareChange();
          return String.valueOf(api.updateSES());
        }, rescanned),
        new Worker("FRUs", ThreadsTest::frus, frus),
        new Worker("data items", ThreadsTest::items, items()),
        new Worker("system log", () -> logAgrees(log), "agrees"),
        new Worker("mail cipher", ThreadsTest::cipherRoundTrip, new String(PASSWORD, StandardCharsets.US_ASCII)));
    Check.isTrue("the rig has enclosures", api.getJbodCount() > 0);
    runTogether(workers, rounds);
    mismatches.stream().limit(10).forEach(m -> System.out.println("MISMATCH " + m));
    Check.equal("mismatches", 0, mismatches.size());
    Check.equal("the enclosures after the threads", frus, frus());
    api.CloseAllDevices();
    Check.done();
  }

  // Every worker repeats its reading `rounds` times; all start at once.
  static void runTogether(List<Worker> workers, int rounds) throws Exception {
    CyclicBarrier start = new CyclicBarrier(workers.size());
    List<Thread> threads = new ArrayList<>();
    int[] done = new int[workers.size()];
    for (int w = 0; w < workers.size(); ++w) {
      Worker worker = workers.get(w);
      int slot = w;
      Thread t = new Thread(() -> {
        try {
          start.await();
        } catch (Exception e) {
          mismatches.add(worker.name() + ": " + e);
          return;
        }
        for (int r = 0; r < rounds; ++r) {
          String got = worker.reading().get();
          if (!worker.expected().equals(got))
            mismatches.add(worker.name() + " round " + r + ": expected <" + worker.expected() + "> got <" + got + ">");
        }
        done[slot] = rounds;
      }, worker.name());
      t.setUncaughtExceptionHandler((thread, e) -> mismatches.add(thread.getName() + ": " + e));
      threads.add(t);
      t.start();
    }
    for (Thread t : threads) t.join();
    for (int w = 0; w < workers.size(); ++w)
      Check.equal(workers.get(w).name() + " rounds", rounds, done[w]);
  }

  // The enclosures, their serial numbers, and every FRU's count and status
  // through SIM 0.
  static String frus() {
    StringBuilder out = new StringBuilder();
    for (short j = 0; j < api.getJbodCount(); ++j) {
      out.append(j).append('=').append(api.getJbodSerialNo(j)).append(' ');
      for (short t = 0; t < api.getFruTypeCount(j); ++t) {
        int n = api.getFruCount(j, t);
        out.append(j).append('/').append(t).append(':').append(n).append('[');
        for (short i = 0; i < n; ++i) out.append(api.getFruStatus(j, SIM0, t, i));
        out.append("] ");
      }
    }
    return out.toString();
  }

  // The enclosure's data items of every JBOD as SIM 0 reports them.
  static String items() {
    StringBuilder out = new StringBuilder();
    for (short j = 0; j < api.getJbodCount(); ++j)
      for (short d = 0; d < api.getFruDataCount(j, (short) 0); ++d)
        out.append(api.getFruDataNameKey(j, (short) 0, d)).append('=')
            .append(api.getFruDataValueKey(j, SIM0, (short) 0, (short) 0, d)).append(' ');
    return out.toString();
  }

  // The password enciphered and deciphered again through the VM's javax.crypto.
  static String cipherRoundTrip() {
    byte[] sealed = panel.encode(PASSWORD, PASSWORD.length);
    if (sealed == null) return "not enciphered";
    byte[] opened = panel.decode(sealed, sealed.length);
    return opened == null ? "not deciphered" : new String(opened, StandardCharsets.US_ASCII);
  }

  // The first block of the first SIM log with entries, read by one thread alone.
  static String[] logEntries() {
    for (short j = 0; j < api.getJbodCount(); ++j)
      for (short s = 0; s < 2; ++s) {
        api.getMessageCapacity(j, s);
        if (!api.updateMessage(j, s) || api.getMessageCnt(j, s) == 0) continue;
        logJbod = j;
        logSim = s;
        String[] entries = new String[api.getMessageCnt(j, s)];
        for (short i = 0; i < entries.length; ++i) entries[i] = api.getMessageKeyAt(j, s, i);
        return entries;
      }
    return new String[0];
  }

  // Reads the first block again. A rescan between two calls empties the
  // cached block, so an entry may be missing; one that is there is the
  // entry read alone.
  static String logAgrees(String[] expected) {
    if (!api.updateMessage(logJbod, logSim)) return "the block was not read";
    int n = api.getMessageCnt(logJbod, logSim);
    if (n != 0 && n != expected.length) return n + " entries";
    for (short i = 0; i < expected.length; ++i) {
      String entry = api.getMessageKeyAt(logJbod, logSim, i);
      if (entry != null && !entry.equals(expected[i])) return "entry " + i + ": " + entry;
    }
    return "agrees";
  }
}
