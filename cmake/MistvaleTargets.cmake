# Shared compile settings for every Mistvale target.

if(MISTVALE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Every program's LeakSanitizer reads one suppressions file: the OpenGL driver's own leaks. No
  # program unloads a shared object, so the driver's module names its blocks at exit: the
  # program's own dlclose, exported so that the libraries' calls find it before the C library's.
  add_library(mistvale_lsan_options OBJECT
    "${PROJECT_SOURCE_DIR}/tests/support/sanitizers/lsan_default_options.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/sanitizers/keep_shared_objects_loaded.cpp")
  target_compile_definitions(mistvale_lsan_options PRIVATE
    MISTVALE_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/support/sanitizers/graphics_driver_leaks.supp")
  target_link_options(mistvale_lsan_options INTERFACE "LINKER:--export-dynamic-symbol=dlclose")
endif()

# Applies the project's warning set to one of our own targets; a program of a sanitizer build
# also gets the shared leak-check options.
function(mistvale_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(MISTVALE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 at -O3 warns of overlapping copies inside std::string's own inlined code (GCC bug
    # 105329, mended in GCC 13), where none of ours is involved: kept a warning, not an error.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
  endif()
  get_target_property(type ${target} TYPE)
  if(MISTVALE_SANITIZE AND type STREQUAL "EXECUTABLE")
    target_link_libraries(${target} PRIVATE mistvale_lsan_options)
  endif()
endfunction()

# mistvale_library(<target> SOURCES ... [PUBLIC ...] [PRIVATE ...] [AUTOMOC])
# Declares one of our static libraries from the sources listed (a header with a Qt object and no
# source of its own is listed too, so that AUTOMOC finds it): `src/` on the include path of the
# library and its users, the libraries it uses, the project's warnings.
function(mistvale_library target)
  cmake_parse_arguments(ARG "AUTOMOC" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "mistvale_library(${target}): no sources listed")
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(ARG_AUTOMOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  mistvale_warnings(${target})
endfunction()

# mistvale_app_library(<target> ...)
# One of the Qt application's libraries under app/: as mistvale_library(), with the project's root
# on the include path of the library and its users too, for the "app/..." includes. The core
# libraries never get the root, so they cannot include the application.
function(mistvale_app_library target)
  mistvale_library(${target} ${ARGN})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

# mistvale_core_library(<area> SOURCES ... [DEPS ...])
# The library mistvale_core_<area> of src/core/<area>, through mistvale_library().
function(mistvale_core_library area)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  mistvale_library(mistvale_core_${area} SOURCES ${ARG_SOURCES} PUBLIC ${ARG_DEPS})
endfunction()

# mistvale_test(<area> SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest executable per area, registered with CTest.
function(mistvale_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  set(target mistvale_${name}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} mistvale_test_support GTest::gtest GTest::gmock)
  mistvale_warnings(${target})
  if(MISTVALE_PRECOMPILE_TEST_HEADERS)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  gtest_discover_tests(${target} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
endfunction()

# mistvale_area_tests(<name> DEPS ... [LABELS ...])
# One test executable from every *_test.cpp file in the current folder, if there are any.
function(mistvale_area_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(sources)
    mistvale_test(${name} SOURCES ${sources} DEPS ${ARG_DEPS} LABELS ${ARG_LABELS})
  endif()
endfunction()
