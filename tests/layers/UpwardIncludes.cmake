# Each row compiles one include with the include path the build gives one library of
# the layers: a layer (media), or a folder of the two layers built one library per
# folder (render/window). A header of the library itself or of one below it must be
# found; a header above it, or beside it in its layer, must not be: the compiler says it
# has no such file, so an include against the direction stops the build.
#
# cmake -DCXX=compiler -DPROBE_DIR=dir -DINCLUDES_<folder>=dir|dir|... -P UpwardIncludes.cmake

# library's folder | header | found (1) or not (0)
set(rows
  "Utils|Utils/LinkedList.h|1"
  "Utils|media/ByteFifo.h|0"
  "media|Utils/LinkedList.h|1"
  "media|render/geometry/Matrix.h|0"
  "media|Network/wire/P2PChunk.h|0"
  "render/geometry|Utils/LinkedList.h|1"
  "render/geometry|media/ByteFifo.h|0"
  "tutk|Network/wire/P2PChunk.h|0"
  "Network/wire|media/ByteFifo.h|1"
  "Network/tables|engine/WallWindows.h|0"
  "Network/tables|render/geometry/Matrix.h|0"
  "engine|Network/wire/P2PChunk.h|1"
  "engine|Network/tables/ConnectManager2.h|1"
  "engine|render/geometry/Matrix.h|1"
  "engine|render/window/ViewModes.h|1"
  "engine|render/motion/GPUMotionTracking.h|1"
  "engine|plugin/EventText.h|0"
  "plugin|engine/WallWindows.h|1"
  # render: window and motion over surfaces, surfaces over geometry and shaders
  "render/geometry|render/geometry/Matrix.h|1"
  "render/geometry|render/shaders/FlatShaders.h|0"
  "render/geometry|render/surfaces/ISurface.h|0"
  "render/geometry|render/window/ViewModes.h|0"
  "render/shaders|render/shaders/FlatShaders.h|1"
  "render/shaders|render/geometry/Matrix.h|0"
  "render/shaders|render/surfaces/ISurface.h|0"
  "render/surfaces|render/geometry/Matrix.h|1"
  "render/surfaces|render/shaders/FlatShaders.h|1"
  "render/surfaces|render/window/ViewModes.h|0"
  "render/surfaces|render/motion/GPUMotionTracking.h|0"
  "render/window|render/surfaces/ISurface.h|1"
  "render/window|render/geometry/Matrix.h|1"
  "render/window|render/motion/GPUMotionTracking.h|0"
  "render/motion|render/surfaces/ProgramCache.h|1"
  "render/motion|render/window/ViewModes.h|0"
  # Network: tables over connection over connectors over wire
  "Network/wire|Network/connectors/VXP2PManager.h|0"
  "Network/connectors|Network/wire/P2PChunk.h|1"
  "Network/connectors|Network/connection/VXConnect.h|0"
  "Network/connection|Network/connectors/VXP2PManager.h|1"
  "Network/connection|Network/tables/ConnectManager2.h|0"
  "Network/tables|Network/connection/VXConnect.h|1"
  "Network/tables|Network/wire/P2PChunk.h|1")

set(failures "")
foreach(row ${rows})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 folder)
  list(GET fields 1 header)
  list(GET fields 2 found)
  # A row whose library the build does not name would pass every "not found" unseen.
  if(NOT DEFINED INCLUDES_${folder})
    string(APPEND failures "${folder}: no library of the layers compiles that folder\n")
    continue()
  endif()
  string(REPLACE "|" ";" dirs "${INCLUDES_${folder}}")
  set(flags "")
  foreach(dir ${dirs})
    list(APPEND flags "-I${dir}")
  endforeach()
  string(REPLACE "/" "_" probe_name ${folder})
  set(probe ${PROBE_DIR}/probe_${probe_name}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only ${flags} ${probe}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${header}: No such file" missing)
  if(found AND NOT result EQUAL 0)
    string(APPEND failures "${folder} does not find ${header}, a header it may include:\n${out}\n")
  elseif(NOT found AND (result EQUAL 0 OR missing EQUAL -1))
    string(APPEND failures "${folder} finds ${header}, a header above it or beside it\n${out}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH rows count)
message(STATUS "${count} rows: every layer and folder sees its own headers and those below, none above or beside")
