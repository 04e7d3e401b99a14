/*
 * Generates the platform's entry point, through which JUCE creates and runs VX40Application.
 */
#include "VX40Application.h"

START_JUCE_APPLICATION (vx40::app::VX40Application)
