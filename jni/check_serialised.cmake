# Checks that every native method the JNI headers in HEADERS declare is
# defined in the sources under SOURCES and that its body begins with
# guarded<...>( or guardedVoid(, which hold the library lock for the whole
# call: a method written without it fails the build.
include(${CMAKE_CURRENT_LIST_DIR}/declared_methods.cmake)

# A definition: the name, its parameters (no brace or semicolon in them), the
# opening brace and the first statement up to its semicolon.
set(ws "[ \t\r\n]*")
set(definition "JNICALL${ws}Java_[A-Za-z0-9_]+${ws}\\([^{;]*\\)${ws}{${ws}[^;]*")
file(GLOB sources ${SOURCES}/*.cpp)
set(defined)
set(unguarded)
foreach(source ${sources})
  file(READ ${source} text)
  string(REGEX MATCHALL "${definition}" bodies "${text}")
  foreach(body ${bodies})
    string(REGEX MATCH "Java_[A-Za-z0-9_]+" name "${body}")
    list(APPEND defined ${name})
    if(NOT body MATCHES "{${ws}(return guarded<|guardedVoid\\()")
      list(APPEND unguarded ${name})
    endif()
  endforeach()
endforeach()

set(undefined ${declared})
if(defined)
  list(REMOVE_ITEM undefined ${defined})
endif()
if(unguarded OR undefined)
  message(FATAL_ERROR "Native methods that do not begin with guarded or guardedVoid, "
                      "so would run without the library lock: ${unguarded}\n"
                      "Native methods whose definition was not found: ${undefined}")
endif()
list(LENGTH declared count)
message(STATUS "All ${count} native methods run under the library lock")
