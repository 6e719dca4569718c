# The demo game: `demo_game` builds the data folder build/game/ from the sources under demo/
# with our own tools, registers it as the install folder and places the program beside it.
if(NOT VX_PROGRAM)
  return()
endif()

file(GLOB_RECURSE vx_demo_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/*)
set(vx_demo_dir ${CMAKE_BINARY_DIR}/game)
set(vx_demo_stamp ${vx_demo_dir}/.built)

add_custom_command(
  OUTPUT ${vx_demo_stamp}
  COMMAND demo --register ${CMAKE_SOURCE_DIR}/demo ${vx_demo_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${vx_demo_stamp}
  DEPENDS demo ${vx_demo_sources}
  COMMENT "Building the demo game data into ${vx_demo_dir}"
  VERBATIM)

add_custom_target(demo_game
  DEPENDS ${vx_demo_stamp}
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:varentioEx> ${vx_demo_dir}/varentioEx
  VERBATIM)
add_dependencies(demo_game varentioEx)
