#pragma once

// What the LV2 asks of the processor: its parameters as the plug-in's
// control ports. The LV2 instance (PluginInstance) and the framework's
// Turtle writer find it on the processor, as the CLAP wrapper finds its
// extensions; the window's ports (WindowPorts) follow the same ports.

#include "lv2/ParameterPorts.h"
#include "lv2/WindowPorts.h"

namespace sternhall::lv2
{
class PortExtension
{
public:
    virtual ~PortExtension() = default;
    virtual ParameterPorts& getLv2ParameterPorts() = 0;
};
} // namespace sternhall::lv2
