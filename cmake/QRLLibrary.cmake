# qrl_add_library(<target> <alias> <root> <include-subdir>)
# Builds one shared library from <root>/src/*.cpp with the public headers of
# <root>/include; the headers install under include/QRL/<include-subdir>.
function(qrl_add_library target alias root incsub)
  file(GLOB srcs CONFIGURE_DEPENDS ${root}/src/*.cpp)
  if(NOT srcs)
    # A library without units yet still has to link.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${stub} "// no units yet\n")
    set(srcs ${stub})
  endif()
  add_library(${target} SHARED ${srcs})
  add_library(QRL::${alias} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME ${alias})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${root}/include>
    $<INSTALL_INTERFACE:${QRL_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} PUBLIC Threads::Threads)
  install(TARGETS ${target} EXPORT QRLFunctionalityCoreTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${root}/include/${incsub} DESTINATION ${QRL_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
endfunction()
