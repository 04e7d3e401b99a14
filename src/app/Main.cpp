/*
 * Defines the platform's entry point, which runs VX40Application's message loop until quit.
 */
#include "VX40Application.h"

START_JUCE_APPLICATION (VX40Application)
