#pragma once

// The processor's parameters as the LV2's input control ports, the one
// truth for their values in every host: run() applies what the ports hold
// when they change, and the window writes them (WindowPorts). A state saved
// by 1.0.0 holds the values in its string while the host's controls sit at
// their defaults: those values play until the host moves a control.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace sternhall::lv2
{
class ParameterPorts
{
public:
    explicit ParameterPorts (juce::AudioProcessor& processor);

    size_t size() const noexcept { return parameters.size(); }
    juce::AudioProcessorParameter* getParameter (size_t index) const noexcept;

    // The ports' declarations for the plug-in's Turtle, from firstPortIndex
    // on, each "[ ... ]" joined by " , "; fails on a label with no LV2 unit.
    juce::Result describe (juce::OutputStream& turtle, int firstPortIndex) const;

    // The host's memory for a port (nullptr: unconnected, the parameter
    // stays where it is). Read only by read(), on the audio thread.
    void connect (size_t index, float* data) noexcept;

    // Called at the start of each run(): changed values reach the processor
    // the way a VST3 host's automation does, before the block is processed.
    void read() noexcept;

    // After a restore: whether the state said the ports hold the parameters
    // (the next read() applies every port), or came from 1.0.0 (the next
    // read() applies only the ports moved away from their defaults).
    void restored (bool portsHoldTheParameters) noexcept;

    // Whether a state saved now may say the host's ports are the truth: they
    // hold every parameter as read() last saw them, or a restore that made
    // them the truth waits for read(). Reads no port memory.
    bool holdTheParameters() const noexcept;

    // A restored state whose port values the next read() applies: until
    // then the host's ports, not the parameters, hold what is to play.
    bool applyAtNextRead() const noexcept { return nextRead.load() == NextRead::applyAll; }

    // Whether the host's port, as read() last saw it, holds the parameter.
    bool portHoldsParameter (size_t index) const noexcept;

    // Whether this thread is inside read() applying a port's value: a change
    // the host's port made, which the window must not write back (a host may
    // run the plug-in on its UI thread, as Audacity does to apply an effect).
    bool isApplyingPortValue() const noexcept { return applyingThread.load() == juce::Thread::getCurrentThreadId(); }

    float getPlainValue (size_t index) const noexcept;

    static juce::Range<float> getPlainRange (const juce::AudioProcessorParameter&);
    static float toPlain (const juce::AudioProcessorParameter&, float normalised);
    // Out-of-range values clamped to the range.
    static float toNormalised (const juce::AudioProcessorParameter&, float plain);

private:
    enum class NextRead { applyChanges, applyAll, adoptWithoutApplying };

    bool isAwayFromItsDefault (size_t index, float plainValue) const noexcept;
    void setPlainValue (size_t index, float plainValue) noexcept;

    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<float*> ports;
    // The value each port held when read() last read it: a port's value is
    // applied when it differs from this, so a host that leaves its ports alone
    // never overrides the processor's own values.
    std::vector<std::unique_ptr<std::atomic<float>>> lastPortValues;
    // Whether each port held a number when read() last read it (false
    // before the first read).
    std::vector<std::unique_ptr<std::atomic<bool>>> portsHoldANumber;
    std::atomic<NextRead> nextRead { NextRead::applyChanges };
    // No thread_local: its first use on a thread may allocate.
    std::atomic<juce::Thread::ThreadID> applyingThread { nullptr };
};
} // namespace sternhall::lv2
