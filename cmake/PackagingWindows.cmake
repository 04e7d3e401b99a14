# The Windows installer, made by NSIS (Debian: nsis) in the cross build.
#
#   (cd build-win-gui && cpack -G NSIS)      vx40-configurator-<version>-win64.exe
#
# It installs the window and vx40ctl into "Program Files\Orvek VX40 Configurator"
# with the licence and the licence of the DejaVu fonts (the window's typeface),
# adds a Start-menu folder with the program (its icon is in the .exe) and the
# uninstaller, shows the licence (GPL-3.0) before installing, and registers
# the uninstaller with Windows' program list.
# Silent: installer /S [/D=DIR]; uninstaller /S.
#
# Included from the top-level CMakeLists.txt after all targets exist; only the
# Windows build uses it (cmake/Packaging.cmake makes the Debian package).

if(NOT WIN32)
    return()
endif()

set(VX40_PACKAGE_NAME "vx40-configurator")
set(VX40_PRODUCT_NAME "Orvek VX40 Configurator")
set(VX40_WINDOWS_PACKAGING_DIR "${CMAKE_BINARY_DIR}/windows-packaging")

# ---------------------------------------------------------------------------
# What gets installed: everything in one folder, as Windows programs do.
# (The window's .exe as a file: JUCE marks its icon as a target resource,
# which install(TARGETS) would want a destination for.)
if(TARGET vx40_configurator)
    install(PROGRAMS "$<TARGET_FILE:vx40_configurator>" DESTINATION .)
endif()
if(TARGET vx40ctl)
    install(TARGETS vx40ctl RUNTIME DESTINATION .)
endif()

# The licences with Windows line ends, so that Notepad and the installer's
# licence page show their paragraphs: the program's, and the notice of the
# DejaVu Sans typeface that the window carries (src/CMakeLists.txt), as
# Debian's fonts-dejavu-core has it.
function(vx40_install_windows_text source name)
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${VX40_WINDOWS_PACKAGING_DIR}/${name}" "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    install(FILES "${VX40_WINDOWS_PACKAGING_DIR}/${name}" DESTINATION .)
endfunction()

vx40_install_windows_text("${PROJECT_SOURCE_DIR}/LICENSE" LICENSE.txt)
if(TARGET vx40_configurator)
    vx40_install_windows_text("${VX40_DEJAVU_COPYRIGHT}" LICENSE-DejaVu-fonts.txt)
endif()

# ---------------------------------------------------------------------------
# The installer (cpack -G NSIS).
set(CPACK_GENERATOR "NSIS")
set(CPACK_PACKAGE_NAME "${VX40_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Orvek")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure an Orvek VX40 device over a serial port")
set(CPACK_PACKAGE_FILE_NAME "${VX40_PACKAGE_NAME}-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${VX40_PRODUCT_NAME}")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "${VX40_PRODUCT_NAME}")
set(CPACK_RESOURCE_FILE_LICENSE "${VX40_WINDOWS_PACKAGING_DIR}/LICENSE.txt")

# Start menu: the window under its product name (the shortcut takes the
# .exe's icon); CPack adds the uninstaller beside it.
set(CPACK_PACKAGE_EXECUTABLES "vx40-configurator" "${VX40_PRODUCT_NAME}")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")

set(CPACK_NSIS_PACKAGE_NAME "${VX40_PRODUCT_NAME}")
set(CPACK_NSIS_DISPLAY_NAME "${VX40_PRODUCT_NAME}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_INSTALLED_ICON_NAME "vx40-configurator.exe")
set(CPACK_NSIS_MODIFY_PATH OFF)

# A 64-bit installer for the 64-bit program (NSIS' amd64-unicode stubs): it
# writes the 64-bit registry view, as the program reads it.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")

# The installer's and uninstaller's own icon: the program's (made by juceaide
# from cmake/WindowsIcon.cmake's pictures at configure time).
if(TARGET vx40_configurator)
    get_target_property(VX40_WINDOWS_ICO vx40_configurator JUCE_ICON_FILE)
    if(VX40_WINDOWS_ICO AND EXISTS "${VX40_WINDOWS_ICO}")
        set(CPACK_NSIS_MUI_ICON "${VX40_WINDOWS_ICO}")
        set(CPACK_NSIS_MUI_UNIICON "${VX40_WINDOWS_ICO}")
    endif()
endif()

include(CPack)
