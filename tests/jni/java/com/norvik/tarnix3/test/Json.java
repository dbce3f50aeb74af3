package com.norvik.tarnix3.test;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** A small JSON reader for the test rigs: objects, arrays, strings, numbers, true, false, null. */
public final class Json {
  private final String text;
  private int at = 0;

  private Json(String text) {
    this.text = text;
  }

  /** Maps, lists, strings, doubles, booleans and null. */
  public static Object parse(String text) {
    Json p = new Json(text);
    Object value = p.value();
    p.blanks();
    if (p.at != text.length()) throw p.error("text after the value");
    return value;
  }

  private IllegalArgumentException error(String what) {
    return new IllegalArgumentException(what + " at offset " + at);
  }

  private void blanks() {
    while (at < text.length() && Character.isWhitespace(text.charAt(at))) ++at;
  }

  private boolean take(char c) {
    blanks();
    if (at < text.length() && text.charAt(at) == c) {
      ++at;
      return true;
    }
    return false;
  }

  private void expect(char c) {
    if (!take(c)) throw error("'" + c + "' expected");
  }

  private Object value() {
    blanks();
    if (at >= text.length()) throw error("value expected");
    char c = text.charAt(at);
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') return string();
    for (String word : List.of("true", "false", "null"))
      if (text.startsWith(word, at)) {
        at += word.length();
        return word.equals("null") ? null : Boolean.valueOf(word);
      }
    int start = at;
    while (at < text.length() && "+-0123456789.eE".indexOf(text.charAt(at)) >= 0) ++at;
    if (start == at) throw error("value expected");
    return Double.valueOf(text.substring(start, at));
  }

  private Map<String, Object> object() {
    expect('{');
    Map<String, Object> map = new LinkedHashMap<>();
    if (take('}')) return map;
    do {
      blanks();
      String key = string();
      expect(':');
      map.put(key, value());
    } while (take(','));
    expect('}');
    return map;
  }

  private List<Object> array() {
    expect('[');
    List<Object> list = new ArrayList<>();
    if (take(']')) return list;
    do list.add(value()); while (take(','));
    expect(']');
    return list;
  }

  private String string() {
    expect('"');
    StringBuilder s = new StringBuilder();
    while (at < text.length() && text.charAt(at) != '"') {
      char c = text.charAt(at++);
      if (c == '\\') {
        char e = text.charAt(at++);
        if (e == 'u') {
          s.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
          at += 4;
        } else {
          s.append(switch (e) { case 'n' -> '\n'; case 't' -> '\t'; case 'r' -> '\r'; case 'b' -> '\b'; case 'f' -> '\f'; default -> e; });
        }
      } else {
        s.append(c);
      }
    }
    expect('"');
    return s.toString();
  }
}
