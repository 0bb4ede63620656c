# The installed package: headers under include/morvain/, the static libraries, the
# programs, the CMake package files (Morvain::framework) and morvain.pc. Every
# target of the tree that the package holds is named in this file and nowhere else.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# What a framework program links, in link order (users of a library before it).
# Their include paths in the tree must be $<BUILD_INTERFACE:...>: installed, only
# those set below hold.
# On Windows the real Win32 and DirectDraw stand behind the display: no backend of ours.
set(MORVAIN_PACKAGE_LIBRARIES morvain_runtime morvain_display morvain_scene morvain_pixels morvain_cpu morvain_image)
if(NOT WIN32)
  list(APPEND MORVAIN_PACKAGE_LIBRARIES morvain_platform_sdl)
endif()
set(MORVAIN_PACKAGE_PROGRAMS morvain morvain-assets morvain-capture)
set(MORVAIN_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvain)
set(MORVAIN_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/morvain)

# Morvain::framework: the framework with its backend, C++20 and the include paths.
add_library(morvain_package INTERFACE)
set_target_properties(morvain_package PROPERTIES EXPORT_NAME framework)
target_link_libraries(morvain_package INTERFACE morvain_runtime)
if(NOT WIN32)
  target_link_libraries(morvain_package INTERFACE morvain_platform_sdl)
endif()
target_compile_features(morvain_package INTERFACE cxx_std_20)
target_include_directories(morvain_package INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
add_library(Morvain::framework ALIAS morvain_package)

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
install(FILES core/framework.h core/clock.h DESTINATION ${MORVAIN_HEADER_DIR}/core)
install(FILES image/pixel.h image/slots.h image/jpeg.h DESTINATION ${MORVAIN_HEADER_DIR}/image)
install(FILES display/display.h display/convert.h display/stream_threshold.h display/pixels.h DESTINATION ${MORVAIN_HEADER_DIR}/display)

install(TARGETS ${MORVAIN_PACKAGE_LIBRARIES} morvain_platform_api morvain_package EXPORT MorvainTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${MORVAIN_PACKAGE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT MorvainTargets NAMESPACE Morvain:: DESTINATION ${MORVAIN_CONFIG_DIR})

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
foreach(library ${MORVAIN_PACKAGE_LIBRARIES})
  string(APPEND MORVAIN_PC_LIBS " -l${library}")
endforeach()
configure_file(cmake/morvain.pc.in ${PROJECT_BINARY_DIR}/morvain.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morvain.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
