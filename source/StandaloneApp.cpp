// The Standalone application: JUCE's standalone window around the plug-in,
// with a notice when no audio device could be opened (JUCE's own app starts
// silent then and says nothing, which looks like a broken plug-in).

#include <juce_audio_plugin_client/detail/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/detail/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/detail/juce_PluginUtilities.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
const char* const noDeviceMessage =
    "No audio device could be opened, so the phaser is not running.\n\n"
    "Start JACK or free an ALSA device, then choose it under "
    "Options > Audio/MIDI Settings.";

class SternhallStandaloneApp final : public juce::JUCEApplication,
                                     private juce::ChangeListener
{
public:
    SternhallStandaloneApp()
    {
        // Audio settings and the plug-in's state are kept in
        // ~/.config/Sternhall Phaser.settings between runs.
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto holder = std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false);

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            // No display: run without a window (the audio still flows).
            headlessHolder = std::move (holder);
            return;
        }

        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, std::move (holder));
        mainWindow->setVisible (true);

        // The title says when there is no device, until one is chosen.
        mainWindow->getDeviceManager().addChangeListener (this);
        updateTitle();
        if (! hasAudioDevice())
            showNoDeviceNotice();
    }

    void shutdown() override
    {
        // However the app ends (window closed, Ctrl+C, the session ending),
        // the phaser's settings are kept for the next start.
        if (auto* holder = pluginHolder())
            holder->savePluginState();
        if (mainWindow != nullptr)
            mainWindow->getDeviceManager().removeChangeListener (this);
        headlessHolder = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (auto* holder = pluginHolder())
            holder->savePluginState();

        // An open dialog is closed first; quitting follows once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
        else
            quit();
    }

private:
    juce::StandalonePluginHolder* pluginHolder() const
    {
        return mainWindow != nullptr ? mainWindow->pluginHolder.get() : headlessHolder.get();
    }

    bool hasAudioDevice() const { return mainWindow->getDeviceManager().getCurrentAudioDevice() != nullptr; }

    void updateTitle() { mainWindow->setName (getApplicationName() + (hasAudioDevice() ? "" : " - no audio device")); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateTitle(); }

    void showNoDeviceNotice()
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("No audio device")
                                          .withMessage (noDeviceMessage)
                                          .withButton ("OK")
                                          .withAssociatedComponent (mainWindow.get()),
                                      nullptr);
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (SternhallStandaloneApp)
