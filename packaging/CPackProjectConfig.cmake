# Read by cpack when it runs (CPACK_PROJECT_CONFIG_FILE).
#
# Without dpkg-shlibdeps CPack would quietly make a .deb that names none of the
# libraries the programs link; refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    find_program(VX40_CPACK_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(NOT VX40_CPACK_DPKG_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps not found: install dpkg-dev (apt-get install dpkg-dev)")
    endif()
endif()
