# A test program of a layer links that layer and the layers below it, never one above:
# an edit in a low layer then relinks only the programs of that layer and of the layers
# over it. The configure stops on a program whose link closure (what it links, and what
# those link, to the end) holds the library of a layer that its own layer's library does
# not reach.
#
# vw_test_layer(PROGRAM FOLDER) marks PROGRAM as a test of the layer src/FOLDER (vw_gtest
# calls it); vw_check_test_links(), once every test folder is added, checks them all.
# The layers' libraries by folder come from vw_layer (src/CMakeLists.txt).

function(vw_test_layer program folder)
  get_property(target GLOBAL PROPERTY VW_LAYER_TARGET_${folder})
  if(NOT target)
    message(FATAL_ERROR "${program}: ${folder} names no layer of src/")
  endif()
  set_property(GLOBAL APPEND PROPERTY VW_LAYER_TEST_PROGRAMS ${program})
  set_target_properties(${program} PROPERTIES VW_TESTED_LAYER ${folder})
endfunction()

# vw_link_closure(TARGET OUT): the targets TARGET links, directly or through the targets
# it links (a static library's private links, $<LINK_ONLY:...>, included: they are on
# the program's link line too). Names that are no target (system libraries, paths) and
# other generator expressions lead nowhere further.
function(vw_link_closure target out)
  set(closure "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${current} ${property})
      if(value)
        list(APPEND links ${value})
      endif()
    endforeach()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(TARGET "${link}" AND NOT link IN_LIST closure)
        list(APPEND closure ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

function(vw_check_test_links)
  get_property(folders GLOBAL PROPERTY VW_LAYER_FOLDERS)
  set(layer_targets "")
  foreach(folder IN LISTS folders)
    get_property(target GLOBAL PROPERTY VW_LAYER_TARGET_${folder})
    list(APPEND layer_targets ${target})
  endforeach()
  get_property(programs GLOBAL PROPERTY VW_LAYER_TEST_PROGRAMS)
  set(failures "")
  foreach(program IN LISTS programs)
    get_target_property(folder ${program} VW_TESTED_LAYER)
    get_property(own GLOBAL PROPERTY VW_LAYER_TARGET_${folder})
    vw_link_closure(${own} allowed)
    vw_link_closure(${program} linked)
    # A program that seems to link nothing of its layer was walked wrongly: saying that
    # keeps this check from passing for a closure it could not read.
    if(NOT own IN_LIST linked)
      string(APPEND failures "${program} tests ${folder} but does not link ${own}\n")
    endif()
    foreach(target IN LISTS linked)
      if(target IN_LIST layer_targets AND NOT target STREQUAL own AND NOT target IN_LIST allowed)
        string(APPEND failures "${program} tests ${folder} and links ${target}, a layer that ${own} does not link\n")
      endif()
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "test programs linking above their layer:\n${failures}"
      "Link the layer's fixtures (tests/support/CMakeLists.txt), or move the test to the folder of the "
      "layer whose code it drives.")
  endif()
  list(LENGTH programs count)
  message(STATUS "${count} test programs link their own layer and those below it, none above")
endfunction()
