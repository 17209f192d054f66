# Helpers that every area's CMakeLists.txt uses, so that warnings, include paths, sanitizers and
# test registration are the same everywhere.

set(MAIL_WARNINGS -Wall -Wextra -Wpedantic)
if(NOT MAIL_FUZZ)
  # Shadowed names and implicit narrowing, sign changes and C casts hide real faults in parsers
  # and layout arithmetic, so our own code spells every such conversion out. Third-party code
  # (BLAKE3) is built without them, and so is the clang fuzz tree, whose warnings differ.
  list(APPEND MAIL_WARNINGS -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports a false -Wrestrict inside libstdc++'s string concatenation at -O2 (GCC bug 105329).
  list(APPEND MAIL_WARNINGS -Wno-restrict)
endif()
if(NOT MAIL_FUZZ)
  # The fuzz tree is built by clang, whose warnings differ; the gcc trees keep them fatal.
  list(APPEND MAIL_WARNINGS -Werror)
endif()

function(mail_apply_defaults target)
  target_compile_options(${target} PRIVATE ${MAIL_WARNINGS})
endfunction()

# A library's headers are reached as "<folder>/x.hpp" only by targets that link it: each library
# gets an include root of its own in the build tree holding one link to its source folder.
function(mail_expose target)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^(runtime|apps/mail/src)/" "" folder "${rel}")
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# mail_library(NAME SOURCES a.cpp b.cpp DEPS x y)
function(mail_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  mail_apply_defaults(${name})
  mail_expose(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# What every CTest test runs with: the source tree for fixtures, and sanitizers that stop at the
# first report (an abort, so the fuzz replay can name the input).
set(MAIL_TEST_ENVIRONMENT
    "MAIL_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

if(MAIL_TSAN)
  add_custom_target(tsan_suites)
endif()

# mail_test(NAME SOURCES a_test.cpp DEPS x y [LABELS integration] [TIMEOUT s]
#           [UNIT_CASES "Suite.*:Other.*"])
# One executable per suite; each runs as one CTest test. A suite that starts servers (Dovecot,
# the SMTP and HTTPS mocks, Xvfb, a bus) carries the label "integration". When such an executable
# also holds cases that start nothing, UNIT_CASES (a GoogleTest filter) names them: they run as
# the unlabelled CTest test NAME_unit, and NAME runs the rest, so `ctest -LE integration` starts
# no server. Properties set on NAME afterwards do not reach NAME_unit.
function(mail_test name)
  if(NOT MAIL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT;UNIT_CASES" "SOURCES;DEPS;LABELS" ${ARGN})
  if(MAIL_TSAN)
    # The ThreadSanitizer tree builds and registers only the suites it runs.
    if(NOT name MATCHES "${MAIL_TSAN_SUITES}")
      return()
    endif()
    add_dependencies(tsan_suites ${name})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  mail_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} mail_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_UNIT_CASES)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 --gtest_filter=-${ARG_UNIT_CASES})
    add_test(NAME ${name}_unit COMMAND ${name} --gtest_brief=1 --gtest_filter=${ARG_UNIT_CASES})
    set_tests_properties(${name}_unit PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "${MAIL_TEST_ENVIRONMENT}")
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${MAIL_TEST_ENVIRONMENT}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# mail_bench(NAME SOURCES a.cpp DEPS x y)
function(mail_bench name)
  if(NOT MAIL_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  mail_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY MAIL_BENCHES ${name})
endfunction()

# mail_fuzz(NAME SOURCES a.cpp DEPS x y [CORPUS dir] [REGRESSIONS dir])
# A fuzz target defines LLVMFuzzerTestOneInput. In the clang fuzz tree it becomes a libFuzzer
# executable that `make fuzz` runs live. In the test tree the same sources are linked with a
# replay driver instead, and CTest runs NAME_replay over every file of the seed corpus and of the
# target's regression folder (tests/fuzz_regressions/NAME unless REGRESSIONS names another),
# where each input that once failed is kept.
function(mail_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS;REGRESSIONS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_REGRESSIONS)
    set(ARG_REGRESSIONS ${PROJECT_SOURCE_DIR}/tests/fuzz_regressions/${name})
  endif()
  if(MAIL_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    mail_apply_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY MAIL_FUZZERS "${name}=${ARG_CORPUS}=${ARG_REGRESSIONS}")
  elseif(MAIL_TESTS AND NOT MAIL_TSAN)
    add_executable(${name}_replay ${ARG_SOURCES})
    mail_apply_defaults(${name}_replay)
    target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS} mail_fuzz_replay)
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_CORPUS} --regressions ${ARG_REGRESSIONS})
    set_tests_properties(${name}_replay PROPERTIES TIMEOUT 600 LABELS fuzz
      ENVIRONMENT "${MAIL_TEST_ENVIRONMENT}")
  endif()
endfunction()
