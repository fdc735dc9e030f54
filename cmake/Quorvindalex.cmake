# Helpers shared by the subsystem, test, benchmark and fuzz folders.

# qv_version: the header "version.h" with QV_VERSION, the project's version
# as text ("1.0.0").
configure_file(${CMAKE_SOURCE_DIR}/cmake/version.h.in ${CMAKE_BINARY_DIR}/generated/version.h @ONLY)
add_library(qv_version INTERFACE)
target_include_directories(qv_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

# The libraries without a CMake package of their own, found once here for
# every folder that links them.
# libopenmpt (pkg-config): PkgConfig::OPENMPT. The Windows build links its
# static library instead, with what OPENMPT_STATIC_LIBRARIES and
# OPENMPT_STATIC_LIBRARY_DIRS list (src/platform/win32).
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET GLOBAL libopenmpt)
# lib3ds 1.3, which ships no CMake or pkg-config file: lib3ds::lib3ds.
find_path(LIB3DS_INCLUDE_DIR lib3ds/file.h REQUIRED)
find_library(LIB3DS_LIBRARY NAMES 3ds REQUIRED)
add_library(lib3ds::lib3ds UNKNOWN IMPORTED GLOBAL)
set_target_properties(lib3ds::lib3ds PROPERTIES
  IMPORTED_LOCATION ${LIB3DS_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LIB3DS_INCLUDE_DIR})

# The install layout (packaging/CMakeLists.txt installs by it): programs in
# bin/, the archive in share/quorvindalex/. QV_ARCHIVE_FROM_PROGRAM is the
# archive's folder relative to the program's, which the program uses to find
# the archive installed with it; on Windows the archive lies beside the .exe.
include(GNUInstallDirs)
set(QV_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/quorvindalex)
if(WIN32)
  set(QV_ARCHIVE_FROM_PROGRAM "")
else()
  file(RELATIVE_PATH QV_ARCHIVE_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_FULL_DATADIR}/quorvindalex)
endif()

if(QV_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Builds every program whose tests carry the label "decoders" (the PNG and
  # JPEG decoders' tests and fuzz replays), for a build of the decoders alone,
  # such as the plain C++ one (QV_NO_SIMD) that ./test checks.
  add_custom_target(qv_decoder_tests)
endif()

# The labels (tests/README.md): "gl" needs a display (Xvfb), "wine" and
# "windows" the Windows build, "hashes" may make the PNG benchmark's pictures
# first (minutes), "decoders" is what the plain C++ build runs. Every test
# with none of the first four is also "unit": ctest -L unit is the fast loop.
set(QV_NOT_UNIT_LABELS gl wine windows hashes)

# qv_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS gl ...])
# A GoogleTest program; every test in it becomes a CTest test. Programs
# labelled "decoders" join qv_decoder_tests.
function(qv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(labels ${T_LABELS})
  set(unit TRUE)
  foreach(label ${QV_NOT_UNIT_LABELS})
    if(label IN_LIST labels)
      set(unit FALSE)
    endif()
  endforeach()
  if(unit)
    list(APPEND labels unit)
  endif()
  if("decoders" IN_LIST T_LABELS)
    add_dependencies(qv_decoder_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
  # The labels are set once the tests are discovered: discovery passes each
  # property value on as one word, so it cannot carry a list of labels.
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_file}
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

# qv_add_fuzzer(NAME SOURCE file.cpp LIBS lib ... [LABELS label ...])
# With QV_BUILD_FUZZ: a libFuzzer binary. Otherwise: the same entry point linked
# with a small replay main, and CTest tests that replay fuzz/corpus/NAME and
# fuzz/crashers/NAME, so every build re-runs the inputs that once mattered.
function(qv_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCE;LIBS;LABELS" ${ARGN})
  if(QV_BUILD_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(fuzz_${name} ${F_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    if(QV_BUILD_TESTS)
      foreach(kind corpus crashers)
        add_test(NAME fuzz_${name}_replay_${kind}
                 COMMAND fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/${kind}/${name})
        set_tests_properties(fuzz_${name}_replay_${kind} PROPERTIES LABELS "${F_LABELS};unit")
      endforeach()
      if("decoders" IN_LIST F_LABELS)
        add_dependencies(qv_decoder_tests fuzz_${name})
      endif()
    endif()
  endif()
endfunction()

# qv_add_content(TARGET target FILES file ...)
# Registers generated files as entries of the demo's archive; content/ packs
# every registered file into ${CMAKE_BINARY_DIR}/tamrik.qvo after TARGET ran.
function(qv_add_content)
  cmake_parse_arguments(C "" "TARGET" "FILES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QV_CONTENT_FILES ${C_FILES})
  set_property(GLOBAL APPEND PROPERTY QV_CONTENT_TARGETS ${C_TARGET})
endfunction()
