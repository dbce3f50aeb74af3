package com.norvik.tarnix3.test;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.List;

/** Runs the project's other programs (kiv_cli, kivemu, openssl) from a test. */
public final class Programs {
  private Programs() {}

  /** The standard output of a program given the bytes on its standard input; fails on a non-zero exit. */
  public static byte[] run(byte[] input, List<String> command) {
    try {
      ProcessBuilder pb = new ProcessBuilder(command);
      pb.redirectError(ProcessBuilder.Redirect.INHERIT);
      Process p = pb.start();
      try (var stdin = p.getOutputStream()) {
        stdin.write(input);
      }
      byte[] out;
      try (InputStream stdout = p.getInputStream()) {
        ByteArrayOutputStream buffer = new ByteArrayOutputStream();
        stdout.transferTo(buffer);
        out = buffer.toByteArray();
      }
      int status = p.waitFor();
      if (status != 0) throw new IllegalStateException(command + " ended with status " + status);
      return out;
    } catch (IOException | InterruptedException e) {
      throw new IllegalStateException("cannot run " + command, e);
    }
  }

  public static String text(List<String> command) {
    return new String(run(new byte[0], command), StandardCharsets.UTF_8);
  }

  /** A path the test harness passes as a system property. */
  public static String path(String property) {
    String value = System.getProperty(property);
    if (value == null) throw new IllegalStateException("system property " + property + " is not set");
    return value;
  }

  /** kivemu on the test's rig. */
  public static String kivemu(String... args) {
    List<String> command = new java.util.ArrayList<>(List.of(path("kiv.test.kivemu")));
    command.addAll(List.of(args));
    return text(command);
  }

  /** A fault change on the test's rig: kivemu fault with the arguments. */
  public static void fault(String... args) {
    List<String> command = new java.util.ArrayList<>(List.of("--rig", System.getenv("KIV_RIG"), "fault"));
    command.addAll(List.of(args));
    kivemu(command.toArray(new String[0]));
  }

  /** A fault change on the test's rig, then the library's rescan. */
  public static void faultAndRescan(com.norvik.tarnix3.TarnixNativeApi api, String... args) {
    fault(args);
    Check.equal("rescan", 0, Check.call("updateSES", api::updateSES));
  }
}
