# ravlo_check_link_graph([LAYERS <folder>...]): stops the configuration when a library of
# ours links, directly or through other libraries of ours, back into a library that links
# it. Such a cycle of static libraries links only by luck of the link order and hides which
# layer owns what. It also makes each shared library of ours link with every symbol it uses
# resolved, and stops at a link to a name that is neither a target of this configuration
# nor a system library.
# LAYERS names top-level folders from the lowest layer up, folders of one layer joined by
# "+" (pages+more+pages); a library of one of them may not reach a library of a layer
# named after its own: a core that links its pages is a layer in name only.

function(_ravlo_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _ravlo_targets_below("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Stops the configuration when <item>, linked by <target>, is neither a target of this
# configuration nor a library the system's linker would find.
function(_ravlo_check_link_item target item)
  # Targets, linker flags, generator expressions and full paths name what they link.
  # A link made from another folder's CMakeLists comes between "::@(...)" markers.
  if(item STREQUAL "" OR TARGET "${item}" OR item MATCHES "^-" OR item MATCHES "\\$<" OR item MATCHES "^::@"
     OR item MATCHES "^(debug|optimized|general)$" OR IS_ABSOLUTE "${item}")
    return()
  endif()
  if(NOT item MATCHES "::")
    string(MAKE_C_IDENTIFIER "${item}" id)
    find_library(RAVLO_SYSTEM_LIBRARY_${id} NAMES "${item}")
    if(RAVLO_SYSTEM_LIBRARY_${id})
      return()
    endif()
  endif()
  message(FATAL_ERROR "${target} links ${item}, which is neither a target of this configuration "
                      "nor a system library")
endfunction()

# The top-level folder of <target>'s CMakeLists, relative to the checked tree.
function(_ravlo_top_folder target out)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}" "${dir}")
  string(REGEX REPLACE "/.*" "" top "${relative}")
  set(${out} "${top}" PARENT_SCOPE)
endfunction()

function(ravlo_check_link_graph)
  cmake_parse_arguments(C "" "" "LAYERS" ${ARGN})
  _ravlo_targets_below("${CMAKE_CURRENT_SOURCE_DIR}" targets)
  set(libraries)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
      list(APPEND libraries ${target})
    endif()
  endforeach()

  # A shared library of ours may leave no symbol undefined: a call into a library it does
  # not link (one further up, which the graph below cannot see) fails its own link instead
  # of being resolved by whatever a program happens to load beside it. Clang's sanitizers
  # keep their runtime out of shared libraries, so their builds are left out.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (RAVLO_SANITIZE OR RAVLO_FUZZ)))
    foreach(target IN LISTS libraries)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY")
        target_link_options(${target} PRIVATE "LINKER:--no-undefined")
      endif()
    endforeach()
  endif()

  # Every name a target links must be a target of this configuration or a library the
  # system has: anything else reaches the linker as a plain -l flag and fails only when
  # that configuration is built (a test helper linked by a program built without tests).
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    set(properties INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property IN LISTS properties)
      get_target_property(items ${target} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        _ravlo_check_link_item(${target} "${item}")
      endforeach()
    endforeach()
  endforeach()

  # Each library's links to others of ours, as declared (private and public).
  foreach(library IN LISTS libraries)
    set(links)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${library} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(item IN_LIST libraries AND NOT item IN_LIST links)
          list(APPEND links ${item})
        endif()
      endforeach()
    endforeach()
    set(links_of_${library} ${links})
  endforeach()

  # Each library's layer, when its folder is named in LAYERS.
  set(index 0)
  foreach(layer IN LISTS C_LAYERS)
    string(REPLACE "+" ";" folders "${layer}")
    foreach(folder IN LISTS folders)
      set(layer_of_folder_${folder} ${index})
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  foreach(library IN LISTS libraries)
    _ravlo_top_folder(${library} folder)
    set(folder_of_${library} "${folder}")
    if(DEFINED layer_of_folder_${folder})
      set(layer_of_${library} ${layer_of_folder_${folder}})
    endif()
  endforeach()

  # Walks every library's links breadth first, remembering the way taken, and fails at
  # the first way back to where it started.
  foreach(library IN LISTS libraries)
    set(seen)
    set(queue)
    foreach(next IN LISTS links_of_${library})
      list(APPEND queue ${next})
      set(way_to_${next} "${library} -> ${next}")
    endforeach()
    while(queue)
      list(POP_FRONT queue current)
      if(current STREQUAL library)
        message(FATAL_ERROR "Link cycle between our libraries: ${way_to_${current}}")
      endif()
      if(DEFINED layer_of_${library} AND DEFINED layer_of_${current})
        if(layer_of_${current} GREATER layer_of_${library})
          message(FATAL_ERROR "A library links a layer above its own: ${way_to_${current}} "
                              "(${folder_of_${library}}/ reaches ${folder_of_${current}}/)")
        endif()
      endif()
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      foreach(next IN LISTS links_of_${current})
        if(NOT next IN_LIST seen)
          list(APPEND queue ${next})
          if(NOT DEFINED way_to_${next} OR next STREQUAL library)
            set(way_to_${next} "${way_to_${current}} -> ${next}")
          endif()
        endif()
      endforeach()
    endwhile()
    foreach(target IN LISTS libraries)
      unset(way_to_${target})
    endforeach()
  endforeach()
endfunction()
