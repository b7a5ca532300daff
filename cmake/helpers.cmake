# Warnings are errors on our own targets only (Qt's generated code is compiled with the same flags, so
# the few warnings it raises are relaxed here once). Every target given its warnings here is one of ours,
# and is given its precompiled header once every folder has been added (quorvane_precompiled_headers).
function(quorvane_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
  endif()
  set_property(GLOBAL APPEND PROPERTY QUORVANE_OWN_TARGETS ${target})
endfunction()

# A QML module of ours, built without a plug-in: called after qt_add_qml_module(target ... NO_PLUGIN). The
# module's generated type registration records the module with the QML engine when its library is loaded and
# registers the types at the module's first import; a static plug-in added nothing to that but an entry in the
# process's static plug-ins, whose metadata every plug-in look-up of any kind (the accessibility layer's, the
# image reader's, the QML imports') parses again. What the plug-in's import did besides, bringing that
# registration into the link, a small object file propagated with the library does (as Qt propagates the
# module's compiled resources): a program that links the library can import the module. The engine registers
# the declared types only while nothing else is registered under the module's URI: register nothing there at
# run time (nor ask qmlTypeId about it) before the first import.
function(quorvane_qml_module_registration target)
  get_target_property(uri ${target} QT_QML_MODULE_URI)
  get_target_property(no_plugin ${target} QT_QML_MODULE_NO_PLUGIN)
  if(NOT uri OR NOT no_plugin)
    message(FATAL_ERROR "${target}: give qt_add_qml_module NO_PLUGIN before quorvane_qml_module_registration")
  endif()
  string(REPLACE "." "_" name "${uri}")
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(source "${binary_dir}/${target}_registration_link.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Brings ${uri}'s type registration into every program that links ${target}.
extern void qml_register_types_${name}();
[[gnu::used]] static void (*const quorvane_qml_module_${name})() = &qml_register_types_${name};
")
  add_library(${target}_registration_link OBJECT "${source}")
  set_target_properties(${target}_registration_link PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
    UNITY_BUILD OFF)
  __qt_internal_propagate_object_library(${target} ${target}_registration_link)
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

# A GoogleTest executable linked with the offscreen test main; tests are discovered at test time. An area
# has one test executable: calling this again with the same name adds the sources and libraries to it (one
# call per folder, each test file keeping its own fixtures). A suite whose set-up changes the whole process
# keeps an executable of its own.
function(quorvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(TARGET ${name})
    target_sources(${name} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorvane_test_support GTest::gmock)
  quorvane_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY QUORVANE_TEST_TARGETS ${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Precompiled headers, one per kind of target, each compiled once by a small target of its own and reused
# (REUSE_FROM) by every target of that kind: "library" for our Qt targets, "test" for the test executables
# (that plus GoogleTest, GoogleMock and the test support headers). Loading a header costs every unit that
# uses it, in proportion to its size: only what nearly every unit includes belongs here. Qt Gui, Qml,
# Quick and nlohmann JSON were measured and left out (they made the units that do not use them slower by
# more than they saved the others). The compiler refuses a header used with other macro definitions than
# it was built with (-Winvalid-pch, an error with -Werror), so the owners define only what every user
# defines too. Headers are named through the include path, never by absolute path: the generated
# cmake_pch.hxx is then the same text in every clone, so the compiler cache hands a second clone the first
# one's precompiled header byte for byte, and every unit that uses it hits the cache too.
set(QUORVANE_PCH_LIBRARY_HEADERS
  <algorithm> <chrono> <coroutine> <cstdint> <deque> <functional> <map> <memory> <optional> <set>
  <stdexcept> <string> <string_view> <utility> <vector>
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QVariant>
  <QtCore/QPointer> <QtCore/QList> <QtCore/QHash> <QtCore/QMap> <QtCore/QSet> <QtCore/QUrl> <QtCore/QDir>
  <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QDateTime> <QtCore/QRegularExpression> <QtCore/QTimer>
  <QtCore/QCoreApplication> <QtCore/QLoggingCategory>
  <qcoro/qcorotask.h>)
set(QUORVANE_PCH_TEST_HEADERS
  ${QUORVANE_PCH_LIBRARY_HEADERS}
  <gtest/gtest.h> <gmock/gmock.h>
  <support/await_task.h> <support/fake_server.h> <support/temp_app_folder.h>)

# Gives every target of ours that links Qt its kind's precompiled header. Qt-free targets (the units the
# cross build compiles too) and targets whose QUORVANE_PCH property is OFF get none. Called once, after
# every folder has been added.
function(quorvane_precompiled_headers)
  get_property(own GLOBAL PROPERTY QUORVANE_OWN_TARGETS)
  list(REMOVE_DUPLICATES own)
  _quorvane_moc_where_needed(${own})
  _quorvane_moc_without_system_headers()
  _quorvane_resource_trees_apart()
  quorvane_unity_builds(${own})
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT TARGET Qt6::Core)
    return()
  endif()
  set(anchor "${CMAKE_SOURCE_DIR}/cmake/pch_anchor.cpp")
  # The owners link only Qt Core, so that they define no macro a user of their header might lack.
  add_library(quorvane_pch_library OBJECT "${anchor}")
  target_link_libraries(quorvane_pch_library PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
  target_precompile_headers(quorvane_pch_library PRIVATE ${QUORVANE_PCH_LIBRARY_HEADERS})
  set(owners quorvane_pch_library)
  get_property(tests GLOBAL PROPERTY QUORVANE_TEST_TARGETS)
  if(tests)
    add_library(quorvane_pch_test OBJECT "${anchor}")
    target_link_libraries(quorvane_pch_test PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json
      GTest::gmock)
    target_precompile_headers(quorvane_pch_test PRIVATE ${QUORVANE_PCH_TEST_HEADERS})
    list(APPEND owners quorvane_pch_test)
  endif()
  foreach(owner IN LISTS owners)
    target_include_directories(${owner} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/app/src")
    # The fake server's header uses Qt Network.
    target_include_directories(${owner} PRIVATE $<TARGET_PROPERTY:Qt6::Network,INTERFACE_INCLUDE_DIRECTORIES>)
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endforeach()

  get_property(own GLOBAL PROPERTY QUORVANE_OWN_TARGETS)
  list(REMOVE_DUPLICATES own)
  foreach(target IN LISTS own)
    get_target_property(enabled ${target} QUORVANE_PCH)
    if(enabled STREQUAL "OFF")
      continue()
    endif()
    _quorvane_links_qt(${target} qt)
    if(NOT qt)
      continue()
    endif()
    if(target IN_LIST tests)
      target_precompile_headers(${target} REUSE_FROM quorvane_pch_test)
    else()
      target_precompile_headers(${target} REUSE_FROM quorvane_pch_library)
      # A QML module compiles its QML files to C++ in a target of its own.
      if(TARGET ${target}_qmlcache)
        target_precompile_headers(${target}_qmlcache REUSE_FROM quorvane_pch_library)
        _quorvane_moc_without_pch(${target}_qmlcache)
      endif()
    endif()
    _quorvane_moc_without_pch(${target})
  endforeach()
endfunction()

# Without batches, the file that gathers a target's moc output compiles without the precompiled header:
# loading the header costs more than parsing the Qt Core headers the moc output needs. (In a batched
# target that file is compiled inside the last batch, see quorvane_unity_builds.)
function(_quorvane_moc_without_pch target)
  get_target_property(automoc ${target} AUTOMOC)
  get_target_property(batched ${target} QUORVANE_MOC_BATCHED)
  if(NOT automoc OR batched)
    return()
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp" TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# AUTOMOC (and AUTOUIC, which qt_standard_project_setup turns on with it) only where moc has work: every
# target with either runs an autogen step that scans all its files and asks the compiler for its macros,
# and compiles a file of moc output, even when no class needs moc. A target keeps AUTOMOC when one of its
# sources, or the header of the same name beside it, names a macro moc handles or includes moc output;
# also when a source cannot be read yet (made at build time), and always for QML modules (their type
# registration reads moc's output).
set(_QUORVANE_MOC_MACROS "Q_OBJECT|Q_GADGET|Q_GADGET_EXPORT|Q_NAMESPACE|Q_NAMESPACE_EXPORT|Q_PLUGIN_METADATA|QML_ELEMENT|QML_NAMED_ELEMENT|#[ \t]*include[ \t]*[\"<](moc_[^\">]*\\.cpp|[^\">]*\\.moc)[\">]")
function(_quorvane_moc_where_needed)
  foreach(target IN LISTS ARGN)
    # The helper targets beside a target (compiled resources, the QML cache, the link of a QML module's
    # registration) hold only generated code that moc has nothing to do with.
    set(helpers ${target}_qmlcache ${target}_registration_link)
    foreach(n RANGE 1 64)
      if(NOT TARGET ${target}_resources_${n})
        break()
      endif()
      list(APPEND helpers ${target}_resources_${n})
    endforeach()
    foreach(helper IN LISTS helpers)
      if(TARGET ${helper})
        set_target_properties(${helper} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
      endif()
    endforeach()
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(qml_uri ${target} QT_QML_MODULE_URI)
    if(NOT automoc OR qml_uri)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(needed FALSE)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        set(needed TRUE)
        break()
      endif()
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${source_dir}/${source}")
      endif()
      if(NOT EXISTS "${source}")
        set(needed TRUE)
        break()
      endif()
      get_filename_component(dir "${source}" DIRECTORY)
      get_filename_component(base "${source}" NAME_WLE)
      foreach(file IN ITEMS "${source}" "${dir}/${base}.h" "${dir}/${base}.hpp" "${dir}/${base}_p.h")
        if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
          file(STRINGS "${file}" hits REGEX "${_QUORVANE_MOC_MACROS}" LIMIT_COUNT 1)
          if(hits)
            set(needed TRUE)
            break()
          endif()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    endif()
  endforeach()
endfunction()

# moc reads every header a header includes, for the macros it defines, through the include path AUTOMOC
# gives it, which ends with the compiler's own folders: each run then read the standard library's headers
# too (a second of CPU, three quarters of it there), which define nothing moc needs and no class it could
# know. Every AUTOMOC target (ours and those Qt adds) runs moc through a small script that leaves those
# folders out; the moc output is the same byte for byte. The script is written only when its text changes,
# so that autogen steps do not run again after each configuration.
function(_quorvane_moc_without_system_headers)
  if(NOT TARGET Qt6::moc OR NOT CMAKE_HOST_UNIX)
    return()
  endif()
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  if(NOT moc)
    get_target_property(moc Qt6::moc LOCATION)
  endif()
  set(skipped "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND skipped "    \"-I${dir}\") continue ;;\n")
  endforeach()
  set(wrapper "${CMAKE_BINARY_DIR}/quorvane-moc")
  file(CONFIGURE OUTPUT "${wrapper}" @ONLY CONTENT "#!/bin/sh
# moc without the compiler's own include folders (see cmake/helpers.cmake).
for arg do
  shift
  case \"$arg\" in
@skipped@  esac
  set -- \"$@\" \"$arg\"
done
exec \"@moc@\" \"$@\"
")
  file(CHMOD "${wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  _quorvane_every_target(targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}")
    endif()
  endforeach()
endfunction()

# Sets `out` to every target defined in the tree so far, folder by folder.
function(_quorvane_every_target out)
  set(every)
  set(dirs "${CMAKE_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND every ${targets})
  endwhile()
  set(${out} "${every}" PARENT_SCOPE)
endfunction()

# The host program and the window plug-in read the same start-up list as the application library
# (`start_order.txt`, below), for their own functions a start runs.
function(quorvane_start_ordered_link target)
  if(QUORVANE_START_ORDERED)
    target_link_options(${target} PRIVATE "LINKER:-z,keep-text-section-prefix"
      "LINKER:--symbol-ordering-file=${CMAKE_BINARY_DIR}/start_order.txt" "LINKER:--no-warn-symbol-ordering")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${CMAKE_BINARY_DIR}/start_order.txt")
  endif()
endfunction()

# What every start reads of the compiled resources, wherever their files sit: each resource file's tree and
# name table (a resource lookup walks those of every registered file, 46 in the application).
# Their sources put each such table in a section of its own, and `start_order.txt` of the build folder lists
# them for the application's link, which places them together: at start each lay beside other data, and the
# kernel maps the 64 KiB around every page touched.
function(_quorvane_resource_trees_apart)
  set(order "_ZL18qt_resource_struct\n_ZL16qt_resource_name\n")
  if(QUORVANE_START_ORDERED)
    string(APPEND order "_ZL16qt_resource_data\n")
  endif()
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  _quorvane_every_target(targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      set(apart OFF)
      if(source MATCHES "/\\.rcc/qrc_[^/]*\\.cpp$")
        set(apart ON)
        # A QML module's sources are never read where their compiled units are in the library: their data, named
        # apart, stays where it falls, and the other resources' data (pictures, module directories, catalogues:
        # what is read) is listed first by its name, together instead of between the sources.
        if(QUORVANE_START_ORDERED AND source MATCHES "_raw_qml_[0-9]+\\.cpp$")
          set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
            qt_resource_data=qt_resource_data_of_qml_sources)
        endif()
      endif()
      if(apart)
        set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -fdata-sections)
      endif()
    endforeach()
  endforeach()
  # The functions a start runs, from a profile of the release build (tools/bench/start_functions.py), then those
  # the signed-in home, the conversations and the rest's refreshes run besides: signed in, the code that runs
  # lies together after the start's instead of spread page by page through the whole text, and the start's
  # own order (first) is unchanged.
  if(QUORVANE_START_ORDERED)
    foreach(list start_functions signed_in_functions)
      set(functions "${CMAKE_SOURCE_DIR}/app/main/${list}.txt")
      set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${functions}")
      file(READ "${functions}" listed)
      string(APPEND order "${listed}")
    endforeach()
  endif()
  set(file "${CMAKE_BINARY_DIR}/start_order.txt")
  if(EXISTS "${file}")
    file(READ "${file}" written)
  endif()
  if(NOT written STREQUAL order)
    file(WRITE "${file}" "${order}")
  endif()
endfunction()

# Unity builds: each of our targets compiles its sources in batches of QUORVANE_UNITY_BATCH files, one
# compiler run per batch. Every run pays a fixed price (starting the compiler, loading the precompiled
# header, parsing the headers the header does not hold, instantiating the same templates again), which a
# batch pays once. Files of one target therefore share one translation unit: names at file scope (anonymous
# namespaces, statics, macros) must differ between the files of a target; rename a clashing helper rather
# than opting its file out. A file that cannot share (it defines a macro the headers read, for instance)
# sets the source property SKIP_UNITY_BUILD_INCLUSION; a target sets UNITY_BUILD OFF. Configure with
# -DQUORVANE_UNITY_BUILD=OFF (and -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON) to check that every file
# compiles on its own.
option(QUORVANE_UNITY_BUILD "Compile each target's sources in batches (unity builds)" ON)
set(QUORVANE_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")
function(quorvane_unity_builds)
  if(NOT QUORVANE_UNITY_BUILD)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity STREQUAL "OFF")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVANE_UNITY_BATCH})
    # g++ warns when a type defined outside the main file (a header, it assumes) holds one from an
    # anonymous namespace; in a batch every source but the batch file counts as such, coroutine frames
    # included, so the warning only repeats what the batching does (a build without batches still has it).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # The target's moc output joins its last batch: compiled alone, it parsed again every header of the
    # target's Qt classes (Qt Quick, Qml…), which the batch has already parsed for the sources. A small
    # file of ours includes the file autogen writes, which is then no longer compiled on its own.
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set(moc_output "${binary_dir}/${target}_autogen/mocs_compilation.cpp")
      set(moc_batch_file "${binary_dir}/${target}_moc_batch.cpp")
      file(CONFIGURE OUTPUT "${moc_batch_file}" CONTENT "// The moc output of ${target}, compiled in the target's last batch.\n#include \"${moc_output}\"\n")
      target_sources(${target} PRIVATE "${moc_batch_file}")
      set_source_files_properties("${moc_batch_file}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
      set_source_files_properties("${moc_output}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      set_target_properties(${target} PROPERTIES QUORVANE_MOC_BATCHED ON)
    endif()
    # The QML files compiled to C++ (each in a namespace of its own) batch as well: every one of them
    # parses Qt Qml's private headers, which the precompiled header does not hold.
    if(TARGET ${target}_qmlcache)
      set_target_properties(${target}_qmlcache PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVANE_UNITY_BATCH})
    endif()
  endforeach()
endfunction()

# Sets out_var to TRUE when the target links Qt, directly or through our own libraries.
function(_quorvane_links_qt target out_var)
  get_property(known GLOBAL PROPERTY _QUORVANE_LINKS_QT_${target} SET)
  if(known)
    get_property(result GLOBAL PROPERTY _QUORVANE_LINKS_QT_${target})
    set(${out_var} ${result} PARENT_SCOPE)
    return()
  endif()
  set(result FALSE)
  get_target_property(deps ${target} LINK_LIBRARIES)
  foreach(dep IN LISTS deps)
    if(dep MATCHES "^Qt6::")
      set(result TRUE)
      break()
    endif()
    if(TARGET ${dep})
      get_target_property(imported ${dep} IMPORTED)
      if(NOT imported)
        _quorvane_links_qt(${dep} dep_qt)
        if(dep_qt)
          set(result TRUE)
          break()
        endif()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _QUORVANE_LINKS_QT_${target} ${result})
  set(${out_var} ${result} PARENT_SCOPE)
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
