# The program's icon for Windows, drawn at configure time from the desktop
# icon (packaging/linux/*.svg) with rsvg-convert (Debian: librsvg2-bin).
# juce_add_gui_app takes the two pictures as ICON_BIG and ICON_SMALL; juceaide
# turns them into the .ico of the resource file that also carries the version
# information. The installer uses the same .ico.
#
# Sets VX40_WINDOWS_ICON_BIG and VX40_WINDOWS_ICON_SMALL (PNG files).

find_program(VX40_RSVG_CONVERT rsvg-convert)
if(NOT VX40_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert not found: the Windows icon is drawn with it (apt-get install librsvg2-bin)")
endif()

set(VX40_WINDOWS_ICON_SVG "${PROJECT_SOURCE_DIR}/packaging/linux/com.orvek.VX40Configurator.svg")
set(VX40_WINDOWS_ICON_DIR "${CMAKE_BINARY_DIR}/windows-icon")
set(VX40_WINDOWS_ICON_BIG "${VX40_WINDOWS_ICON_DIR}/icon-256.png")
set(VX40_WINDOWS_ICON_SMALL "${VX40_WINDOWS_ICON_DIR}/icon-32.png")

file(MAKE_DIRECTORY "${VX40_WINDOWS_ICON_DIR}")
foreach(size 256 32)
    execute_process(
        COMMAND "${VX40_RSVG_CONVERT}" --width ${size} --height ${size} --keep-aspect-ratio
                --output "${VX40_WINDOWS_ICON_DIR}/icon-${size}.png" "${VX40_WINDOWS_ICON_SVG}"
        RESULT_VARIABLE result
        ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "rsvg-convert could not draw the ${size} px icon: ${error}")
    endif()
endforeach()

# Draw again when the picture changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VX40_WINDOWS_ICON_SVG}")
