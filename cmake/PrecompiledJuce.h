#pragma once

// The framework's headers our programs include, parsed once per build into a
// precompiled header (cmake/SternhallFlags.cmake): they are most of each
// file's compile time.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if STERNHALL_CLAP
 #include <clap-juce-extensions/clap-juce-extensions.h>
#endif
