# Debian's hardening flags for the release build (and so the package, which
# is made from it): what dpkg-buildflags gives with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all -- -D_FORTIFY_SOURCE=2 (checked
# memcpy, sprintf, read, ...), -fstack-protector-strong, -Werror=format-security,
# and -Wl,-z,relro -Wl,-z,now (no writable relocations once started, all
# symbols bound at start), as lintian's hardening checks expect.
#
# The optimisation and debug flags stay the build type's (-O2 -g for
# RelWithDebInfo, as dpkg-buildflags has them too), so that the benchmarks'
# figures do not move. Left out where dpkg-buildflags is missing (another
# system, the Windows cross build), and for the sanitizer and fuzzing builds,
# whose own instrumentation _FORTIFY_SOURCE gets in the way of.
option(VX40_DEBIAN_FLAGS "Build Release and RelWithDebInfo with dpkg-buildflags' hardening=+all flags" ON)

if(NOT VX40_DEBIAN_FLAGS OR CMAKE_CROSSCOMPILING OR WIN32 OR VX40_SANITIZE OR VX40_BUILD_FUZZERS
   OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    return()
endif()

find_program(VX40_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VX40_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags (apt-get install dpkg-dev)")
    return()
endif()

function(vx40_debian_flags name result)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${VX40_DPKG_BUILDFLAGS} --get ${name}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
    endif()

    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type's -O and -g stay; the source path in -ffile-prefix-map
    # is dpkg-buildflags' working directory, which a CMake build has no use for.
    list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=")
    set(${result} "${flags}" PARENT_SCOPE)
endfunction()

vx40_debian_flags(CPPFLAGS vx40_cppflags)
vx40_debian_flags(CFLAGS vx40_cflags)
vx40_debian_flags(CXXFLAGS vx40_cxxflags)
vx40_debian_flags(LDFLAGS vx40_ldflags)

add_compile_options(${vx40_cppflags})
foreach(flag ${vx40_cflags})
    add_compile_options("$<$<COMPILE_LANGUAGE:C>:${flag}>")
endforeach()
foreach(flag ${vx40_cxxflags})
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${flag}>")
endforeach()
add_link_options(${vx40_ldflags})

string(REPLACE ";" " " vx40_shown "${vx40_cppflags};${vx40_cxxflags};${vx40_ldflags}")
message(STATUS "Debian's hardening flags (dpkg-buildflags, hardening=+all): ${vx40_shown}")
