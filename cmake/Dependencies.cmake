find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Svg Test)
find_package(exiv2 REQUIRED CONFIG)
find_package(libheif REQUIRED CONFIG)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
find_package(GTest REQUIRED)

# Debian ships no CMake config for OpenCV without the full -dev package: find the parts we use by hand.
find_path(OPENCV_INCLUDE_DIR opencv2/dnn.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(part core imgproc dnn)
  find_library(OPENCV_${part}_LIBRARY opencv_${part} REQUIRED)
  list(APPEND OPENCV_LIBRARIES ${OPENCV_${part}_LIBRARY})
endforeach()
add_library(corvalen_opencv INTERFACE)
target_include_directories(corvalen_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(corvalen_opencv INTERFACE ${OPENCV_LIBRARIES})

# The updater: minisign signatures through libsodium, release archives through libarchive.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(LibArchive REQUIRED)
