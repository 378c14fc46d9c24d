# Run by CTest before the tests (see vantorel_test_groups): lists a test program's cases and
# writes one CTest test per group of up to GROUP cases of one suite, each a --gtest_filter run.
# Starting a program that links FFmpeg and Qt costs half a second of loading; thousands of
# light cases each in a process of their own spent more on that than on testing.
# Variables: EXE, WORKDIR, OUT, GROUP, TIMEOUT, ENV.
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE rc
  TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listed}\n${errors}")
endif()
# Parameter values follow a '#' and may hold anything CMake's lists trip on.
string(REGEX REPLACE "[ ]*#[^\n]*" "" listed "${listed}")
string(REPLACE ";" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")

set(script "")
set(suite "")
set(cases "")
macro(flush_group)
  if(cases)
    list(JOIN cases ":" filter)
    set(name "${suite}")
    # A suite split in groups names each by its first case; "+" when it holds more.
    if(split)
      list(GET cases 0 first)
      list(LENGTH cases n)
      if(n EQUAL 1)
        set(name "${first}")
      else()
        set(name "${first}+")
      endif()
    endif()
    # Without times from an earlier run CTest starts the costlier first: the fuller groups.
    list(LENGTH cases cost)
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
      " TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${ENV}]==] COST ${cost}"
      " SKIP_RETURN_CODE 77)\n")
    set(cases "")
  endif()
endmacro()

# First pass counts each suite's cases, so a suite that fits one group keeps its plain name.
set(counts "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(current "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  DISABLED_" OR current MATCHES "(^|/)DISABLED_")
  elseif(line MATCHES "^  ([^ ]+)$")
    string(MAKE_C_IDENTIFIER "${current}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
  endif()
endforeach()

# A seeded sequence of user actions is long: each runs alone, beside the others.
set(group_size ${GROUP})
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    flush_group()
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    set(group_size ${GROUP})
    if(suite MATCHES "^Seeds/")
      set(group_size 1)
    endif()
    set(split FALSE)
    if(DEFINED count_${key} AND count_${key} GREATER group_size)
      set(split TRUE)
    endif()
  elseif(line MATCHES "^  DISABLED_" OR suite MATCHES "(^|/)DISABLED_")
  elseif(line MATCHES "^  ([^ ]+)$")
    list(APPEND cases "${suite}.${CMAKE_MATCH_1}")
    list(LENGTH cases n)
    if(n EQUAL group_size)
      flush_group()
    endif()
  endif()
endforeach()
flush_group()
file(WRITE "${OUT}" "${script}")
