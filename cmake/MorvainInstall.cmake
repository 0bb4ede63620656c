# The installed package: headers under include/morvain/, the framework's static
# libraries, the programs, the CMake package files (Morvain::framework) and
# morvain.pc. Every target of the tree that the package holds is named in this file
# and nowhere else; the demo's scene is not among them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# What a framework program links, in link order (users of a library before it).
# Their include paths in the tree must be $<BUILD_INTERFACE:...>: installed, only
# those set below hold.
# morvain_platform comes last: our backend, or on Windows the system's libraries.
set(MORVAIN_PACKAGE_LIBRARIES morvain_runtime morvain_display morvain_pixels morvain_cpu morvain_image)
set(MORVAIN_PACKAGE_PROGRAMS morvain morvain-assets morvain-capture)
set(MORVAIN_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvain)
set(MORVAIN_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/morvain)

# Morvain::framework: the framework target of runtime/, with the installed include path.
set_target_properties(morvain_framework PROPERTIES EXPORT_NAME framework)
target_include_directories(morvain_framework INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
add_library(Morvain::framework ALIAS morvain_framework)

# Our windows.h, ddraw.h and mmsystem.h live in a folder of their own, on the
# include path only where they stand in for the real ones.
set(MORVAIN_PLATFORM_HEADER_DIR ${MORVAIN_HEADER_DIR}/platform)
if(NOT WIN32)
  target_include_directories(morvain_platform_api INTERFACE $<INSTALL_INTERFACE:${MORVAIN_PLATFORM_HEADER_DIR}>)
  install(FILES platform/include/windows.h platform/include/ddraw.h platform/include/mmsystem.h
          DESTINATION ${MORVAIN_PLATFORM_HEADER_DIR})
endif()

# The public headers keep the tree's folders, so that they include each other
# by the same relative paths in the tree and installed.
install(FILES include/morvain/framework.h DESTINATION ${MORVAIN_HEADER_DIR})
install(FILES runtime/framework.h runtime/clock.h runtime/trig.h DESTINATION ${MORVAIN_HEADER_DIR}/runtime)
install(FILES image/pixel.h image/slots.h image/jpeg.h DESTINATION ${MORVAIN_HEADER_DIR}/image)
install(FILES display/display.h display/convert.h display/stream_threshold.h display/pixels.h DESTINATION ${MORVAIN_HEADER_DIR}/display)

install(TARGETS ${MORVAIN_PACKAGE_LIBRARIES} morvain_platform morvain_platform_api morvain_framework
        EXPORT MorvainTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${MORVAIN_PACKAGE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT MorvainTargets NAMESPACE Morvain:: DESTINATION ${MORVAIN_CONFIG_DIR})

# The platform's own needs (platform/CMakeLists.txt), for both package files.
configure_package_config_file(cmake/MorvainConfig.cmake.in ${PROJECT_BINARY_DIR}/MorvainConfig.cmake
                              INSTALL_DESTINATION ${MORVAIN_CONFIG_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MorvainConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MorvainConfig.cmake ${PROJECT_BINARY_DIR}/MorvainConfigVersion.cmake
        DESTINATION ${MORVAIN_CONFIG_DIR})

# morvain.pc finds the prefix from its own place, so --prefix at install time holds.
file(RELATIVE_PATH MORVAIN_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MORVAIN_PC_TO_PREFIX "${MORVAIN_PC_TO_PREFIX}")
set(MORVAIN_PC_LIBS "")
get_target_property(platform_type morvain_platform TYPE)
if(platform_type STREQUAL STATIC_LIBRARY)
  list(APPEND MORVAIN_PACKAGE_LIBRARIES morvain_platform)
endif()
foreach(library ${MORVAIN_PACKAGE_LIBRARIES})
  string(APPEND MORVAIN_PC_LIBS " -l${library}")
endforeach()
foreach(library ${MORVAIN_PLATFORM_PC_LIBS})
  string(APPEND MORVAIN_PC_LIBS " ${library}")
endforeach()
set(MORVAIN_PC_CFLAGS "-I\${includedir}")
if(NOT WIN32)
  string(APPEND MORVAIN_PC_CFLAGS " -I\${includedir}/morvain/platform")
endif()
string(STRIP "${MORVAIN_PLATFORM_PC_REQUIRES} libjpeg" MORVAIN_PC_REQUIRES)
configure_file(cmake/morvain.pc.in ${PROJECT_BINARY_DIR}/morvain.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morvain.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
