# The floors of the program's folders, kept by the build.
#
# Every library and program of ours links the libraries of the floors below
# it, and only those: a call against the floors fails to link. Includes are
# checked as well, since a header can be used without a call: each source
# file of a target may include our headers only from its own target and from
# the targets it links, directly or through them. A header belongs to the
# target that compiles its .cpp file, a header without one to the target that
# compiles most of its folder's files.
#
# velno_forbid_links(<program> <target>...) fails the configuration when
# <program> links one of the targets, directly or through others.
#
# velno_check_floors(<target>...) writes the table of the given targets (call
# it once every target is defined) and adds `velno_floors` to the build, which
# fails with every include against the floors listed.

# The velno_* targets <target> links, directly or through others.
function(velno_linked_targets target out)
  set(seen "")
  set(todo "${target}")
  while(todo)
    list(POP_FRONT todo current)
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(public ${current} INTERFACE_LINK_LIBRARIES)
    if(public)
      list(APPEND links ${public})
    endif()
    foreach(link IN LISTS links)
      if(link MATCHES "^velno" AND TARGET ${link} AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND todo ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(velno_forbid_links program)
  velno_linked_targets(${program} linked)
  foreach(target IN LISTS ARGN)
    if(target IN_LIST linked)
      message(FATAL_ERROR "${program} must not link ${target}, but links: ${linked}")
    endif()
  endforeach()
endfunction()

function(velno_check_floors)
  set(table "")
  set(checked "")
  foreach(target IN LISTS ARGN)
    velno_linked_targets(${target} linked)
    string(APPEND table "T ${target} ${linked}\n")
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|hpp)$")
        continue()
      endif()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
      string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
      if(relative MATCHES "^\\.\\." OR in_build EQUAL 0)
        continue()  # written by the build
      endif()
      string(APPEND table "F ${relative} ${target}\n")
      list(APPEND checked "${path}")
    endforeach()
  endforeach()
  # Headers are checked too, each as a file of the target it belongs to.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/*.hpp" "${CMAKE_SOURCE_DIR}/tools/*.hpp")
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${header}")
    string(APPEND table "H ${relative}\n")
  endforeach()
  set(table_file "${CMAKE_BINARY_DIR}/floors.txt")
  file(WRITE "${table_file}" "${table}")
  add_custom_command(
    OUTPUT "${CMAKE_BINARY_DIR}/floors.stamp"
    COMMAND ${CMAKE_COMMAND} -DTABLE=${table_file} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DSTAMP=${CMAKE_BINARY_DIR}/floors.stamp -P ${CMAKE_SOURCE_DIR}/cmake/check_floors.cmake
    DEPENDS "${CMAKE_SOURCE_DIR}/cmake/check_floors.cmake" "${table_file}" ${checked} ${headers}
    COMMENT "Checking the includes against the floors"
    VERBATIM)
  add_custom_target(velno_floors ALL DEPENDS "${CMAKE_BINARY_DIR}/floors.stamp")
endfunction()
