# The demo game: `demo_game` builds the data folder build/game/ from the sources under demo/
# with our own tools and places a copy of the program beside it (the program takes its own
# folder as the install folder when no installer recorded one).
if(NOT VX_PROGRAM)
  return()
endif()

file(GLOB_RECURSE vx_demo_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/*)
set(vx_demo_dir ${CMAKE_BINARY_DIR}/game)
set(vx_demo_stamp ${vx_demo_dir}/.built)

add_custom_command(
  OUTPUT ${vx_demo_stamp}
  COMMAND demo ${CMAKE_SOURCE_DIR}/demo ${vx_demo_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${vx_demo_stamp}
  DEPENDS demo ${vx_demo_sources}
  COMMENT "Building the demo game data into ${vx_demo_dir}"
  VERBATIM)

add_custom_target(demo_game
  DEPENDS ${vx_demo_stamp}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:varentioEx> ${vx_demo_dir}/
  VERBATIM)
add_dependencies(demo_game varentioEx)
