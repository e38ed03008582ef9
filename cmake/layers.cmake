# The layers of layers.txt as libraries. Each folder's *.cpp files make quillpost_FOLDER, linked
# to the libraries of the folders right below it; its ui/ files make quillpost_FOLDER_ui over it
# and the window libraries of the folders below. A layer's sources see only the folders it may
# use (a folder of links to them is its one include folder), so an include against the order
# does not compile; a program per library links it whole over the layers below alone, so a
# call against the order does not link.

# Reads the list: QUILLPOST_LAYERS bottom to top, QUILLPOST_LAYER_<folder>_BELOW the folders
# right below each, QUILLPOST_LAYER_<folder>_USES all it may use.
function(quillpost_read_layers list_file)
  file(STRINGS ${list_file} lines REGEX "^[a-z_]+:")
  set(order)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([a-z_]+):(.*)$" matched "${line}")
    set(layer ${CMAKE_MATCH_1})
    separate_arguments(below UNIX_COMMAND "${CMAKE_MATCH_2}")
    set(uses ${below})
    foreach(lower IN LISTS below)
      if(NOT lower IN_LIST order)
        message(FATAL_ERROR "${list_file}: ${layer} uses ${lower}, which is not a line above it")
      endif()
      list(APPEND uses ${QUILLPOST_LAYER_${lower}_USES})
    endforeach()
    list(REMOVE_DUPLICATES uses)
    set(QUILLPOST_LAYER_${layer}_USES ${uses})
    set(QUILLPOST_LAYER_${layer}_USES ${uses} PARENT_SCOPE)
    set(QUILLPOST_LAYER_${layer}_BELOW ${below} PARENT_SCOPE)
    list(APPEND order ${layer})
  endforeach()
  set(QUILLPOST_LAYERS ${order} PARENT_SCOPE)
endfunction()

# The include folder of a layer's sources: links to its own source folder and to those it may use.
function(quillpost_layer_includes target layer source_root)
  set(folder ${CMAKE_BINARY_DIR}/layers/include/${layer})
  set(links ${source_root} ${layer} ${QUILLPOST_LAYER_${layer}_USES})
  set(made)
  if(EXISTS ${folder}/.links)
    file(READ ${folder}/.links made)
  endif()
  if(NOT made STREQUAL "${links}")
    file(REMOVE_RECURSE ${folder})
    file(MAKE_DIRECTORY ${folder})
    foreach(used IN ITEMS ${layer} LISTS QUILLPOST_LAYER_${layer}_USES)
      file(CREATE_LINK ${source_root}/${used} ${folder}/${used} SYMBOLIC)
    endforeach()
    file(WRITE ${folder}/.links "${links}")
  endif()
  target_include_directories(${target} PRIVATE ${folder})
endfunction()

# A program that links the library whole over the layers below it: a call from the library to a
# layer above it is an undefined reference here, though a program that links every layer would
# find it.
function(quillpost_layer_link_check library)
  set(main ${CMAKE_BINARY_DIR}/layers/link_check.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
  add_executable(${library}_link_check ${main})
  target_link_libraries(${library}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  set_target_properties(${library}_link_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layers)
endfunction()

# The core library of a layer from the given sources.
function(quillpost_add_layer layer source_root)
  add_library(quillpost_${layer} STATIC ${ARGN})
  quillpost_layer_includes(quillpost_${layer} ${layer} ${source_root})
  foreach(lower IN LISTS QUILLPOST_LAYER_${layer}_BELOW)
    target_link_libraries(quillpost_${layer} PUBLIC quillpost_${lower})
  endforeach()
endfunction()

# The window library of a layer from the given sources, over its core library and the window
# libraries of the layers it may use.
function(quillpost_add_ui_layer layer source_root)
  add_library(quillpost_${layer}_ui STATIC ${ARGN})
  quillpost_layer_includes(quillpost_${layer}_ui ${layer} ${source_root})
  if(TARGET quillpost_${layer})
    target_link_libraries(quillpost_${layer}_ui PUBLIC quillpost_${layer})
  endif()
  foreach(used IN LISTS QUILLPOST_LAYER_${layer}_USES)
    if(TARGET quillpost_${used}_ui)
      target_link_libraries(quillpost_${layer}_ui PUBLIC quillpost_${used}_ui)
    endif()
  endforeach()
endfunction()

# A program of a layer (such as cli/): it sees and links what the layer may use.
function(quillpost_layer_program target layer source_root)
  quillpost_layer_includes(${target} ${layer} ${source_root})
  foreach(lower IN LISTS QUILLPOST_LAYER_${layer}_BELOW)
    target_link_libraries(${target} PRIVATE quillpost_${lower})
  endforeach()
endfunction()
