# Runs after a test program links (cmake -P): lists the program's cases and writes
# the ctest file that registers them, one ctest test per GoogleTest suite. A whole
# suite runs in one process, so a program that loads many shared libraries starts
# once per suite, not once per case; the names stay the suites' names.
#   EXECUTABLE   the test program          CTEST_FILE  the file to write
#   PROGRAM      its name (a label)        WORKDIR     where its tests run
#   ENVIRONMENT  every test's variables    THIRD_PARTY gtest filter of the cases that
#                                                      run a third-party program
#   SHARDS       "Suite=N|Suite=N": suites run in N processes side by side
#   COSTS        the table of measured seconds ("seconds name" a line: a suite's
#                whole time, or a third-party case's)
#   SUITE_TIMEOUT, CASE_TIMEOUT  seconds
# A third-party case is a ctest test of its own ("Suite.Case", label third_party),
# and its suite's test leaves it out, so `ctest -LE third_party` skips just those.
cmake_minimum_required(VERSION 3.25)

function(list_cases filter out_var)
  execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests "--gtest_filter=${filter}"
    WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 120
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${rc}):\n${out}\n${err}")
  endif()
  # A parameter's printed value may hold any character: it follows a '#'.
  string(REPLACE ";" "" out "${out}")
  string(REPLACE "[" "" out "${out}")
  string(REPLACE "]" "" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(suite "")
  set(cases)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^  ([^ ]+)$")
      if(NOT suite STREQUAL "")
        list(APPEND cases "${suite}.${CMAKE_MATCH_1}")
      endif()
    elseif(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
    else()
      set(suite "")
    endif()
  endforeach()
  set(${out_var} "${cases}" PARENT_SCOPE)
endfunction()

list_cases("*" all_cases)
set(third_party_cases)
if(NOT THIRD_PARTY STREQUAL "")
  list_cases("${THIRD_PARTY}" third_party_cases)
endif()

set(suites)
foreach(c IN LISTS all_cases)
  string(REGEX REPLACE "\\..*$" "" s "${c}")
  if(NOT s IN_LIST suites)
    list(APPEND suites "${s}")
    string(MAKE_C_IDENTIFIER "${s}" id)
    set(count_${id} 0)
    set(own_${id})
  endif()
  string(MAKE_C_IDENTIFIER "${s}" id)
  if(c IN_LIST third_party_cases)
    list(APPEND own_${id} "${c}")
  else()
    math(EXPR count_${id} "${count_${id}} + 1")
  endif()
endforeach()

string(REPLACE "|" ";" shard_list "${SHARDS}")

# A test's cost is its measured time from the table (a shard's: its suite's
# share), so that a first ctest run, which has no timings of its own yet (a clean
# build, as in CI), starts the longest tests first rather than last. A shard or a
# third-party run the table does not know yet is taken to be long.
if(NOT COSTS STREQUAL "" AND EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" cost_lines REGEX "^[0-9]")
  foreach(line IN LISTS cost_lines)
    if(line MATCHES "^([0-9.]+) +(.+)$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_2}" cid)
      set(cost_of_${cid} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()
# The cost of `name` into out_var: the table's seconds divided by `parts`, or `fallback`.
function(cost_of name parts fallback out_var)
  string(MAKE_C_IDENTIFIER "${name}" cid)
  if(DEFINED cost_of_${cid})
    set(${out_var} "${cost_of_${cid}}" PARENT_SCOPE)
    if(parts GREATER 1)
      # CMake's math is whole numbers: tenths of a second.
      string(REGEX REPLACE "\\..*$" "" whole "${cost_of_${cid}}")
      set(frac 0)
      if(cost_of_${cid} MATCHES "\\.([0-9])")
        set(frac ${CMAKE_MATCH_1})
      endif()
      math(EXPR share "(${whole} * 10 + ${frac}) / ${parts}")
      math(EXPR share_whole "${share} / 10")
      math(EXPR share_frac "${share} % 10")
      set(${out_var} "${share_whole}.${share_frac}" PARENT_SCOPE)
    endif()
  else()
    set(${out_var} ${fallback} PARENT_SCOPE)
  endif()
endfunction()

set(body "# Written by tests/cmake/write_suite_tests.cmake from ${PROGRAM} --gtest_list_tests.\n")
macro(emit name filter env timeout labels cost)
  string(APPEND body
    "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " ENVIRONMENT [==[${env}]==] TIMEOUT ${timeout} LABELS [==[${labels}]==] COST ${cost})\n")
endmacro()

foreach(s IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${s}" id)
  if(count_${id} GREATER 0)
    set(filter "${s}.*")
    if(own_${id})
      list(JOIN own_${id} ":" left_out)
      string(APPEND filter "-${left_out}")
    endif()
    set(shards 1)
    foreach(entry IN LISTS shard_list)
      if(entry MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL s)
        set(shards ${CMAKE_MATCH_2})
      endif()
    endforeach()
    if(shards GREATER count_${id})
      set(shards ${count_${id}})
    endif()
    if(shards LESS_EQUAL 1)
      cost_of("${s}" 1 0 cost)
      emit("${s}" "${filter}" "${ENVIRONMENT}" ${SUITE_TIMEOUT} "${PROGRAM}" ${cost})
    else()
      cost_of("${s}" ${shards} 30 cost)
      math(EXPR last "${shards} - 1")
      foreach(i RANGE ${last})
        math(EXPR n "${i} + 1")
        emit("${s}:${n}/${shards}" "${filter}"
          "${ENVIRONMENT};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}" ${SUITE_TIMEOUT} "${PROGRAM}" ${cost})
      endforeach()
    endif()
  endif()
  foreach(c IN LISTS own_${id})
    cost_of("${c}" 1 30 cost)
    emit("${c}" "${c}" "${ENVIRONMENT}" ${CASE_TIMEOUT} "${PROGRAM};third_party" ${cost})
    # A case that finds its program missing says so and is shown as not run.
    string(APPEND body "set_tests_properties([==[${c}]==] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  endforeach()
endforeach()

file(WRITE "${CTEST_FILE}" "${body}")
