# Sets `declared` to the names of the native methods that the JNI headers in
# HEADERS declare (what javac -h wrote for the Java classes).
file(GLOB headers ${HEADERS}/*.h)
set(declared)
foreach(header ${headers})
  file(STRINGS ${header} lines REGEX "^JNIEXPORT .* JNICALL Java_")
  foreach(line ${lines})
    string(REGEX REPLACE ".* JNICALL (Java_[A-Za-z0-9_]+).*" "\\1" name "${line}")
    list(APPEND declared ${name})
  endforeach()
endforeach()
