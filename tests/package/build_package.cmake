# Builds the .deb afresh into BUILD_DIR/package (the old one removed first,
# so the tests never see a package of an earlier build).
file(REMOVE_RECURSE ${BUILD_DIR}/package)
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${result}); it needs dpkg-shlibdeps (dpkg-dev, tools/install-deps test)")
endif()
file(GLOB debs ${BUILD_DIR}/package/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack left ${count} packages in ${BUILD_DIR}/package, not one")
endif()
