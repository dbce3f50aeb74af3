package com.norvik.tarnix3.test;

import com.norvik.tarnix3.EmailPanel;
import com.norvik.tarnix3.SendMail;
import java.nio.charset.StandardCharsets;
import java.util.Base64;
import java.util.HexFormat;
import java.util.List;

/**
 * base64 against the RFC 4648 vectors and the decoder's rule for foreign
 * characters; the cipher against openssl's AES-128-ECB with the key in force
 * (argument "default": the built-in key; "setting": KIV_MAIL_KEY; "bad": a
 * KIV_MAIL_KEY that is not a 16-byte key).
 */
public final class MailServicesTest {
  static final EmailPanel panel = new EmailPanel();
  static final SendMail mail = new SendMail();
  static final byte[] DEFAULT_KEY = "KivMailKey2016!!".getBytes(StandardCharsets.US_ASCII);

  static byte[] ascii(String s) {
    return s.getBytes(StandardCharsets.US_ASCII);
  }

  static byte[] hex(String s) {
    return HexFormat.of().parseHex(s);
  }

  public static void main(String[] args) {
    base64();
    switch (args[0]) {
      case "default": cipher(DEFAULT_KEY); break;
      case "setting": cipher(Base64.getDecoder().decode(System.getenv("KIV_MAIL_KEY"))); break;
      default: refusedKey(); break;
    }
    Check.done();
  }

  static byte[] encode(byte[] in) {
    byte[] a = Check.callTaking("EmailPanel.base64Encode", () -> panel.base64Encode(in, in.length));
    byte[] b = Check.callTaking("SendMail.base64Encode", () -> mail.base64Encode(in, in.length));
    Check.bytes("both classes encode alike", a, b);
    return a;
  }

  static byte[] decode(byte[] in) {
    byte[] a = Check.callTaking("EmailPanel.base64Decode", () -> panel.base64Decode(in, in.length));
    byte[] b = Check.callTaking("SendMail.base64Decode", () -> mail.base64Decode(in, in.length));
    Check.bytes("both classes decode alike", a, b);
    return a;
  }

  static void base64() {
    String[][] rfc4648 = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (String[] v : rfc4648) {
      Check.equal("encode \"" + v[0] + "\"", v[1], new String(encode(ascii(v[0])), StandardCharsets.US_ASCII));
      Check.bytes("decode " + v[1], ascii(v[0]), decode(ascii(v[1])));
    }
    // Foreign characters count 64 and are not reported; "=" inside the text too.
    String[][] foreign = {{"Zm*v", "66702f"}, {"Zm9*", "666f"}, {"Zg==Zg==", "66104066"}, {"QQ=A", "411000"},
        {"====", "04"}, {"Z===", "64"}, {"Zm9vY", "666f6f"}, {"Zm9vYmF", "666f6f"}};
    for (String[] v : foreign) Check.bytes("decode " + v[0], hex(v[1]), decode(ascii(v[0])));

    byte[] all = new byte[2000];  // beyond the old 768/1364 work-buffer limits
    for (int i = 0; i < all.length; ++i) all[i] = (byte) (i * 7 + 3);
    for (int n : new int[] {767, 768, 769, 2000}) {
      byte[] in = java.util.Arrays.copyOf(all, n);
      byte[] text = encode(in);
      Check.equal("encoded length of " + n, Base64.getEncoder().encodeToString(in), new String(text, StandardCharsets.US_ASCII));
      Check.bytes("round trip of " + n, in, decode(text));
    }
    byte[] prefix = ascii("foobar");
    Check.equal("encode of the first 3 bytes", "Zm9v", new String(panel.base64Encode(prefix, 3), StandardCharsets.US_ASCII));

    // The length must lie within the array; a null array gives null.
    for (int length : new int[] {-1, prefix.length + 1, Integer.MAX_VALUE, Integer.MIN_VALUE}) {
      Check.bytes("encode length " + length, null, Check.call("encode", () -> panel.base64Encode(prefix, length)));
      Check.bytes("decode length " + length, null, Check.call("decode", () -> mail.base64Decode(prefix, length)));
      Check.bytes("cipher length " + length, null, Check.call("cipher", () -> panel.encode(prefix, length)));
    }
    Check.bytes("encode null", null, Check.call("encode", () -> mail.base64Encode(null, 0)));
    Check.bytes("decode null", null, Check.call("decode", () -> panel.base64Decode(null, 4)));
    Check.bytes("encode null", null, Check.call("cipher", () -> panel.encode(null, 0)));
    Check.bytes("decode null", null, Check.call("cipher", () -> mail.decode(null, 16)));
  }

  // What openssl's AES-128-ECB (PKCS#7 padding) makes of the bytes.
  static byte[] openssl(byte[] key, byte[] in) {
    return Programs.run(in, List.of("openssl", "enc", "-aes-128-ecb", "-K", HexFormat.of().formatHex(key)));
  }

  static void cipher(byte[] key) {
    Check.equal("key length", 16, key.length);
    String[] texts = {"", "password", "exactly16bytes!!", "a mail password that spans three blocks"};
    for (String t : texts) {
      byte[] in = ascii(t);
      byte[] sealed = Check.callTaking("encode", () -> panel.encode(in, in.length));
      Check.bytes("encode \"" + t + "\" as openssl does", openssl(key, in), sealed);
      Check.bytes("EmailPanel.decode \"" + t + "\"", in, Check.callTaking("decode", () -> panel.decode(sealed, sealed.length)));
      Check.bytes("SendMail.decode \"" + t + "\"", in, Check.callTaking("decode", () -> mail.decode(sealed, sealed.length)));
    }
    byte[] zeros = new byte[32];
    byte[] sealed = panel.encode(zeros, zeros.length);
    Check.bytes("equal blocks seal alike (ECB)", java.util.Arrays.copyOfRange(sealed, 0, 16),
        java.util.Arrays.copyOfRange(sealed, 16, 32));
    byte[] odd = {1, 2, 3, 4, 5};
    // The VM prints the cipher's exception; the call returns null and the program goes on.
    Check.bytes("decode of 5 bytes", null, Check.callTaking("decode", () -> panel.decode(odd, odd.length)));
    Check.bytes("SendMail decode of 5 bytes", null, mail.decode(odd, odd.length));
    Check.equal("the program goes on", 3, panel.base64Decode(ascii("Zm9v"), 4).length);
  }

  static void refusedKey() {
    byte[] in = ascii("password");
    Check.bytes("encode with a bad key setting", null, Check.callTaking("encode", () -> panel.encode(in, in.length)));
    Check.bytes("decode with a bad key setting", null, mail.decode(new byte[16], 16));
  }
}
