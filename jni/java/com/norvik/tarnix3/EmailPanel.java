package com.norvik.tarnix3;

/** The e-mail services of libkiv the mail settings panel uses: base64 and the password cipher. */
public class EmailPanel {
  static {
    System.loadLibrary("kiv");
  }

  public native byte[] base64Encode(byte[] data, int length);
  public native byte[] base64Decode(byte[] data, int length);
  public native byte[] encode(byte[] data, int length);
  public native byte[] decode(byte[] data, int length);
}
