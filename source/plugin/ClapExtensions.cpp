// The CLAP's remote-controls page.

#include "plugin/ClapExtensions.h"

#include "plugin/Parameters.h"

#if STERNHALL_CLAP
bool ClapExtensions::remoteControlsPageFill (uint32_t pageIndex, juce::String& sectionName, uint32_t& pageID,
                                                 juce::String& pageName,
                                                 std::array<juce::AudioProcessorParameter*, CLAP_REMOTE_CONTROLS_COUNT>& params) noexcept
{
    if (pageIndex != 0)
        return false;

    sectionName = "Phaser";
    pageID = 0;
    pageName = "Phaser";
    params.fill (nullptr);
    // The knobs, in the window's order, so a controller's eight knobs land on them.
    for (size_t i = 0; i < sternhall::knobParameters.size() && i < params.size(); ++i)
        params[i] = state.getParameter (sternhall::knobParameters[i].id);
    return true;
}
#endif
