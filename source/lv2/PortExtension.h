#pragma once

// What the framework's LV2 client asks of a processor whose parameters are
// the plug-in's control ports: the client finds it on the processor (as the
// CLAP wrapper finds its extensions) and calls it where it declares, connects
// and reads ports, saves and restores state, and opens the window. This
// header is all the client includes of ours: it also runs the host's audio
// in pieces (RunInPieces.h) and maps URIDs where the host gives no map.

#include "lv2/ParameterPorts.h"
#include "lv2/PrivateUridMap.h"
#include "lv2/RunInPieces.h"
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
