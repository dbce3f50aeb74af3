# Runs one Java test program: a fresh emulator state for the rig, the JVM
# under -Xcheck:jni, and in the sanitizer build the runtimes preloaded. The
# test fails on a non-zero exit, on any JNI warning or sanitizer report, and
# when its output lacks the EXPECT pattern.
file(REMOVE ${STATE})
get_filename_component(state_dir ${STATE} DIRECTORY)
file(MAKE_DIRECTORY ${state_dir})

set(env KIV_RIG=${RIG} KIV_EMU_STATE=${STATE} ${ENV})
if(PRELOAD)
  list(APPEND env "LD_PRELOAD=${PRELOAD}" ASAN_OPTIONS=detect_leaks=0:handle_segv=0
       UBSAN_OPTIONS=print_stacktrace=1)
endif()
set(java_properties -Djava.library.path=${LIBDIR})
foreach(property ${PROPERTIES})
  list(APPEND java_properties -D${property})
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env}
          ${JAVA} -Xcheck:jni -cp ${CLASSPATH} ${java_properties} ${CLASS} ${ARGS}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}")
message("${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLASS} ended with ${rc}")
endif()
foreach(forbidden "WARNING in native method" "WARNING: JNI" "FATAL ERROR in native method" "AddressSanitizer"
        "runtime error:")
  string(FIND "${out}${err}" "${forbidden}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${CLASS}: \"${forbidden}\" in the output")
  endif()
endforeach()
if(EXPECT AND NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "${CLASS}: the output lacks ${EXPECT}")
endif()
