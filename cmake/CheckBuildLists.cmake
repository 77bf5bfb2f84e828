# Every source file in the tree is built: a *.cpp that no target lists would be a test that never runs or a
# piece of a program that quietly drops out of it, so the configure step fails and names it.
#
# Targets list their files by hand; the one glob here only finds what is on disk to compare with those lists.

# Files that no target builds on purpose, each with its reason.
set(vorlan_unbuilt_sources
  # (none yet) "path/from/the/top.cpp" "why it stands alone"
)

# Folders and files whose targets an option turns off: the check cannot see their lists in such a build.
function(vorlan_sources_left_out_by_options out)
  set(left)
  if(NOT VORLAN_FUZZ)
    list(APPEND left "fuzz/")
  endif()
  if(NOT VORLAN_BENCH)
    list(APPEND left "bench/")
  endif()
  if(NOT VORLAN_GUI)
    list(APPEND left "src/viewer/" "src/dialogs/" "tests/viewer/" "src/app/ViewerMain.cpp"
         "tools/ViewerShots.cpp" "bench/WindowBenchMain.cpp")
  endif()
  set(${out} ${left} PARENT_SCOPE)
endfunction()

# The sources of every target defined in `dir` and the folders below it, as full paths.
function(vorlan_listed_sources dir out)
  set(listed)
  set(pending ${dir})
  while(pending)
    list(POP_FRONT pending current)
    get_property(subdirs DIRECTORY ${current} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    # A list made by globbing would take in whatever lies in the folder, and drop a file as quietly.
    file(STRINGS ${current}/CMakeLists.txt globs REGEX "file[ \t]*\\([ \t]*GLOB")
    if(globs)
      message(FATAL_ERROR "${current}/CMakeLists.txt lists files with a glob; name them instead")
    endif()
    get_property(targets DIRECTORY ${current} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sourceDir ${target} SOURCE_DIR)
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE OUTPUT_VARIABLE path)
        list(APPEND listed ${path})
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${listed} PARENT_SCOPE)
endfunction()

function(vorlan_check_build_lists)
  vorlan_listed_sources(${PROJECT_SOURCE_DIR} listed)
  vorlan_sources_left_out_by_options(leftOut)
  set(exempt)
  list(LENGTH vorlan_unbuilt_sources count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
      list(GET vorlan_unbuilt_sources ${i} file)
      list(APPEND exempt ${PROJECT_SOURCE_DIR}/${file})
    endforeach()
  endif()

  file(GLOB_RECURSE onDisk LIST_DIRECTORIES false
       ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.cpp
       ${PROJECT_SOURCE_DIR}/fuzz/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.cpp)
  set(missing)
  foreach(file IN LISTS onDisk)
    cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    if(relative MATCHES "/node_modules/" OR file IN_LIST listed OR file IN_LIST exempt)
      continue()
    endif()
    set(optionOff FALSE)
    foreach(prefix IN LISTS leftOut)
      string(FIND "${relative}" "${prefix}" at)
      if(at EQUAL 0)
        set(optionOff TRUE)
      endif()
    endforeach()
    if(NOT optionOff)
      list(APPEND missing ${relative})
    endif()
  endforeach()

  if(missing)
    list(JOIN missing "\n  " names)
    message(FATAL_ERROR "These source files belong to no target: add each to the list of the program or library "
                        "it is part of (or, if it stands alone on purpose, to vorlan_unbuilt_sources in "
                        "cmake/CheckBuildLists.cmake with the reason):\n  ${names}")
  endif()
endfunction()
