# Every library the layers link, found once and gathered in vx_deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(VX_PKG REQUIRED IMPORTED_TARGET
  sdl2 x11 vorbisfile vorbis vorbisenc ogg json-c freetype2 fontconfig libpng libjpeg)
# FFmpeg: the program loads it at run time when a movie or a compressed WAV needs it (see
# platform/media/FFmpegLibrary.h), so only its headers are used there; the data builders,
# which encode test movies and WAV files, link it.
pkg_check_modules(VX_FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)

add_library(vx_deps INTERFACE)
target_link_libraries(vx_deps INTERFACE PkgConfig::VX_PKG ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(vx_deps INTERFACE ${VX_FFMPEG_INCLUDE_DIRS})
# stb_image is header-only (libstb-dev).
target_include_directories(vx_deps INTERFACE /usr/include/stb)

# pixman: only the graphics benchmark links it, as the reference its drawing is measured against.
if(VX_BENCH)
  pkg_check_modules(VX_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
endif()
