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

# A library's headers are reached as "<folder>/x.hpp" only by targets that link it. Each library
# gets an include root of its own in the build tree: a real folder holding one link per header of
# that library, so that when several libraries share a source folder, linking one of them does not
# reach the others' headers (the compiler then fails on an undeclared dependency). A header belongs
# to the library that names it under HEADERS, else to the one that compiles the .cpp beside it,
# else to the one library whose sources share its folder. The roots are filled once the folder's
# CMakeLists.txt has declared all its libraries.
function(mail_expose_folder)
  get_property(libs DIRECTORY PROPERTY MAIL_LIBRARIES)
  set(src ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
  string(REGEX REPLACE "^(runtime|apps/mail/src)/" "" folder "${rel}")
  set(headers "")
  foreach(lib ${libs})
    get_property(named TARGET ${lib} PROPERTY MAIL_HEADERS)
    foreach(h ${named})
      if(NOT EXISTS ${src}/${h})
        message(FATAL_ERROR "${rel}: ${lib} names the header ${h}, which does not exist")
      endif()
      set(owner_${h} ${lib})
      list(APPEND headers ${h})
    endforeach()
  endforeach()
  foreach(lib ${libs})
    get_target_property(sources ${lib} SOURCES)
    set(dirs "")
    foreach(s ${sources})
      get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${src})
      file(RELATIVE_PATH r ${src} ${abs})
      string(REGEX REPLACE "\\.cpp$" ".hpp" h "${r}")
      if(NOT DEFINED owner_${h})
        set(owner_${h} ${lib})
      endif()
      get_filename_component(d ${r} DIRECTORY)
      list(APPEND dirs "${src}/${d}")
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    foreach(d ${dirs})
      # CONFIGURE_DEPENDS: a header added later is linked by the next build without a manual
      # re-configure, as it was when the whole folder was one link.
      file(GLOB found CONFIGURE_DEPENDS RELATIVE ${src} ${d}/*.hpp)
      foreach(h ${found})
        get_property(claimed GLOBAL PROPERTY MAIL_HEADER_OWNER_${src}/${h})
        if(claimed AND NOT claimed IN_LIST libs)
          continue()  # named under HEADERS by a library of an enclosing folder
        endif()
        list(APPEND headers ${h})
        list(APPEND sharers_${h} ${lib})
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  foreach(h ${headers})
    if(NOT DEFINED owner_${h})
      list(REMOVE_DUPLICATES sharers_${h})
      list(LENGTH sharers_${h} n)
      if(NOT n EQUAL 1)
        message(SEND_ERROR "${rel}/${h} sits beside the sources of ${sharers_${h}}: "
                            "name it under HEADERS of the library it belongs to")
      endif()
      set(owner_${h} ${sharers_${h}})
    endif()
  endforeach()
  foreach(lib ${libs})
    set(root ${PROJECT_BINARY_DIR}/include/${lib})
    # Rebuilt whole each time, so a header that moved to another library leaves no link behind.
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(h ${headers})
      if(owner_${h} STREQUAL lib AND EXISTS ${src}/${h})
        get_filename_component(d ${root}/${folder}/${h} DIRECTORY)
        file(MAKE_DIRECTORY ${d})
        file(CREATE_LINK ${src}/${h} ${root}/${folder}/${h} SYMBOLIC)
      endif()
    endforeach()
  endforeach()
endfunction()

# mail_library(NAME SOURCES a.cpp b.cpp [HEADERS c.hpp] DEPS x y)
# HEADERS names the headers without a .cpp of their own that belong to this library where several
# libraries share a folder, also one in a subfolder that holds another library.
function(mail_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  mail_apply_defaults(${name})
  set_property(TARGET ${name} PROPERTY MAIL_HEADERS ${ARG_HEADERS})
  foreach(h ${ARG_HEADERS})
    set_property(GLOBAL PROPERTY MAIL_HEADER_OWNER_${CMAKE_CURRENT_SOURCE_DIR}/${h} ${name})
  endforeach()
  get_property(folder_libraries DIRECTORY PROPERTY MAIL_LIBRARIES)
  if(NOT folder_libraries)
    cmake_language(DEFER CALL mail_expose_folder)
  endif()
  set_property(DIRECTORY APPEND PROPERTY MAIL_LIBRARIES ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_BINARY_DIR}/include/${name})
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
