package com.norvik.tarnix3.test;

import com.norvik.tarnix3.EmailPanel;
import com.norvik.tarnix3.SendMail;
import com.norvik.tarnix3.TarnixNativeApi;
import java.io.ByteArrayOutputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.security.Provider;
import java.security.Security;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * Java code of the application that waits for another library caller, run
 * from inside a mail method, as a windowed program does:
 *
 * - "console": System.err is a console whose every write waits until another
 *   thread (the program's event thread) has finished a getJbodCount. A mail
 *   password that does not decipher (5 bytes) makes the VM print the cipher's
 *   exception there, and decode must still return null.
 * - "provider": a security provider installed first whose every lookup waits
 *   the same way; encode and decode still run the cipher.
 *
 * Should a call wait for ever, a watchdog prints FAIL and ends the program
 * with status 1 after 60 s instead of hanging.
 */
public final class WaitingCallerTest {
  static final TarnixNativeApi api = new TarnixNativeApi();
  static final EmailPanel panel = new EmailPanel();
  static final SendMail mail = new SendMail();
  static final byte[] PASSWORD = "s3cret-mail".getBytes(StandardCharsets.US_ASCII);
  static final CountDownLatch finished = new CountDownLatch(1);
  static short jbodCount;
  static int otherCalls = 0;

  public static void main(String[] args) {
    watchdog(60);
    Check.equal("initSES", 0, api.initSES((short) 0));
    jbodCount = api.getJbodCount();
    Check.isTrue("the rig has enclosures", jbodCount > 0);
    if (args[0].equals("console")) console();
    else provider();
    finished.countDown();
    Check.done();
  }

  static void watchdog(int seconds) {
    Thread dog = new Thread(() -> {
      try {
        if (finished.await(seconds, TimeUnit.SECONDS)) return;
      } catch (InterruptedException e) {
        return;
      }
      System.out.println("FAIL: a library call still waits after " + seconds + " s");
      System.out.flush();
      Runtime.getRuntime().halt(1);
    }, "watchdog");
    dog.setDaemon(true);
    dog.start();
  }

  /** getJbodCount on a thread of its own, waited for; the other thread must see the same count. */
  static synchronized void otherCaller() {
    short[] seen = {-1};
    Thread event = new Thread(() -> seen[0] = api.getJbodCount(), "event thread");
    event.start();
    boolean joined = false;
    while (!joined) {
      try {
        event.join();
        joined = true;
      } catch (InterruptedException e) {
        // keep waiting: the watchdog ends a wait that never ends
      }
    }
    ++otherCalls;
    Check.equal("the other caller's count", jbodCount, seen[0]);
  }

  /** A console filled by the event thread: each write waits for that thread's library call. */
  static final class WaitingConsole extends OutputStream {
    final ByteArrayOutputStream text = new ByteArrayOutputStream();

    @Override
    public synchronized void write(int b) {
      otherCaller();
      text.write(b);
    }

    @Override
    public synchronized void write(byte[] b, int off, int len) {
      otherCaller();
      text.write(b, off, len);
    }
  }

  static void console() {
    PrintStream standardError = System.err;
    WaitingConsole console = new WaitingConsole();
    System.setErr(new PrintStream(console, true, StandardCharsets.UTF_8));
    byte[] odd = new byte[5];
    byte[] panelResult;
    byte[] mailResult;
    try {
      panelResult = Check.callTaking("EmailPanel.decode", () -> panel.decode(odd, odd.length));
      mailResult = Check.callTaking("SendMail.decode", () -> mail.decode(odd, odd.length));
    } finally {
      System.setErr(standardError);
    }
    String printed = console.text.toString(StandardCharsets.UTF_8);
    System.err.print(printed);
    Check.bytes("EmailPanel.decode of 5 bytes", null, panelResult);
    Check.bytes("SendMail.decode of 5 bytes", null, mailResult);
    Check.isTrue("the cipher's exception went to the console",
        printed.split("javax.crypto.IllegalBlockSizeException", -1).length == 3);
    Check.isTrue("the console waited for the other caller", otherCalls > 0);
    Check.equal("the library goes on", jbodCount, api.getJbodCount());
  }

  /** Serves nothing; every lookup first waits for another library caller. */
  static final class WaitingProvider extends Provider {
    private static final long serialVersionUID = 1L;

    WaitingProvider() {
      super("KivWaiting", "1", "a provider whose lookups wait for another library caller");
    }

    @Override
    public Service getService(String type, String algorithm) {
      otherCaller();
      return null;
    }
  }

  static void provider() {
    Check.equal("installed first", 1, Security.insertProviderAt(new WaitingProvider(), 1));
    byte[] sealed = Check.callTaking("encode", () -> panel.encode(PASSWORD, PASSWORD.length));
    Check.isTrue("the provider was asked", otherCalls > 0);
    Check.isTrue("enciphered", sealed != null && sealed.length == 16);
    if (sealed == null) return;
    Check.bytes("EmailPanel.decode", PASSWORD, panel.decode(sealed, sealed.length));
    Check.bytes("SendMail.decode", PASSWORD, mail.decode(sealed, sealed.length));
  }
}
