# Warnings are errors on our own targets only (Qt's generated code is compiled with the same flags, so
# the few warnings it raises are relaxed here once).
function(quorvane_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
  endif()
endfunction()

# Adds the subdirectories listed (one per line, '#' comments) in FILE that exist in the tree.
function(quorvane_add_subdirectories file)
  file(STRINGS "${CMAKE_SOURCE_DIR}/${file}" dirs REGEX "^[^#].*")
  foreach(dir IN LISTS dirs)
    string(STRIP "${dir}" dir)
    if(dir AND EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory("${CMAKE_SOURCE_DIR}/${dir}" "${CMAKE_BINARY_DIR}/${dir}")
    endif()
  endforeach()
endfunction()

# A GoogleTest executable linked with the offscreen test main; tests are discovered at test time.
function(quorvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorvane_test_support GTest::gmock)
  quorvane_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Precompiled Qt headers shared by our Qt targets.
function(quorvane_qt_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QVariant> <QtCore/QPointer>
    <vector> <string> <memory> <functional> <optional>)
endfunction()

# Adds every immediate subdirectory of the current source directory that has a CMakeLists.txt
# (sorted; CMake resolves target names at generation time, so sibling order does not matter).
function(quorvane_add_all_subdirectories)
  file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(dir "${child}" DIRECTORY)
    add_subdirectory("${dir}")
  endforeach()
endfunction()
