// Linked into the programs the build runs: JUCE's manifest helpers and the
// LV2 extras step. They construct the plug-in, which installs its factory
// presets into HOME; pointing HOME at the build tree before main() keeps the
// builder's home untouched under every CMake generator (a launcher rule would
// be honoured by the Makefile generator only).

#include <cstdlib>

namespace
{
[[maybe_unused]] const int homeRedirected = ::setenv ("HOME", STERNHALL_BUILD_HOME, 1);
}
