# The layer check on a small planted tree: it reports each planted violation, and nothing that the
# rules allow (a layer reached through another one's DEPS, POSIX headers in core/platform/, a
# front end using the engine).
#
#   cmake -DCHECK=path/to/check_layers.cmake -DWORK=scratch-folder -P check_layers_cases.cmake
cmake_minimum_required(VERSION 3.25)
set(src "${WORK}/src")
file(REMOVE_RECURSE "${src}")

# A layer declared over two lines, as a long DEPS list may be written.
file(WRITE "${src}/core/CMakeLists.txt" "
# ferrant_layer(commented DEPS nothing) is no layer
ferrant_layer(platform LIBS Some::Lib)
ferrant_layer(low DEPS platform)
ferrant_layer(high DEPS low)
ferrant_layer(wide
              DEPS platform LIBS Other::Lib)
")

# file | its include line | the reason reported, or "" when it is allowed
set(cases
  "core/low/up.cpp|#include \"core/high/x.h\"|layer low does not reach high"
  "core/low/rel.cpp|#include \"../high/x.h\"|layer low does not reach high"
  "core/wide/side.cpp|#include \"core/low/a.h\"|layer wide does not reach low"
  "core/high/through.cpp|#include \"core/platform/p.h\"|"
  "core/high/own.cpp|#include \"core/high/x.h\"|"
  "core/low/posix.cpp|#include <unistd.h>|a POSIX or Linux header outside core/platform/"
  "core/low/linux.h|  #  include <linux/fs.h>|a POSIX or Linux header outside core/platform/"
  "core/low/std.cpp|#include <vector>|"
  "core/low/commented.cpp|// #include <sys/stat.h>|"
  "core/platform/p.cpp|#include <sys/stat.h>|"
  "core/high/front.cpp|#include \"gui/app/w.h\"|the engine includes nothing of gui/"
  "core/top.cpp|#include \"cli/cli.h\"|the engine includes nothing of cli/"
  "cli/c.cpp|#include <fcntl.h>|a POSIX or Linux header outside core/platform/"
  "cli/d.cpp|#include \"core/high/x.h\"|"
  "gui/app/g.cpp|#include \"cli/cli.h\"|gui/ includes only core/ and itself"
  "gui/app/h.cpp|#include <dirent.h>|a POSIX or Linux header outside core/platform/"
  "core/stray/s.cpp|#include <vector>|core/stray/ is no layer"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 path)
  list(GET fields 1 line)
  file(APPEND "${src}/${path}" "// planted\n${line}\n")
endforeach()
foreach(header core/high/x.h core/low/a.h core/platform/p.h gui/app/w.h cli/cli.h)
  file(APPEND "${src}/${header}" "#pragma once\n")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} -P ${CHECK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(SEND_ERROR "the check passed a tree with violations:\n${out}")
endif()
set(expected 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 path)
  list(LENGTH fields n)
  set(reason "")
  if(n GREATER 2)
    list(GET fields 2 reason)
  endif()
  string(REGEX MATCH "(^|\n)${path}: [^\n]*" reported "${out}")
  if(reason STREQUAL "")
    if(reported)
      message(SEND_ERROR "reported what is allowed: ${reported}")
    endif()
  else()
    math(EXPR expected "${expected} + 1")
    string(FIND "${reported}" "${reason}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${path}: expected \"${reason}\", the check said:\n${out}")
    endif()
  endif()
endforeach()
if(NOT out MATCHES ": ${expected} violations")
  message(SEND_ERROR "expected ${expected} violations, the check said:\n${out}")
endif()
