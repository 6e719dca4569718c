# Every library the layers link, found once and gathered in vx_deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(VX_PKG REQUIRED IMPORTED_TARGET
  sdl2 x11 vorbisfile vorbis vorbisenc ogg json-c freetype2 fontconfig
  libavformat libavcodec libavutil libswscale libswresample libpng libjpeg)

add_library(vx_deps INTERFACE)
target_link_libraries(vx_deps INTERFACE PkgConfig::VX_PKG ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
# stb_image is header-only (libstb-dev).
target_include_directories(vx_deps INTERFACE /usr/include/stb)

# pixman: only the graphics benchmark links it, as the reference its drawing is measured against.
if(VX_BENCH)
  pkg_check_modules(VX_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
endif()
