# Each row compiles one include with the include path the build gives one layer's
# library. A header of the layer itself or of a layer below must be found; a header of
# a layer above must not be: the compiler says it has no such file, so an upward
# include stops the build.
#
# cmake -DCXX=compiler -DPROBE_DIR=dir -DINCLUDES_<layer>=dir|dir|... -P UpwardIncludes.cmake

# layer | header | found (1) or not (0)
set(rows
  "Utils|Utils/LinkedList.h|1"
  "Utils|media/ByteFifo.h|0"
  "media|Utils/LinkedList.h|1"
  "media|render/geometry/Matrix.h|0"
  "media|Network/wire/P2PChunk.h|0"
  "render|Utils/LinkedList.h|1"
  "render|media/ByteFifo.h|0"
  "tutk|Network/wire/P2PChunk.h|0"
  "Network|media/ByteFifo.h|1"
  "Network|engine/WallWindows.h|0"
  "Network|render/geometry/Matrix.h|0"
  "engine|Network/wire/P2PChunk.h|1"
  "engine|render/geometry/Matrix.h|1"
  "engine|plugin/EventText.h|0"
  "plugin|engine/WallWindows.h|1")

set(failures "")
foreach(row ${rows})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 layer)
  list(GET fields 1 header)
  list(GET fields 2 found)
  string(REPLACE "|" ";" dirs "${INCLUDES_${layer}}")
  set(flags "")
  foreach(dir ${dirs})
    list(APPEND flags "-I${dir}")
  endforeach()
  set(probe ${PROBE_DIR}/probe_${layer}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only ${flags} ${probe}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${header}: No such file" missing)
  if(found AND NOT result EQUAL 0)
    string(APPEND failures "${layer} does not find ${header}, a header it may include:\n${out}\n")
  elseif(NOT found AND (result EQUAL 0 OR missing EQUAL -1))
    string(APPEND failures "${layer} finds ${header}, a header of a layer above it\n${out}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH rows count)
message(STATUS "${count} rows: every layer sees its own headers and those below, none above")
