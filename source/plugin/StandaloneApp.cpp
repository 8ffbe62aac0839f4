// The Standalone application: JUCE's standalone window around the plug-in,
// with a notice when no audio device could be opened or the one in use stops
// (a JACK server that quits), and a line on stderr for each xrun. JUCE's own
// app says nothing in those cases, which looks like a broken plug-in.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <iostream>

// JUCE's standalone window; it is a header of the plug-in client module, not
// of its public module header (it brings the one private header it needs,
// the declaration of createPluginFilter, itself).
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
const char* const noDeviceMessage =
    "No audio device could be opened, so the phaser is not running.\n\n"
    "Start JACK or free an ALSA device, then choose it under "
    "Options > Audio/MIDI Settings.";

const char* const deviceStoppedMessage =
    "The audio device stopped (a JACK server that quits does this), so the "
    "phaser is not running. Its settings are kept.\n\n"
    "Start JACK again or choose another device under "
    "Options > Audio/MIDI Settings.";

class SternhallStandaloneApp final : public juce::JUCEApplication,
                                     private juce::ChangeListener,
                                     private juce::Timer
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
        // The saved "mute input" choice reaches the audio callback through an
        // asynchronous listener, which would keep the input muted until the
        // message thread gets round to it: apply it now.
        holder->valueChanged (holder->getMuteInputValue());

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
            showNotice ("No audio device", noDeviceMessage);

        // A device can stop on its own (JACK's server quitting) without the
        // device manager saying so; the message thread looks once a second.
        startTimer (1000);
    }

    void shutdown() override
    {
        stopTimer();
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

    juce::AudioIODevice* currentDevice() const { return mainWindow->getDeviceManager().getCurrentAudioDevice(); }
    bool hasAudioDevice() const { return currentDevice() != nullptr; }
    bool deviceStopped() const { return hasAudioDevice() && ! currentDevice()->isPlaying(); }

    void updateTitle()
    {
        const auto* state = ! hasAudioDevice() ? " - no audio device" : deviceStopped() ? " - audio device stopped" : "";
        mainWindow->setName (getApplicationName() + state);
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        lastXRunCount = 0; // a new or reopened device counts from zero
        reportedStop = false;
        updateTitle();
    }

    void timerCallback() override
    {
        if (deviceStopped() && ! reportedStop)
        {
            reportedStop = true;
            updateTitle();
            std::cerr << JucePlugin_Name << ": the audio device stopped" << std::endl;
            showNotice ("Audio device stopped", deviceStoppedMessage);
        }

        if (auto* device = currentDevice())
        {
            if (const auto xruns = device->getXRunCount(); xruns > lastXRunCount)
            {
                std::cerr << JucePlugin_Name << ": " << xruns - lastXRunCount << " xrun(s) on "
                          << device->getTypeName() << " (" << xruns << " since the device opened)" << std::endl;
                lastXRunCount = xruns;
            }
        }
    }

    void showNotice (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (title)
                                          .withMessage (message)
                                          .withButton ("OK")
                                          .withAssociatedComponent (mainWindow.get()),
                                      nullptr);
    }

    juce::ApplicationProperties appProperties;
    int lastXRunCount = 0;
    bool reportedStop = false;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (SternhallStandaloneApp)
