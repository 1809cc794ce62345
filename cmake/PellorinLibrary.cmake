# Every folder of the program is one library, and a library's include interface is its own
# headers and nothing else. pellorin_library(<target> [INTERFACE] [SOURCES file...]
# [SUBFOLDERS folder...]) makes the library of the calling folder: its headers (and those of the
# subfolders named, which belong to it) are linked into a folder of the build tree of their own,
# under their path from the source root, so they are still included as "netbios/nb_commands.h";
# that folder is the library's one include directory. A file that includes the header of a
# library its own target does not link therefore fails to build.
function(pellorin_library target)
  cmake_parse_arguments(arg "INTERFACE" "" "SOURCES;SUBFOLDERS" ${ARGN})
  if(arg_INTERFACE)
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  else()
    add_library(${target} STATIC ${arg_SOURCES})
    set(scope PUBLIC)
    set_property(GLOBAL APPEND PROPERTY PELLORIN_LIBRARIES ${target})
  endif()

  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(stage ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${stage})
  foreach(sub "" ${arg_SUBFOLDERS})
    set(from ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
    set(to ${stage}/${folder}/${sub})
    file(MAKE_DIRECTORY ${to})
    file(GLOB headers CONFIGURE_DEPENDS ${from}/*.h ${from}/*.xpm)
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${to}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} ${scope} ${stage})
endfunction()

# pellorin_include_tree(folder...): the sources of the calling directory may include the files
# of these top folders (tests, bench) as "<folder>/...", and nothing else of the source tree
# except through the libraries they link.
function(pellorin_include_tree)
  foreach(folder ${ARGN})
    set(stage ${CMAKE_BINARY_DIR}/include/tree_${folder})
    file(MAKE_DIRECTORY ${stage})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
    include_directories(${stage})
  endforeach()
endfunction()
