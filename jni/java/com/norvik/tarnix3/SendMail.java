package com.norvik.tarnix3;

/** The e-mail services of libkiv the mail sender uses: base64 and reading the stored password. */
public class SendMail {
  static {
    System.loadLibrary("kiv");
  }

  public native byte[] base64Encode(byte[] data, int length);
  public native byte[] base64Decode(byte[] data, int length);
  public native byte[] decode(byte[] data, int length);
}
