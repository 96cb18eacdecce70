# The installed package: a CMake package (find_package(Skarvel) gives
# Skarvel::skarvel) and a pkg-config file, both relocatable, so that an
# install moved to another prefix still finds itself.
include(CMakePackageConfigHelpers)

set(skarvel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Skarvel)
install(EXPORT SkarvelTargets NAMESPACE Skarvel:: FILE SkarvelTargets.cmake DESTINATION ${skarvel_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/SkarvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/SkarvelConfig.cmake INSTALL_DESTINATION ${skarvel_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/SkarvelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/SkarvelConfig.cmake ${PROJECT_BINARY_DIR}/SkarvelConfigVersion.cmake
  DESTINATION ${skarvel_cmake_dir})

# The .pc file names its folders from its own place (${pcfiledir}).
set(skarvel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH skarvel_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" skarvel_pc_to_prefix "${skarvel_pc_to_prefix}")
foreach(kind LIBDIR INCLUDEDIR)
  string(TOLOWER ${kind} name)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(skarvel_pc_${name} "${CMAKE_INSTALL_${kind}}")
  else()
    set(skarvel_pc_${name} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/skarvel.pc.in ${PROJECT_BINARY_DIR}/skarvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/skarvel.pc DESTINATION ${skarvel_pc_dir})
