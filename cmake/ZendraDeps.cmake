find_package(PkgConfig REQUIRED)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)

find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)
add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
set_target_properties(FreeImage::FreeImage PROPERTIES
  IMPORTED_LOCATION ${FREEIMAGE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FREEIMAGE_INCLUDE_DIR})

# FLTK by a plain header and library lookup: Debian's FLTK CMake package
# refers to programs (fluid) that libfltk1.3-dev does not install.
find_path(FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
find_library(FLTK_LIBRARY fltk REQUIRED)
add_library(Zendra::FLTK UNKNOWN IMPORTED)
set_target_properties(Zendra::FLTK PROPERTIES
  IMPORTED_LOCATION ${FLTK_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FLTK_INCLUDE_DIR})

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
if(ZENDRA_BENCH)
  find_package(benchmark REQUIRED)
endif()
