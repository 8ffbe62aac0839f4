// The processor: layout, parameters, block loop, real-time rules and modulation.

#include "AllocationCounter.h"
#include "plugin/SternhallPhaserProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
using sternhall::test::ScopedHome;

// Drives the processor as a host would and compares what comes out, or what the engine holds, with
// exact expectations. Parameters are set through the value tree, reach the engine when
// processBlock or pushParamsToDSP runs, and are then read from the public dsp and lastPushed
// members. ReferencePhaser reads the same parameter values and computes the same audio plainly, in
// double. It keeps its own state, so it must be given every block the processor gets, and must
// read the parameters again after each change, before the next block. Noise comes from fixed
// seeds, so an input can be made twice.
void setPlain (SternhallPhaserProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// The same seed and buffer size give the same samples within a run, channel after channel, between
// -0.5 and 0.5. Another standard library may map the generator differently, so compare with audio
// rendered in the same run, not with stored numbers.
void fillNoise (juce::AudioBuffer<float>& buffer, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, dist (rng));
}

// The phaser written straight from its formulas, one sample at a time, to
// check the engine's optimised loop against.
struct ReferencePhaser
{
    // The phase is in radians, and lamp is the smoothed sine that follows it. The left and right
    // start half a cycle apart.
    struct Oscillator { double phase; double lamp = 0.0; };
    // The memory of one channel: the last input and output of eight allpass stages, the feedback
    // for the next sample, the lowpass, and the DC blocker's last input and output.
    struct Ladder
    {
        double x1[8] {}, y1[8] {};
        double fb = 0.0, lp = 0.0, dcx = 0.0, dcy = 0.0;
    };

    double sr = 44100.0;
    double rate = 0, depth = 0, mix = 0, skew = 0, attack = 0, release = 0, feedback = 0, bias = 0;
    bool dual = false;
    Oscillator left { 0.0 }, right { 3.141592653589793 };
    Ladder ladderL, ladderR;

    // Advances one oscillator by one sample and returns the allpass coefficient for it, so it must
    // be called exactly once per sample. The results are compared with the engine's for equality,
    // so regrouping the arithmetic here can change a last bit and fail a test.
    double coefficient (Oscillator& o) const
    {
        const double pi = 3.141592653589793;
        // Read before the phase moves on, so the first sample sees the starting phase.
        const double s = std::sin (o.phase);
        o.phase = o.phase + ((rate + rate) * pi) / sr;
        // One subtraction is enough, as a step is tiny: at 10 Hz and 44100 samples a second it is
        // about 0.0014 radians.
        if (o.phase >= 6.283185307179586)
            o.phase = o.phase - 6.283185307179586;
        // A rising sine uses the attack time, a falling or equal one the release time. With an
        // attack of 0.014 s at 44100 the exponent is -1 / 617.4, so the lamp covers about 0.16
        // percent of the distance in each sample.
        const double k = s > o.lamp ? 1.0 - std::exp (-1.0 / (sr * attack)) : 1.0 - std::exp (-1.0 / (release * sr));
        o.lamp = (s - o.lamp) * k + o.lamp;
        // Maps the lamp from -1..1 to 0..1 at full depth; at depth 0 it stays at 0.5, and the
        // sweep stands still.
        const double u = ((depth * o.lamp) + 1.0) * 0.5;
        const double bright = std::pow (1.0 + bias, -skew);
        const double dark = std::pow (bias, -skew);
        // Scaled so that u = 1 gives 0 and u = 0 gives 1, whatever bias and skew are. Their
        // minimums of 0.25 and 0.2 keep the power of bias finite and the divisor away from zero.
        const double n = (std::pow (u + bias, -skew) - bright) / (dark - bright);
        // An exponential sweep: n = 1 gives exp (5.298...), which is 200 Hz, and n = 0 gives six
        // times that, 1200 Hz.
        const double f = std::exp ((1.0 - n) * 1.791759469228055 + 5.298317366548036);
        const double t = std::tan ((f * pi) / sr);
        // The first-order allpass coefficient for the frequency f. At 200 Hz and 44100 samples a
        // second t is about 0.01425, and the result about -0.972.
        return (t - 1.0) / (t + 1.0);
    }

    // Runs one sample through the eight stages and works out the feedback for the next one. It
    // returns the wet signal only; process() adds the dry one.
    double ladder (Ladder& l, double x, double a) const
    {
        double v[9];
        // The feedback was computed from the previous sample, so the loop has one sample of delay.
        v[0] = x + l.fb;
        for (int k = 1; k <= 8; ++k)
        {
            v[k] = ((a * v[k - 1]) + l.x1[k - 1]) - (l.y1[k - 1] * a);
            l.x1[k - 1] = v[k - 1];
            // Only the stored state is flushed to zero when tiny; the next stage still gets v[k]
            // as it is. Flushing both would give other results than this reference now does.
            l.y1[k - 1] = std::abs (v[k]) < 1e-15 ? 0.0 : v[k];
        }
        const double pole = std::exp (-5654.8667764616275 / sr);
        // The feedback is taken after the second stage, not at the end of the chain, and smoothed
        // by a one-pole lowpass. 5654.87 / (2 pi) is 900 Hz, so at 44100 the pole is about 0.88.
        const double lp = (l.lp * pole) + ((1.0 - pole) * v[2]);
        // A DC blocker: the difference from the last input plus 0.9995 of the last output. It must
        // be computed before the lines below overwrite both.
        const double d = (lp - l.dcx) + (0.9995 * l.dcy);
        l.dcx = lp;
        l.dcy = std::abs (d) < 1e-15 ? 0.0 : d;
        l.lp = std::abs (lp) < 1e-15 ? 0.0 : lp;
        // At 10 the curve below is within about 4e-9 of 1, so larger values take the limit
        // directly. That also keeps exp (d + d) from overflowing, where infinity over infinity
        // would give NaN.
        if (d > 10.0)
            l.fb = -feedback;
        else if (d < -10.0)
            l.fb = feedback;
        else
        {
            // (e - 1) / (e + 1) with e = exp (2d) is tanh (d). The sign is turned, so the feedback
            // opposes the filtered signal.
            const double e = std::exp (d + d);
            l.fb = ((e - 1.0) / (e + 1.0)) * (-feedback);
        }
        return v[8];
    }

    // Takes the plain values the host's parameters hold, widened to double.
    void readParameters (SternhallPhaserProcessor& p)
    {
        const auto v = [&p] (size_t i) { return (double) p.paramHandles[i]->load(); };
        // The indices follow the layout, in which stereoMode (7) stands before bias (8).
        rate = v (0), depth = v (1), mix = v (2), skew = v (3), attack = v (4), release = v (5), feedback = v (6), bias = v (8);
        dual = v (7) >= 0.5;
    }

    // Works in place and carries its state from call to call, so splitting the audio into blocks
    // differently changes nothing.
    void process (float* l, float* r, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // Both inputs are copied first, because the outputs are written over them.
            const double xL = l[i], xR = r[i];
            const double aL = coefficient (left);
            // In single mode the right oscillator is not called at all and keeps its phase and
            // lamp, while the right ladder still runs on the left's coefficient.
            const double aR = dual ? coefficient (right) : aL;
            const double yL = ladder (ladderL, xL, aL);
            const double yR = ladder (ladderR, xR, aR);
            // The wet signal is added to the full dry signal, not crossfaded with it, and only the
            // sum is rounded to float.
            l[i] = (float) (xL + (yL * mix));
            r[i] = (float) (xR + (yR * mix));
        }
    }
};
} // namespace

// A new processor for each test, not yet prepared: tests that need a sample rate other than the
// initial one call prepareToPlay themselves.
class ProcessorTest : public ::testing::Test
{
protected:
    ScopedHome home;
    SternhallPhaserProcessor processor;
};

TEST_F (ProcessorTest, AnswersTheHostsQuestions)
{
    EXPECT_EQ (processor.getName(), "Sternhall Phaser");
    EXPECT_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    // Selecting or renaming a program must have no effect: there is one, and even index 3 answers
    // with its name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (3), "Default");
}

TEST_F (ProcessorTest, DeclaresOneStereoInputAndOutput)
{
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST_F (ProcessorTest, ParametersInLayoutOrderWithRangesAndDefaults)
{
    // One row per parameter, in layout order. The defaults are plain values, and the last column
    // is the text shown for the default, without its unit.
    struct Expected { const char* id; const char* name; float min, max, step, def; const char* label; const char* text; };
    const Expected expected[] {
        { "rate", "Rate (Hz)", 0.01f, 10.0f, 0.01f, 0.2f, " Hz", "0.20" },
        { "depth", "Depth", 0.0f, 1.0f, 0.01f, 1.0f, "", "1.00" },
        { "mix", "Mix", 0.0f, 1.0f, 0.01f, 0.7f, "", "0.70" },
        { "skew", "Skew (LDR gamma)", 0.2f, 1.1f, 0.01f, 0.65f, "", "0.65" },
        { "attackTau", "Attack Tau (s)", 0.0001f, 0.05f, 0.0001f, 0.014f, " s", "0.0140" },
        { "releaseTau", "Release Tau (s)", 0.0001f, 0.2f, 0.0001f, 0.04f, " s", "0.0400" },
        { "feedback", "Feedback", 0.0f, 0.95f, 0.01f, 0.8f, "", "0.80" },
        { "stereoMode", "Stereo Mode", 0.0f, 1.0f, 1.0f, 0.0f, "", "Hardware" },
        { "bias", "Bias", 0.25f, 0.5f, 0.001f, 0.35f, "", "0.350" },
    };

    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 9);
    for (int i = 0; i < 9; ++i)
    {
        const auto& e = expected[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_EQ (p->getName (64), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, e.min) << e.id;
        EXPECT_EQ (range.end, e.max) << e.id;
        EXPECT_EQ (range.interval, e.step) << e.id;
        EXPECT_EQ (range.skew, 1.0f) << e.id;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.def) << e.id;
        EXPECT_EQ (p->getCurrentValueAsText(), e.text) << e.id;
        // With a skew of 1 the mapping is a straight line: for rate, (0.2 - 0.01) / 9.99 is about
        // 0.019.
        EXPECT_FLOAT_EQ (p->getValue(), (e.def - e.min) / (e.max - e.min)) << e.id;
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
    }
}

// The CLAP's value texts (its hosts show no unit beside them) are the other
// formats' texts with the unit after them, and nothing else differs.
TEST (ParameterLayout, UnitsInValueTextsAddOnlyTheUnit)
{
    // One owner for each tree, as both layouts use the same parameter IDs.
    juce::AudioProcessorGraph plainHost, clapHost;
    juce::AudioProcessorValueTreeState plain (plainHost, nullptr, "Parameters", SternhallPhaserProcessor::createParameterLayout (false));
    juce::AudioProcessorValueTreeState withUnits (clapHost, nullptr, "Parameters", SternhallPhaserProcessor::createParameterLayout (true));

    for (const auto* id : SternhallPhaserProcessor::parameterIds)
    {
        auto* a = plain.getParameter (id);
        auto* b = withUnits.getParameter (id);
        ASSERT_NE (b, nullptr) << id;
        EXPECT_EQ (b->getNormalisableRange().start, a->getNormalisableRange().start) << id;
        EXPECT_EQ (b->getNormalisableRange().end, a->getNormalisableRange().end) << id;
        EXPECT_EQ (b->getDefaultValue(), a->getDefaultValue()) << id;
        for (const float value : { 0.0f, 0.001f, 0.123f, 0.5f, 0.777f, 1.0f })
        {
            // The label carries its own space, so rate at 0 reads "0.01" in one tree and "0.01 Hz"
            // in the other. A parameter without a unit has an empty label and must give equal
            // texts.
            EXPECT_EQ (b->getText (value, 64), a->getText (value, 64) + a->getLabel()) << id << " at " << value;
            // The unit must not disturb reading a text back.
            EXPECT_EQ (b->getValueForText (b->getText (value, 64)), a->getValueForText (a->getText (value, 64))) << id;
        }
    }
}

TEST_F (ProcessorTest, FirstPushWritesAllParametersEvenWithoutPreparation)
{
    setPlain (processor, "rate", 2.5f);
    setPlain (processor, "stereoMode", 1.0f);
    // No samples, so the block can do nothing but push. The sample rate checked below is the one
    // the engine has before any preparation.
    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_FLOAT_EQ ((float) processor.dsp.rate, 2.5f);
    EXPECT_TRUE (processor.dsp.dualLfo);
    EXPECT_EQ (processor.dsp.sampleRate, 44100.0);
    EXPECT_EQ (processor.dsp.phaseInc, ((processor.dsp.rate + processor.dsp.rate) * 3.141592653589793) / 44100.0);
    EXPECT_EQ (processor.dsp.fbLowpassCoeff, std::exp (-5654.8667764616275 / 44100.0));
    EXPECT_EQ (processor.lastPushed[0], processor.paramHandles[0]->load());
}

// A direct write to the engine serves as a marker: 123 is far outside mix's range, so it survives
// only if the push leaves that value alone.
TEST_F (ProcessorTest, PushComparesBitPatternsAndSkipsUnchangedValues)
{
    processor.prepareToPlay (48000.0, 64);

    // Unchanged: the engine's mirror is not written again.
    processor.dsp.mix = 123.0;
    processor.pushParamsToDSP();
    EXPECT_EQ (processor.dsp.mix, 123.0);

    // Changed and set back before the next block: no write either.
    setPlain (processor, "mix", 0.3f);
    setPlain (processor, "mix", 0.7f);
    processor.pushParamsToDSP();
    EXPECT_EQ (processor.dsp.mix, 123.0);

    // Zero to negative zero compares equal as floats but is a change of bits.
    setPlain (processor, "depth", 0.0f);
    processor.pushParamsToDSP();
    // Stored straight into the handle, past the parameter's range conversion. Positive zero was
    // pushed just before, so the sign bit is the sole difference.
    processor.paramHandles[1]->store (-0.0f);
    processor.pushParamsToDSP();
    // Negative zero equals zero in a comparison, so only the sign can show that it was written.
    EXPECT_TRUE (std::signbit (processor.dsp.depth));
}

TEST_F (ProcessorTest, TwoPreparationsLeaveIdenticalState)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.prepareToPlay (44100.0, 512);
    // Called at once; it returns a copy, since the buffer is filled again below.
    const auto reference = [&]
    {
        fillNoise (buffer, 11);
        processor.processBlock (buffer, midi);
        return juce::AudioBuffer<float> (buffer);
    }();

    // Other noise leaves filters, phases and lamps in a state that the preparations have to clear.
    fillNoise (buffer, 12);
    processor.processBlock (buffer, midi);
    processor.prepareToPlay (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.dsp.lfoPhaseL, 0.0);
    EXPECT_EQ (processor.dsp.lfoPhaseR, 3.141592653589793);
    EXPECT_EQ (processor.dsp.lampL, 0.0);

    fillNoise (buffer, 11);
    processor.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), reference.getSample (c, i));
}

// The first four values depend on the sample rate and must be worked out again by the second
// preparation, though no parameter changed; ldrSpan must not move with the rate.
TEST_F (ProcessorTest, NewSampleRateChangesRateDependentCoefficients)
{
    processor.prepareToPlay (44100.0, 256);
    const auto before = processor.dsp;
    processor.prepareToPlay (96000.0, 256);
    EXPECT_NE (processor.dsp.phaseInc, before.phaseInc);
    EXPECT_NE (processor.dsp.attackCoeff, before.attackCoeff);
    EXPECT_NE (processor.dsp.releaseCoeff, before.releaseCoeff);
    EXPECT_NE (processor.dsp.fbLowpassCoeff, before.fbLowpassCoeff);
    EXPECT_EQ (processor.dsp.ldrSpan, before.ldrSpan);
}

TEST_F (ProcessorTest, MatchesThePlainFormulasInBothModes)
{
    for (const bool dual : { false, true })
    {
        // A local processor instead of the fixture's, so that each mode starts from untouched
        // state.
        SternhallPhaserProcessor p;
        ReferencePhaser ref;
        ref.sr = 48000.0;
        setPlain (p, "stereoMode", dual ? 1.0f : 0.0f);
        ref.readParameters (p);
        p.prepareToPlay (48000.0, 300);

        juce::AudioBuffer<float> buffer (2, 300);
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            // Changed between two blocks, and read by the reference at the same point, so both
            // switch on the same sample while their filters and lamps carry on from the first
            // eight blocks.
            if (block == 8)
            {
                setPlain (p, "rate", 3.7f);
                setPlain (p, "skew", 1.05f);
                setPlain (p, "feedback", 0.95f);
                setPlain (p, "bias", 0.27f);
                ref.readParameters (p);
            }
            fillNoise (buffer, 100u + (unsigned) block);
            // Copied before the processor overwrites its input.
            juce::AudioBuffer<float> expected (buffer);
            p.processBlock (buffer, midi);
            ref.process (expected.getWritePointer (0), expected.getWritePointer (1), 300);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 300; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i))
                        << (dual ? "Dual LFO" : "Hardware") << " block " << block << " channel " << c << " sample " << i;
        }
    }
}

// Lengths up to and just past the control pipeline's depth (four samples in
// flight), odd and long ones, one after another: every sample still matches
// the one-at-a-time formulas, and each block leaves phases and lamps where the
// next one must start.
TEST_F (ProcessorTest, BlocksOfAnyLengthMatchThePlainFormulas)
{
    const int lengths[] { 1, 2, 3, 4, 5, 7, 63, 64, 65, 129, 301 };
    for (const bool dual : { false, true })
    {
        SternhallPhaserProcessor p;
        ReferencePhaser ref;
        ref.sr = 44100.0;
        setPlain (p, "stereoMode", dual ? 1.0f : 0.0f);
        // Faster than the default of 0.2 Hz, so that the sweep moves noticeably: the lengths add
        // up to 644 samples, about 0.55 radians at 6 Hz but only 0.02 at the default.
        setPlain (p, "rate", 6.0f);
        ref.readParameters (p);
        // Prepared once for the longest block; the shorter ones follow without another
        // preparation, so state runs through them all.
        p.prepareToPlay (44100.0, 301);

        juce::MidiBuffer midi;
        unsigned seed = 300;
        for (const int length : lengths)
        {
            juce::AudioBuffer<float> buffer (2, length);
            fillNoise (buffer, seed++);
            juce::AudioBuffer<float> expected (buffer);
            p.processBlock (buffer, midi);
            ref.process (expected.getWritePointer (0), expected.getWritePointer (1), length);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i))
                        << (dual ? "Dual LFO" : "Hardware") << " length " << length << " channel " << c << " sample " << i;
        }
    }
}

TEST_F (ProcessorTest, ZeroLengthBlockStillPushesParameters)
{
    processor.prepareToPlay (44100.0, 64);
    setPlain (processor, "feedback", 0.5f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    // The engine holds the parameter's float widened to double, so this comparison can be exact;
    // the one below allows for the step's rounding.
    EXPECT_EQ (processor.dsp.curFeedback, (double) processor.paramHandles[6]->load());
    EXPECT_FLOAT_EQ ((float) processor.dsp.curFeedback, 0.5f);
}

TEST_F (ProcessorTest, BufferWithoutChannelsIsLeftAlone)
{
    processor.prepareToPlay (44100.0, 64);
    const auto phase = processor.dsp.lfoPhaseL;
    setPlain (processor, "mix", 0.2f);
    // It has 64 samples but no channels: the oscillator must not advance, yet the new mix still
    // reaches the engine.
    juce::AudioBuffer<float> none (0, 64);
    juce::MidiBuffer midi;
    processor.processBlock (none, midi);
    EXPECT_EQ (processor.dsp.lfoPhaseL, phase);
    EXPECT_EQ (processor.dsp.curMix, (double) processor.paramHandles[2]->load());
    EXPECT_FLOAT_EQ ((float) processor.dsp.curMix, 0.2f);
}

TEST_F (ProcessorTest, ChannelsBeyondTheSecondPassUntouched)
{
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (3, 256);
    fillNoise (buffer, 21);
    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (2, i), input.getSample (2, i));
    // Shows that the block was processed at all; otherwise an untouched third channel would prove
    // nothing.
    EXPECT_NE (buffer.getSample (0, 200), input.getSample (0, 200));
}

TEST_F (ProcessorTest, SwitchingToDualLfoResumesTheRightOscillatorWhereItStood)
{
    processor.prepareToPlay (44100.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
    {
        fillNoise (buffer, 30u + (unsigned) i);
        processor.processBlock (buffer, midi);
    }
    // Ten blocks in Hardware mode have left the right oscillator at its starting phase, half a
    // cycle from the left's start.
    EXPECT_EQ (processor.dsp.lfoPhaseR, 3.141592653589793);
    EXPECT_EQ (processor.dsp.lampR, 0.0);
    const auto leftPhase = processor.dsp.lfoPhaseL;

    setPlain (processor, "stereoMode", 1.0f);
    // One sample, so each phase moves by exactly one step. Its content is left unset, because the
    // phases do not depend on the audio.
    juce::AudioBuffer<float> one (2, 1);
    processor.processBlock (one, midi);
    EXPECT_EQ (processor.dsp.lfoPhaseR, 3.141592653589793 + processor.dsp.phaseInc);
    EXPECT_EQ (processor.dsp.lfoPhaseL, leftPhase + processor.dsp.phaseInc) << "switching resets nothing";
}

TEST_F (ProcessorTest, BypassFreezesTheEngine)
{
    processor.prepareToPlay (44100.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    fillNoise (buffer, 40);
    processor.processBlock (buffer, midi);
    // A copy of the whole engine, to compare with after the bypassed blocks.
    const auto frozen = processor.dsp;

    for (int i = 0; i < 5; ++i)
    {
        fillNoise (buffer, 41u + (unsigned) i);
        const juce::AudioBuffer<float> input (buffer);
        processor.processBlockBypassed (buffer, midi);
        // The bypassed audio passes through unchanged; one sample of the right channel stands for
        // the rest.
        EXPECT_EQ (buffer.getSample (1, 17), input.getSample (1, 17));
    }
    EXPECT_EQ (processor.dsp.lfoPhaseL, frozen.lfoPhaseL);
    EXPECT_EQ (processor.dsp.lampL, frozen.lampL);
    EXPECT_EQ (processor.dsp.apY1L, frozen.apY1L);
    EXPECT_EQ (processor.dsp.fbSampleR, frozen.fbSampleR);
}

TEST_F (ProcessorTest, AcceptsMonoStereoAndThreeChannelLayouts)
{
    using Set = juce::AudioChannelSet;
    // Input and output get the same set each time; mixed pairs are not tried here.
    for (const auto& set : { Set::mono(), Set::stereo(), Set::createLCR() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.checkBusesLayoutSupported (layout)) << set.getDescription();
    }
}

TEST_F (ProcessorTest, ProcessBlockNeverAllocates)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    fillNoise (buffer, 50);

    // The first block after construction, with no preparation at all.
    const auto processOneBlock = [&] { processor.processBlock (buffer, midi); };
    EXPECT_EQ (sternhall::test::allocationsDuring (processOneBlock), 0);

    processor.prepareToPlay (48000.0, 512);
    // All nine parameters change, so the counted block has to push every one of them.
    const std::pair<const char*, float> changes[] {
        { "rate", 5.0f }, { "depth", 0.5f }, { "mix", 0.3f }, { "skew", 0.9f }, { "attackTau", 0.002f },
        { "releaseTau", 0.1f }, { "feedback", 0.4f }, { "stereoMode", 1.0f }, { "bias", 0.45f },
    };
    // Set outside the counted call, so that only the block's own work is measured.
    for (const auto& [id, value] : changes)
        setPlain (processor, id, value);

    EXPECT_EQ (sternhall::test::allocationsDuring (processOneBlock), 0);
    EXPECT_TRUE (processor.dsp.dualLfo) << "the block did see the changes";
}

// A CLAP host's modulation: the engine plays the value the parameter would
// hold at value + offset (held to the range, on the step), the parameter keeps
// its own value, and a flood of offsets in one block allocates nothing. Offsets
// back at zero push the unmodulated values again.
TEST_F (ProcessorTest, ModulationOffsetsReachOnlyTheEngine)
{
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    fillNoise (buffer, 60);
    setPlain (processor, "rate", 1.25f);

    // The cast to a reference throws if rate cannot be modulated, which ends the test. The switch
    // stereoMode must not be modulatable, as the next line checks.
    auto& rate = dynamic_cast<ModulatableParameter&> (*processor.apvts.getParameter ("rate"));
    EXPECT_EQ (dynamic_cast<ModulatableParameter*> (processor.apvts.getParameter ("stereoMode")), nullptr);

    const auto modulateAndProcess = [&]
    {
        // Offsets run from 0 to 0.9999 and replace one another rather than adding up. The last
        // one, 0.5, is the one the block plays: 1.25 + 0.5 = 1.75.
        for (int i = 0; i < 10000; ++i)
            rate.applyMonophonicModulation (i * 1.0e-4);
        rate.applyMonophonicModulation (0.5);
        processor.processBlock (buffer, midi);
    };
    EXPECT_EQ (sternhall::test::allocationsDuring (modulateAndProcess), 0);
    // Converted to 0..1 and back, because the engine gets the value on the parameter's step, which
    // may differ from 1.75 in the last bit.
    EXPECT_EQ (processor.dsp.rate, (double) rate.convertFrom0to1 (rate.convertTo0to1 (1.75f)));
    EXPECT_EQ (processor.paramHandles[0]->load(), rate.convertFrom0to1 (rate.convertTo0to1 (1.25f))) << "the parameter keeps its own value";

    const float stored = processor.paramHandles[0]->load();
    struct Case { double offset; float plays; };
    // An offset of 100 plays the maximum, 10 Hz, and -100 the minimum, 0.01 Hz. NaN and infinity
    // count as no offset. NaN follows a case that played the minimum, so a return to the stored
    // value is a visible change.
    for (const auto [offset, plays] : { Case { 100.0, rate.convertFrom0to1 (1.0f) }, Case { -100.0, rate.convertFrom0to1 (0.0f) },
                                        // Beyond the float range: held to the range before the conversion.
                                        Case { 1.0e300, rate.convertFrom0to1 (1.0f) }, Case { -1.0e300, rate.convertFrom0to1 (0.0f) },
                                        Case { std::nan (""), stored }, Case { INFINITY, stored }, Case { 0.0, stored } })
    {
        rate.applyMonophonicModulation (offset);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.dsp.rate, (double) plays) << "offset " << offset;
        // lastPushed holds the modulated value, not the parameter's own, so going back to no
        // offset differs from it and is pushed again.
        EXPECT_EQ (processor.lastPushed[0], plays) << "offset " << offset;
    }
}
