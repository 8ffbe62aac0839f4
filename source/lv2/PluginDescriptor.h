#pragma once

// The hook the framework's LV2 client calls in lv2_descriptor(): its
// descriptor, with this plug-in's own instance (PluginInstance) in place of
// the framework's. The framework's extension data (its Turtle writer, which
// the bundle's build step calls) is kept; the state interface is ours.

#include "lv2/PluginInstance.h"

#include <lv2/core/lv2.h>

namespace sternhall::lv2
{
// makeProcessor: the framework's way of making the plug-in's processor for
// an LV2. Called once; the same descriptor comes back every time.
const LV2_Descriptor* pluginDescriptor (const LV2_Descriptor& framework, std::unique_ptr<juce::AudioProcessor> (*makeProcessor)());
} // namespace sternhall::lv2
