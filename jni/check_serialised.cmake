# Checks that every native method the JNI headers in HEADERS declare is
# defined in the sources under SOURCES and that its whole body is one call
# of a guard (library.h), with nothing before or after it:
#   { return guarded<T>(neutral, [...](...) -> T { ... }); }
#   { guardedVoid([...] { ... }); }
#   { return unlocked<T>(neutral, [...] { ... }); }
# guarded and guardedVoid hold the library lock for the whole call. unlocked
# runs without it and is allowed only for the classes in LOCK_FREE_CLASSES
# (JNI class names such as com_norvik_tarnix3_SendMail, separated by commas).
# The neutral result
# is worked out before the lock is taken, so it must be a constant: an
# integer literal, nullptr, true, false, JNI_TRUE, JNI_FALSE, a name declared
# constexpr in the same source, or one of the method's own arguments. A method
# written any other way fails the build.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/declared_methods.cmake)
string(REPLACE "," ";" lock_free_classes "${LOCK_FREE_CLASSES}")

set(ws "[ \t\r\n]*")
set(name "[A-Za-z_][A-Za-z0-9_]*")
# Comments and string and character literals; each becomes a space, so that
# no brace, quote or semicolon in them counts.
set(literal "//[^\n]*|/\\*[^*]*\\*+([^/*][^*]*\\*+)*/|\"[^\"\\\n]*(\\\\.[^\"\\\n]*)*\"|'[^'\\\n]*(\\\\.[^'\\\n]*)*'")
# A definition up to its opening brace: the method's name and parameters.
# Semicolons are written ~ (a CMake list would split at them), and the
# opening brace of a definition ` (so that the body keeps its own brace).
set(head "JNICALL${ws}(Java_[A-Za-z0-9_]+)${ws}\\(([^{}~`]*)\\)${ws}")
# The lambda a guard runs, its block already reduced to @.
set(lambda "\\[[&=, A-Za-z0-9_]*\\]${ws}(\\([^()]*\\)${ws})?(->${ws}${name}${ws})?@")
set(value "(-?[0-9]+|${name})")
set(returning "^`${ws}return${ws}(guarded|unlocked)${ws}<${ws}${name}${ws}>${ws}\\(${ws}${value}${ws},${ws}${lambda}${ws}\\)${ws}~${ws}}$")
set(void_body "^`${ws}guardedVoid${ws}\\(${ws}${lambda}${ws}\\)${ws}~${ws}}$")
set(literal_values nullptr true false JNI_TRUE JNI_FALSE)

# Sets `out` to TRUE when `body` (from the ` of its opening brace, inner
# blocks reduced to @) has one of the shapes above with a constant neutral
# result, for `method`, whose parameters are `params`, in the source `text`.
function(whole_guard body params text method out)
  set(${out} FALSE PARENT_SCOPE)
  if(body MATCHES "${void_body}")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  if(NOT body MATCHES "${returning}")
    return()
  endif()
  string(REGEX REPLACE "^`${ws}return${ws}(${name}).*" "\\1" guard "${body}")
  if(guard STREQUAL "unlocked")
    set(lock_free FALSE)
    foreach(class ${lock_free_classes})
      string(FIND "${method}" "Java_${class}_" at)
      if(at EQUAL 0)
        set(lock_free TRUE)
      endif()
    endforeach()
    if(NOT lock_free)
      return()
    endif()
  endif()
  string(REGEX REPLACE "^`${ws}return${ws}${name}${ws}<[^>]*>${ws}\\(${ws}([^ \t\r\n,]+).*" "\\1"
         neutral "${body}")
  string(REPLACE "," ";" arguments "${params}")
  set(argument_names)
  foreach(argument ${arguments})
    if(argument MATCHES "[^A-Za-z0-9_](${name})${ws}$")
      list(APPEND argument_names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(neutral MATCHES "^-?[0-9]+$" OR neutral IN_LIST literal_values OR neutral IN_LIST argument_names
     OR text MATCHES "constexpr[^~={}]*[^A-Za-z0-9_]${neutral}${ws}=")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

file(GLOB sources ${SOURCES}/*.cpp)
set(defined)
set(unguarded)
set(unlocked_count 0)
foreach(source ${sources})
  file(READ ${source} text)
  string(REGEX REPLACE "${literal}" " " text "${text}")
  string(REPLACE ";" "~" text "${text}")
  string(REGEX REPLACE "(${head}){" "\\1`" text "${text}")
  # Every brace block within a body, innermost first, becomes @; a body ends
  # at the first closing brace left after its `.
  set(reduced "${text}")
  set(previous "")
  while(NOT reduced STREQUAL previous)
    set(previous "${reduced}")
    string(REGEX REPLACE "{[^{}`]*}" "@" reduced "${reduced}")
  endwhile()
  string(REGEX MATCHALL "${head}`[^{}`]*}" definitions "${reduced}")
  foreach(definition ${definitions})
    string(REGEX MATCH "${head}" start "${definition}")
    set(method "${CMAKE_MATCH_1}")
    set(params "${CMAKE_MATCH_2}")
    string(LENGTH "${start}" start_length)
    string(SUBSTRING "${definition}" ${start_length} -1 body)
    list(APPEND defined ${method})
    whole_guard("${body}" "${params}" "${text}" ${method} whole)
    if(NOT whole)
      list(APPEND unguarded ${method})
    elseif(body MATCHES "^`${ws}return${ws}unlocked")
      math(EXPR unlocked_count "${unlocked_count} + 1")
    endif()
  endforeach()
endforeach()

set(undefined ${declared})
if(defined)
  list(REMOVE_ITEM undefined ${defined})
endif()
if(unguarded OR undefined)
  message(FATAL_ERROR "Native methods whose body is not one guard call with a constant neutral "
                      "result, so would run in part without the library lock: ${unguarded}\n"
                      "Native methods whose definition was not found: ${undefined}")
endif()
list(LENGTH declared count)
message(STATUS "All ${count} native methods are one guard call each; "
               "${unlocked_count} of them (${LOCK_FREE_CLASSES}) run without the library lock")
