# Helpers shared by every folder of the tree.

# orvane_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered with ctest test by test.
function(orvane_add_tests name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/LeakSuppressions.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_OUT}/tests)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${T_WORKING_DIRECTORY} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
      ENVIRONMENT_MODIFICATION "ORVANE_BUILD_DIR=set:${ORVANE_OUT}")
endfunction()

# orvane_add_suite_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable registered with ctest as one test, so that a suite
# that starts a server once for all its cases runs in one process.
function(orvane_add_suite_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_OUT}/tests)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORVANE_BUILD_DIR=${ORVANE_OUT}")
endfunction()

# orvane_add_addon(<name> SOURCES <files...> LIBS <targets...>)
# A Node.js add-on (<name>.node) in build/<preset>/addons.
function(orvane_add_addon name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${NODE_API_INCLUDE_DIR})
  target_compile_definitions(${name} PRIVATE NAPI_VERSION=8)
  # napi_* stay undefined here: node resolves them from its own executable.
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".node"
    LIBRARY_OUTPUT_DIRECTORY ${ORVANE_OUT}/addons)
endfunction()

# orvane_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [CORPUS <folder>])
# A libFuzzer target, built in the fuzz preset (clang). Its seeds live in CORPUS
# (default fuzz/corpus/<name> beside the calling CMakeLists.txt); the dev preset
# builds the same entry point with a replay driver instead, and ctest runs it on
# every seed under the sanitizers.
function(orvane_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  if(NOT ORVANE_FUZZ)
    if(NOT ORVANE_SANITIZE)
      return()
    endif()
    if(NOT IS_DIRECTORY ${F_CORPUS})
      message(FATAL_ERROR "fuzz target ${name} has no seeds in ${F_CORPUS}")
    endif()
    add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/FuzzReplay.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_OUT}/fuzz-replay)
    add_test(NAME ${name}.corpus COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(${name}.corpus PROPERTIES
      ENVIRONMENT "ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORVANE_BUILD_DIR=${ORVANE_OUT}")
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  # libFuzzer pulls its C++ library in ahead of a shared sanitizer runtime, which
  # must come first; a fuzz target links only static libraries, so it takes the
  # static runtime.
  target_link_options(${name} PRIVATE -fsanitize=fuzzer -static-libsan)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_OUT}/fuzz)
endfunction()

# orvane_add_help_test(<tool>)
# Every tool answers --help with its usage and writes nothing.
function(orvane_add_help_test tool)
  add_test(NAME ${tool}.help COMMAND sh -c
    "out=$(\"$1\" --help) && case \"$out\" in 'usage: '*) exit 0;; esac; exit 1"
    sh $<TARGET_FILE:${tool}>)
endfunction()

# orvane_testbed_program(<target>)
# A program of the tests, the demo or the build, not a user's tool: it is
# built into build/<preset>/testbed/bin instead of bin/.
function(orvane_testbed_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_TESTBED_BIN})
endfunction()

# orvane_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(orvane_add_benchmark name)
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_OUT}/bench)
endfunction()

# orvane_add_library(<name> [PARTS <folders...>] [LIBS <targets...>] [TEST_LIBS <targets...>]
#                    [FUZZ_LIBS <targets...>])
# The standard shape of a deliverable library folder:
#   every .cpp/.c below the folder, except tests/, tools/ and fuzz/, goes into
#   <name>_static (what unit tests and tools link, hidden symbols included);
#   lib<name>.so is that archive whole, exporting only what the sources mark
#   with default visibility;
#   tests/*.cpp form one GoogleTest executable <name>_tests;
#   tools/*.cpp each become a program in build/<preset>/bin;
#   fuzz/*.cpp each become a libFuzzer target (fuzz preset only), linking
#   <name>_static and FUZZ_LIBS.
# A PARTS folder builds its own static library <name>_<folder> from its own
# CMakeLists.txt (a layer that must stand alone): the glob leaves it out,
# <name>_static links it, and lib<name>.so takes it whole as well.
function(orvane_add_library name)
  cmake_parse_arguments(L "" "" "PARTS;LIBS;TEST_LIBS;FUZZ_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "^${dir}/(.*/)?(tests|tools|fuzz)/")
  set(parts)
  foreach(part ${L_PARTS})
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${part}/")
    add_subdirectory(${part})
    list(APPEND parts ${name}_${part})
  endforeach()
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_so.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// lib${name}.so is made of ${name}_static whole.\n")
  endif()
  if(NOT srcs)
    set(srcs ${stub})
  endif()
  # A fuzz target takes the sanitizer runtime statically, and a shared library
  # of ours brings the shared runtime with it: two runtimes in one process stop
  # it at start. The fuzz preset therefore links our libraries' static archives
  # wherever a library names another of ours.
  set(libs)
  foreach(lib ${L_LIBS})
    list(APPEND libs "$<IF:$<AND:$<BOOL:${ORVANE_FUZZ}>,$<TARGET_EXISTS:${lib}_static>>,${lib}_static,${lib}>")
  endforeach()
  add_library(${name}_static STATIC ${srcs})
  target_include_directories(${name}_static PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_static PUBLIC platform ${parts} ${libs})
  set_target_properties(${name}_static PROPERTIES OUTPUT_NAME ${name}_static)
  add_library(${name} SHARED ${stub})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_static>")
  foreach(part ${parts})
    set_property(TARGET ${name} PROPERTY LINK_LIBRARY_OVERRIDE_${part} WHOLE_ARCHIVE)
  endforeach()
  target_link_options(${name} PRIVATE -Wl,--no-undefined)

  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(tests)
    orvane_add_tests(${name}_tests SOURCES ${tests} LIBS ${name}_static ${L_TEST_LIBS})
  endif()
  file(GLOB tools CONFIGURE_DEPENDS ${dir}/tools/*.cpp)
  foreach(tool ${tools})
    get_filename_component(tname ${tool} NAME_WE)
    add_executable(${tname} ${tool})
    target_link_libraries(${tname} PRIVATE ${name}_static)
    orvane_add_help_test(${tname})
  endforeach()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
  foreach(fz ${fuzzers})
    get_filename_component(fname ${fz} NAME_WE)
    orvane_add_fuzzer(${fname} SOURCES ${fz} LIBS ${name}_static ${L_FUZZ_LIBS})
  endforeach()
endfunction()
