# The cross build must compile every Windows source of the tree: a file under a win32/ folder that no target
# of this build takes is code that nothing builds or tests, so the configure step stops on it. The glob is
# checked again at every build, so a new file is caught without a manual re-configure.

# Windows sources whose cross-built target is still to come. An entry that a target does compile is refused
# too, so the list cannot go stale: remove the line when its target arrives.
set(QUORVANE_WINDOWS_SOURCES_AWAITING_A_TARGET
)

# Appends to `out` the absolute path of every source of every target defined in `dir` and below.
function(_quorvane_compiled_sources dir out)
  set(found "${${out}}")
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(NOT sources)
      continue()
    endif()
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue() # generator expressions (objects of other targets) name no file of their own
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE absolute)
      list(APPEND found "${absolute}")
    endforeach()
  endforeach()
  get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _quorvane_compiled_sources("${child}" found)
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(quorvane_check_windows_sources)
  # Source folders only: build trees (with their Wine prefixes) and hidden folders are not the tree's code.
  file(GLOB top LIST_DIRECTORIES true RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/*")
  set(windows_sources)
  foreach(entry IN LISTS top)
    if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${entry}" OR entry MATCHES "^(\\.|build|out$)")
      continue()
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
      "${CMAKE_SOURCE_DIR}/${entry}/*.c" "${CMAKE_SOURCE_DIR}/${entry}/*.cc" "${CMAKE_SOURCE_DIR}/${entry}/*.cpp")
    list(FILTER files INCLUDE REGEX "(^|/)win32/")
    list(APPEND windows_sources ${files})
  endforeach()

  set(compiled)
  _quorvane_compiled_sources("${CMAKE_SOURCE_DIR}" compiled)

  set(missing)
  set(stale)
  foreach(file IN LISTS windows_sources)
    list(FIND compiled "${CMAKE_SOURCE_DIR}/${file}" index)
    list(FIND QUORVANE_WINDOWS_SOURCES_AWAITING_A_TARGET "${file}" awaiting)
    if(index EQUAL -1 AND awaiting EQUAL -1)
      list(APPEND missing "${file}")
    elseif(NOT index EQUAL -1 AND NOT awaiting EQUAL -1)
      list(APPEND stale "${file}")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "Windows sources that no target of the cross build compiles:\n  ${text}\n"
      "Add them to a target of a folder listed in cmake/windows_units.txt, with a test run under Wine.")
  endif()
  if(stale)
    list(JOIN stale "\n  " text)
    message(FATAL_ERROR "Windows sources listed as awaiting a target are compiled now:\n  ${text}\n"
      "Remove them from QUORVANE_WINDOWS_SOURCES_AWAITING_A_TARGET in cmake/windows_sources_check.cmake.")
  endif()
  list(LENGTH windows_sources count)
  message(STATUS "Windows sources: ${count}, each compiled by the cross build")
endfunction()
