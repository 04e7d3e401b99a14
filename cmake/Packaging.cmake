# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local     programs (window, vx40ctl, simulator), desktop entry, AppStream
#                                                 metainfo, icon, sample files, the udev rule, manual pages,
#                                                 shell completions (tools/manual), changelog
#   (cd build && cpack -G DEB)                    vx40-configurator_<version>_<arch>.deb
#
# Included from the top-level CMakeLists.txt after all targets exist. Only the
# Linux build installs anything; the Windows cross build has no install rules.

if(NOT (UNIX AND NOT APPLE))
    return()
endif()

include(GNUInstallDirs)

# The desktop entry's id, also the icon's name; WM_CLASS of the window is the
# application name, which StartupWMClass in the entry names.
set(VX40_APP_ID "com.orvek.VX40Configurator")
set(VX40_PACKAGE_NAME "vx40-configurator")
set(VX40_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")

set(VX40_PACKAGE_MAINTAINER "Orvek VX40 Configurator maintainers <vx40-configurator@orvek.invalid>"
    CACHE STRING "Maintainer field of the Debian package (Name <address>)")

# ---------------------------------------------------------------------------
# What gets installed.
# ---------------------------------------------------------------------------
if(TARGET vx40_configurator)
    install(TARGETS vx40_configurator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    install(FILES "${VX40_PACKAGING_DIR}/linux/${VX40_APP_ID}.desktop"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES "${VX40_PACKAGING_DIR}/linux/${VX40_APP_ID}.svg"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    # What software centres show (AppStream), with the release the changelog names.
    configure_file("${VX40_PACKAGING_DIR}/linux/${VX40_APP_ID}.metainfo.xml.in"
                   "${CMAKE_BINARY_DIR}/packaging/${VX40_APP_ID}.metainfo.xml" @ONLY)
    install(FILES "${CMAKE_BINARY_DIR}/packaging/${VX40_APP_ID}.metainfo.xml"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The command line for scripts, beside the window.
if(TARGET vx40ctl)
    install(TARGETS vx40ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET vx40-sim)
    install(TARGETS vx40-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # Files to serve with the simulator: vx40-sim writes into the directory it
    # serves, so users copy these first (the installed ones are read-only).
    # The folder's README is documentation, which goes with the rest of it.
    install(FILES
                "${PROJECT_SOURCE_DIR}/tools/sample-device/phone_numbers.txt"
                "${PROJECT_SOURCE_DIR}/tools/sample-device/gong.mp3"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/${VX40_PACKAGE_NAME}/sample-device)
    install(FILES "${PROJECT_SOURCE_DIR}/tools/sample-device/README.md"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VX40_PACKAGE_NAME}
            RENAME README.sample-device.md)
    if(EXISTS "${PROJECT_SOURCE_DIR}/tools/sim/README.md")
        install(FILES "${PROJECT_SOURCE_DIR}/tools/sim/README.md"
                DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VX40_PACKAGE_NAME}
                RENAME README.vx40-sim.md)
    endif()
endif()

# The udev rule that keeps ModemManager off the VX40's AT port. udev reads
# rules from <prefix>/lib/udev/rules.d for /usr and /usr/local alike (not from
# the multiarch library directory).
install(FILES "${VX40_PACKAGING_DIR}/linux/70-vx40-configurator.rules"
        DESTINATION lib/udev/rules.d)

install(FILES "${VX40_PACKAGING_DIR}/linux/copyright"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VX40_PACKAGE_NAME})

# The changelog, compressed as Debian policy asks (gzip -9n: no name, no time,
# the same bytes from one build to the next). The version has no Debian
# revision (a native package), so it is changelog.gz, not changelog.Debian.gz.
set(VX40_CHANGELOG_GZ "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(
    OUTPUT "${VX40_CHANGELOG_GZ}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging"
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh "${VX40_PACKAGING_DIR}/changelog" "${VX40_CHANGELOG_GZ}"
    DEPENDS "${VX40_PACKAGING_DIR}/changelog"
    VERBATIM)
add_custom_target(vx40_changelog ALL DEPENDS "${VX40_CHANGELOG_GZ}")
install(FILES "${VX40_CHANGELOG_GZ}" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VX40_PACKAGE_NAME})

# The tags lintian notes on purpose, each with its reason.
install(FILES "${VX40_PACKAGING_DIR}/linux/lintian-overrides"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${VX40_PACKAGE_NAME})

# The window carries DejaVu Sans (src/CMakeLists.txt): its licence notice, as
# Debian's fonts-dejavu-core has it, beside the program's.
if(TARGET vx40_configurator)
    install(FILES "${VX40_DEJAVU_COPYRIGHT}"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VX40_PACKAGE_NAME}
            RENAME copyright.DejaVu-fonts)
endif()

# ---------------------------------------------------------------------------
# The Debian package (cpack -G DEB).
# ---------------------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${VX40_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Orvek")
set(CPACK_PACKAGE_CONTACT "${VX40_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure an Orvek VX40 device over a serial port")
set(CPACK_PACKAGE_DESCRIPTION
"A desktop program that reads and edits the phone-number list of an Orvek
VX40, writes its two gong sounds from local MP3 files and saves its gong to a
local file. It talks to the device with its AT file commands on a serial port
(115200 baud, 8N1).
.
The package also contains vx40ctl, which does the same from the command
line for scripts that configure many devices, and vx40-sim, a simulator that
plays a VX40 on a pseudo-terminal for trying the programs without hardware,
with sample device files for it.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Stripped (the top-level CMakeLists.txt's CMAKE_STRIP) as dh_strip strips: the
# symbols, and the .comment and .note sections (compiler versions), which
# lintian finds unneeded (binary-has-unneeded-section).
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VX40_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Libraries the programs link: found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Libraries JUCE opens with dlopen at run time, which dpkg-shlibdeps cannot see
# (juce_gui_basics/native/x11/juce_linux_X11_Symbols.h): Xlib and XShm (libXext)
# always, XCursor, Xinerama and XRandR with JUCE's defaults (JUCE_USE_XCURSOR,
# JUCE_USE_XINERAMA, JUCE_USE_XRANDR). XRender is off by default (JUCE_USE_XRENDER 0).
# No font package: the window draws with the typeface it carries and reads
# none of the system's fonts (src/app/EmbeddedTypefaces.h).
# Appended to by the dependencies dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2")

# File dialogs: JUCE runs zenity or kdialog when one is installed, else uses its own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog")

# Checks at cpack time (dpkg-shlibdeps present).
set(CPACK_PROJECT_CONFIG_FILE "${VX40_PACKAGING_DIR}/CPackProjectConfig.cmake")

include(CPack)

find_program(VX40_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT VX40_DPKG_SHLIBDEPS)
    message(STATUS "dpkg-shlibdeps not found: install dpkg-dev before running cpack -G DEB")
endif()
