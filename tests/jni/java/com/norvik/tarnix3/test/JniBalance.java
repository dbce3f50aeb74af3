package com.norvik.tarnix3.test;

/** Counts the Get and Release calls of array elements and string characters the VM serves. */
public final class JniBalance {
  private JniBalance() {}

  static {
    System.load(System.getProperty("kiv.test.balance"));
    if (!install()) throw new IllegalStateException("the VM refused the counting JNI table");
  }

  private static native boolean install();
  public static native long gets();
  public static native long releases();
}
