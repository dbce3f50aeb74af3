package com.norvik.tarnix3.test;

import java.util.Arrays;
import java.util.Objects;

/**
 * The assertions of the Java test programs: each failure is printed, and
 * done() ends the program with status 1 when any check failed. Every native
 * call a test makes goes through call(), which also checks that the call took
 * no array elements or string characters it did not give back.
 */
public final class Check {
  private static int failures = 0;
  private static int checks = 0;

  private Check() {}

  public interface Call<T> {
    T run();
  }

  /** Runs one native call and checks that its Gets and Releases balance. */
  public static <T> T call(String what, Call<T> body) {
    long gets = JniBalance.gets();
    long releases = JniBalance.releases();
    T result = body.run();
    long took = JniBalance.gets() - gets;
    long gave = JniBalance.releases() - releases;
    equal(what + ": releases", took, gave);
    return result;
  }

  /** Like call(), and also checks that the call took something (an array or a string). */
  public static <T> T callTaking(String what, Call<T> body) {
    long gets = JniBalance.gets();
    T result = call(what, body);
    isTrue(what + ": took the argument", JniBalance.gets() > gets);
    return result;
  }

  public static void isTrue(String what, boolean ok) {
    ++checks;
    if (!ok) {
      ++failures;
      System.out.println("FAILED: " + what);
    }
  }

  public static void equal(String what, Object expected, Object actual) {
    isTrue(what + ": expected <" + expected + "> got <" + actual + ">", Objects.equals(expected, actual));
  }

  public static void bytes(String what, byte[] expected, byte[] actual) {
    isTrue(what + ": expected " + Arrays.toString(expected) + " got " + Arrays.toString(actual),
        Arrays.equals(expected, actual));
  }

  public static void done() {
    System.out.println(checks + " checks, " + failures + " failed");
    System.exit(failures == 0 && checks > 0 ? 0 : 1);
  }
}
