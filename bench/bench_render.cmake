# Render benchmarks: include(bench_render.cmake) from bench/CMakeLists.txt. They use the
# offscreen GL context of the test support library, so they exist only with the tests.
if(TARGET vw_test_support)
  file(GLOB VW_BENCH_RENDER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/bench_render_*.cpp)
  foreach(source ${VW_BENCH_RENDER_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE videowall_core vw_test_support)
  endforeach()
endif()
