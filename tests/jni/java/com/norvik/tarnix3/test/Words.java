package com.norvik.tarnix3.test;

import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** Turns the library's keys into the console's words, and names its keys and pictures by id. */
public final class Words {
  private Words() {}

  private static Map<String, String> words;
  private static String[] keys;
  private static String[] decorations;

  // The lines a name-table program prints.
  private static String[] lines(String program, String... args) {
    List<String> command = new java.util.ArrayList<>(List.of(Programs.path(program)));
    command.addAll(List.of(args));
    return Programs.text(command).split("\n", -1);
  }

  /** The library's key of name id `id`. */
  public static String key(int id) {
    if (keys == null) keys = lines("kiv.test.words.key");
    return keys[id];
  }

  /** The library's image path of decoration entry `entry`. */
  public static String decoration(int entry) {
    if (decorations == null) decorations = lines("kiv.test.words.key", "decorations");
    return decorations[entry];
  }

  // The console's word of every key: both editions list their names by the same id.
  private static Map<String, String> table() {
    if (words != null) return words;
    String[] keys = lines("kiv.test.words.key");
    String[] english = lines("kiv.test.words.en");
    Check.equal("name tables of the same size", keys.length, english.length);
    words = new HashMap<>();
    for (int i = 0; i < keys.length && i < english.length; ++i) words.put(keys[i], english[i]);
    return words;
  }

  /** Every "%KEY%" of the text becomes the console's word for the same name id. */
  public static String translate(String keyed) {
    Matcher m = Pattern.compile("%[A-Za-z0-9_]+%").matcher(keyed);
    StringBuilder out = new StringBuilder();
    while (m.find()) {
      String word = table().get(m.group());
      Check.isTrue("a known key " + m.group(), word != null);
      m.appendReplacement(out, Matcher.quoteReplacement(word != null ? word : m.group()));
    }
    m.appendTail(out);
    return out.toString();
  }
}
