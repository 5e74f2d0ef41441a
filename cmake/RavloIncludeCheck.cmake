# cmake -DROOT=<tree> -DLAYERS=<layers> -DLAYER=<n> -P RavloIncludeCheck.cmake
# Fails when a file of layer <n> (sources and tests alike) includes a header of a folder
# of a higher layer. LAYERS is the list ravlo_check_link_graph takes, its entries joined
# by "," instead of ";" (folders of one layer joined by "+"), counted from 0. An include of
# a header alone needs no link, so the link check cannot see such a breach; a page header
# included from the core would tie the core to that page all the same.
cmake_minimum_required(VERSION 3.18)

if(NOT DEFINED ROOT OR NOT DEFINED LAYERS OR NOT DEFINED LAYER)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -DLAYERS=<a,b+c,...> -DLAYER=<n> -P RavloIncludeCheck.cmake")
endif()

string(REPLACE "," ";" layers "${LAYERS}")
list(LENGTH layers count)
if(NOT LAYER LESS count)
  message(FATAL_ERROR "there is no layer ${LAYER} in ${LAYERS}")
endif()

# The folders of each layer above the checked one.
set(above)
set(index 0)
foreach(layer IN LISTS layers)
  if(index GREATER LAYER)
    string(REPLACE "+" ";" folders "${layer}")
    list(APPEND above ${folders})
  endif()
  math(EXPR index "${index} + 1")
endforeach()

list(GET layers ${LAYER} checked)
string(REPLACE "+" ";" checked "${checked}")
set(breaches)
foreach(folder IN LISTS checked)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    message(FATAL_ERROR "the layer's folder ${ROOT}/${folder} does not exist")
  endif()
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp"
       "${ROOT}/${folder}/*.c")
  foreach(file IN LISTS files)
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" top "${line}")
      if(top IN_LIST above)
        string(STRIP "${line}" line)
        list(APPEND breaches "${file}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches)
  list(JOIN breaches "\n  " shown)
  message(FATAL_ERROR "A file includes a header of a layer above its own:\n  ${shown}")
endif()
