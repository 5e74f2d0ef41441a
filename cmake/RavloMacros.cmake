# ravlo_add_tests(<target> PREFIX <p> [GUI] [TIMEOUT <s>] SOURCES ... LIBS ...)
# One GoogleTest executable per folder; GUI tests get the "gui" label and run under Xvfb.
# A GUI test program also exports its symbols (interface files bind their handlers by name
# through the program's symbol table), is built after the pictures the forms show, and
# saves its screenshots under ZU_TEST_ARTIFACTS_DIR.
function(ravlo_add_tests target)
  cmake_parse_arguments(T "GUI" "PREFIX;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  set(props LABELS unit TIMEOUT ${T_TIMEOUT})
  if(T_GUI)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    add_dependencies(${target} zu_pictures)
    target_compile_definitions(${target} PRIVATE ZU_TEST_ARTIFACTS_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
    # GTK, fontconfig and X keep process-lifetime allocations that are not ours.
    # GUI tests share one X server: grabs, focus, the tray selection and window
    # stacking of one test would disturb another, so they take turns.
    set(props LABELS gui TIMEOUT ${T_TIMEOUT} ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
              RESOURCE_LOCK x_display)
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${T_PREFIX}."
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props})
endfunction()

# ravlo_add_fuzzer(<target> SOURCES ... LIBS ...): built only with RAVLO_FUZZ (clang);
# `./dev fuzz` runs every program in the build folder's fuzzers/ directory, seeded from
# the folder's fuzz/corpus/<target>/ beside its source.
function(ravlo_add_fuzzer target)
  if(NOT RAVLO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${F_SOURCES})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE ${F_LIBS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzzers")
  # `./dev fuzz` builds this one target: the fuzz targets and what they link, nothing else.
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${target})
endfunction()

# ravlo_add_bench(<target> SOURCES ... LIBS ...): a program printing figures, built with the
# tests but never run by CTest; `./dev bench` runs every program in the build's bench/ folder.
function(ravlo_add_bench target)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${B_SOURCES})
  target_link_libraries(${target} PRIVATE ${B_LIBS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()
