# Installing the device library: the headers of its public surface, the static
# libraries, its README, the sample programs and theirs, a CMake package and a
# pkg-config file. Included from daderuvid/CMakeLists.txt once the targets exist.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The public headers: daderuvid.h and api/api.h, and every header of the
# project that they include, directly or through another.
pivotta_included_headers(DADERUVID_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR} daderuvid/daderuvid.h daderuvid/api/api.h)
# The list is made here, at configure time: a public header whose includes change
# configures again, so that a header it now reaches is installed too.
foreach(header ${DADERUVID_PUBLIC_HEADERS})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(RELATIVE_PATH installed ${PROJECT_SOURCE_DIR} ${header})
  get_filename_component(folder ${installed} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder} COMPONENT daderuvid)
endforeach()

# The guide for a program of one's own, beside the sample programs' README.
install(FILES ${PROJECT_SOURCE_DIR}/daderuvid/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/daderuvid
  COMPONENT daderuvid)

# The operating-system layer under the library, installed under a name of the library's.
set_target_properties(platform PROPERTIES OUTPUT_NAME daderuvid_platform)
install(TARGETS daderuvid platform EXPORT daderuvidTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT daderuvid)
install(EXPORT daderuvidTargets NAMESPACE daderuvid:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/daderuvid
  COMPONENT daderuvid)

set(DADERUVID_HAVE_ZMQ 0)
set(DADERUVID_HAVE_FFMPEG 0)
# Qt Bluetooth is the desktop radio module's own and ZeroMQ the picture stream
# module's (transport/module/): consumers link nothing of either, and find the
# modules through the run path that the package's target and the pkg-config
# file give their programs.
install(TARGETS daderuvid_qtble LIBRARY DESTINATION ${DADERUVID_MODULE_INSTALL_DIR} COMPONENT daderuvid)
if(PIVOTTA_WITH_ZMQ)
  set(DADERUVID_HAVE_ZMQ 1)
  install(TARGETS daderuvid_zmq LIBRARY DESTINATION ${DADERUVID_MODULE_INSTALL_DIR} COMPONENT daderuvid)
endif()
# FFmpeg is loaded at run time: consumers link nothing of it.
if(PIVOTTA_WITH_FFMPEG)
  set(DADERUVID_HAVE_FFMPEG 1)
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/daderuvidConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/daderuvidConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/daderuvid)
# Before 1.0 a minor version may change the interface: only the same minor
# version is accepted; from 1.0 on, the same major version.
if(DADERUVID_VERSION_MAJOR EQUAL 0)
  set(DADERUVID_COMPATIBILITY SameMinorVersion)
else()
  set(DADERUVID_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/daderuvidConfigVersion.cmake
  VERSION ${DADERUVID_VERSION} COMPATIBILITY ${DADERUVID_COMPATIBILITY})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/daderuvidConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/daderuvidConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/daderuvid COMPONENT daderuvid)

# A Qt built with reduced relocations needs its consumers compiled
# position-independent: a program compiled otherwise that reads
# QCoreApplication::instance() gets a copy of Qt's instance pointer of its own,
# which Qt never sets, and the library's loop thread then finds no application.
# Qt's CMake target gives such consumers -fPIC, its pkg-config file does not: the
# library's gives what Qt's target gives.
get_target_property(qt_core_options Qt6::Core INTERFACE_COMPILE_OPTIONS)
set(DADERUVID_PC_QT_CFLAGS)
if("-fPIC" IN_LIST qt_core_options)
  set(DADERUVID_PC_QT_CFLAGS " -fPIC")
endif()
# The pkg-config file finds its prefix from its own folder (${pcfiledir}), so a
# prefix that is copied or moved elsewhere gives its own paths, as the CMake
# package does.
file(RELATIVE_PATH DADERUVID_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/daderuvid.pc.in ${CMAKE_CURRENT_BINARY_DIR}/daderuvid.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/daderuvid.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT daderuvid)
