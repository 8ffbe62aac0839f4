// The processor's saved state: its form, and what a restore accepts or refuses.

#include "HostileDocuments.h"
#include "state/ParameterState.h"
#include "plugin/SternhallPhaserProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace
{
using namespace sternhall::test;

// Builds small XML documents, wraps them in the processor's block form and compares the parameter
// values or the saved text before and after a restore. A document goes from param() through
// document() and makeBlock() to restore(), which hands the bytes to setStateInformation;
// savedDocument() takes the opposite way and strips the wrapping again. Values are read as plain
// numbers, not as the host's 0 to 1, and a refused block is recognised by all nine being exactly
// as before. One test restores on its own thread while another runs processBlock.
const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";

// The root name is a parameter because the tests also try one that is refused ("State") and one in
// lower case that is accepted.
std::string document (const std::string& body, const std::string& root = "Parameters")
{
    return declaration + "<" + root + ">" + body + "</" + root + ">";
}

// The value goes in as text, unescaped, so a test can pass something that is no number; a quote,
// an ampersand or a less-than sign in it would break the document.
std::string param (const std::string& id, const std::string& value)
{
    return R"(<PARAM id=")" + id + R"(" value=")" + value + R"("/>)";
}

// Reads the atomic the value tree keeps for this ID, in the parameter's own unit. An ID the layout
// lacks gives a null pointer here, so pass known IDs only.
float plain (SternhallPhaserProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// In layout order, not in the saved ID order: rate is 0, depth 1, mix 2 and bias 8. Tests that
// index the array rely on this.
std::array<float, 9> allValues (SternhallPhaserProcessor& p)
{
    std::array<float, 9> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = p.paramHandles[i]->load();
    return values;
}

void restore (SternhallPhaserProcessor& p, const std::vector<char>& block)
{
    p.setStateInformation (block.data(), (int) block.size());
}

// Drops the eight bytes of magic and length in front and the zero byte at the end. The block must
// therefore hold at least nine bytes, which the first test below asserts of a fresh save.
std::string savedDocument (SternhallPhaserProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* bytes = static_cast<const char*> (block.getData());
    return { bytes + 8, bytes + block.getSize() - 1 };
}
} // namespace

// Each test gets a new processor with every parameter at its default. The home is declared first,
// so it is set up before the processor is constructed and outlives it.
class StateTest : public ::testing::Test
{
protected:
    ScopedHome home;
    SternhallPhaserProcessor processor;
};

TEST_F (StateTest, FreshSaveIsOneLineDocumentInIdOrder)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto bytes = toBytes (block);

    ASSERT_GT (bytes.size(), 9u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes.data() + 4);
    // Four bytes of magic, four of length and one closing zero make the nine; the length counts
    // the text alone.
    EXPECT_EQ (bytes.size(), (size_t) length + 9);
    EXPECT_EQ (bytes.back(), '\0');

    const std::string text (bytes.begin() + 8, bytes.end() - 1);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ (text.rfind (declaration + "<Parameters><PARAM id=\"attackTau\" value=\"", 0), 0u) << text;
    EXPECT_NE (text.find (R"(<PARAM id="stereoMode" value="0.0"/></Parameters>)"), std::string::npos) << text;

    // Saved in ascending ID order, whatever the layout's order.
    std::vector<std::string> order;
    for (const auto& parameter : sternhall::parameterTable)
        order.emplace_back (parameter.id);
    std::sort (order.begin(), order.end());
    size_t last = 0;
    for (const auto& id : order)
    {
        // The quotes make the search match a whole ID, not a part of some longer word.
        const auto at = text.find ("\"" + id + "\"");
        ASSERT_NE (at, std::string::npos) << id;
        EXPECT_GT (at, last) << id;
        last = at;
    }
}

TEST_F (StateTest, SaveRestoreSaveGivesTheSameDocument)
{
    // 0.37 is a normalised value: 0.01 + 0.37 * 9.99 is 3.7063, which the step of 0.01 turns into
    // 3.71. The restored values are compared exactly, so the saved text must bring back the same
    // float.
    processor.apvts.getParameter ("rate")->setValueNotifyingHost (0.37f);
    processor.apvts.getParameter ("stereoMode")->setValueNotifyingHost (1.0f);
    const auto first = savedDocument (processor);

    SternhallPhaserProcessor other;
    restore (other, makeBlock (first));
    EXPECT_EQ (savedDocument (other), first);
    EXPECT_EQ (allValues (other), allValues (processor));
}

TEST_F (StateTest, FactoryBlockRestoresLikeASavedOne)
{
    const auto file = juce::File (STERNHALL_RESOURCES_DIR).getChildFile ("Resonant_Sweep.vstpreset");
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    const auto bytes = toBytes (data);
    // The file's bytes go to the restore just as they are, by the same route as a block the
    // processor saved.
    restore (processor, bytes);

    EXPECT_FLOAT_EQ (plain (processor, "attackTau"), 0.02f);
    EXPECT_FLOAT_EQ (plain (processor, "bias"), 0.3f);
    EXPECT_FLOAT_EQ (plain (processor, "feedback"), 0.92f);
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 0.8f);
    EXPECT_FLOAT_EQ (plain (processor, "releaseTau"), 0.08f);
    EXPECT_FLOAT_EQ (plain (processor, "skew"), 0.8f);

    SternhallPhaserProcessor viaSaved;
    restore (viaSaved, makeBlock (savedDocument (processor)));
    EXPECT_EQ (allValues (viaSaved), allValues (processor));
}

TEST_F (StateTest, MalformedBlocksChangeNothing)
{
    // Mix is moved off its default of 0.7, so a refused block that reset the parameters would show
    // up, as would one whose rate of 5 got through.
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.33f);
    const auto before = allValues (processor);
    const auto good = document (param ("rate", "5"));

    struct Case { const char* what; std::vector<char> block; };
    // The cut case ends in the middle of the ID, after "ra", so shortening the length to the block
    // still leaves an unfinished tag. With the tag complete, an overlong length is accepted, as
    // LengthBeyondTheBlockIsCutToTheBlock shows.
    const std::vector<Case> cases {
        { "empty", {} },
        { "magic only", { 'V', 'C', '2', '!' } },
        { "eight bytes", makeBlock ("", 0, false) },
        { "wrong magic", [&] { auto b = makeBlock (good); b[0] = 'X'; return b; }() },
        { "length zero", makeBlock (good, 0, true) },
        { "negative length", makeBlock (good, -5, true) },
        { "length beyond block, cut inside a tag", makeBlock (good.substr (0, good.find ("rate") + 2), (int) good.size() + 100, false) },
        { "not XML", makeBlock ("this is not xml at all") },
        { "root State", makeBlock (document (param ("rate", "5"), "State")) },
    };

    for (const auto& c : cases)
    {
        restore (processor, c.block);
        EXPECT_EQ (allValues (processor), before) << c.what;
    }
}

// Hostile documents at the size cap restore in time linear in their size; the
// bound only tells a hang from a pass (the cost itself is measured by
// sternhall_document_bench).
TEST_F (StateTest, DocumentsAtTheSizeCapRestoreInLinearTime)
{
    constexpr auto hangBound = std::chrono::seconds (5);
    for (const auto& doc : hostileDocuments())
    {
        SternhallPhaserProcessor fresh;
        auto expected = allValues (fresh);
        // Both sides are pointers to the same atomics, so finding the pointer gives the
        // parameter's place in allValues(). An unknown ID gives the array's size, which the
        // assertion below stops before it is used as an index.
        const auto index = (size_t) std::distance (fresh.paramHandles.begin(),
            std::find (fresh.paramHandles.begin(), fresh.paramHandles.end(), fresh.apvts.getRawParameterValue (doc.parameterId)));
        ASSERT_LT (index, expected.size()) << doc.name;
        expected[index] = doc.plainValue;

        // Built before the clock starts, so that only the restore is timed.
        const auto block = makeBlock (doc.text);
        const auto start = std::chrono::steady_clock::now();
        restore (fresh, block);
        EXPECT_LT (std::chrono::steady_clock::now() - start, hangBound) << doc.name;
        EXPECT_EQ (allValues (fresh), expected) << doc.name;
    }
}

TEST_F (StateTest, InvalidUtf8ChangesNothing)
{
    // A fuzzer find from before the documents were read with expat (invalid
    // UTF-8 inside a closing tag made JUCE's parser read past the end of its
    // text): expat refuses the document as malformed, as it does a sequence
    // cut off at the end.
    juce::MemoryBlock fixture;
    ASSERT_TRUE (juce::File (STERNHALL_FIXTURES_DIR).getChildFile ("invalid-utf8-state.bin").loadFileAsData (fixture));
    const auto before = allValues (processor);
    restore (processor, toBytes (fixture));
    EXPECT_EQ (allValues (processor), before);

    // 0xC3 opens a two-byte sequence, but the next byte is the "<" of the closing tag. The rate of
    // 5 in front of it is well formed and still must not be applied.
    restore (processor, makeBlock (document (param ("rate", "5") + "\xc3")));
    EXPECT_EQ (allValues (processor), before);
}

TEST_F (StateTest, LengthBeyondTheBlockIsCutToTheBlock)
{
    // The text is whole and only its stated length is 1000 too long, with no closing zero behind
    // it.
    const auto text = document (param ("rate", "1.5"));
    restore (processor, makeBlock (text, (int) text.size() + 1000, false));
    EXPECT_FLOAT_EQ (plain (processor, "rate"), 1.5f);
}

TEST_F (StateTest, LowerCaseRootIsAcceptedAndKept)
{
    restore (processor, makeBlock (document (param ("rate", "2"), "parameters")));
    EXPECT_EQ (plain (processor, "rate"), 2.0f);
    // The root's spelling comes back in the next save; it is not replaced by "Parameters".
    EXPECT_NE (savedDocument (processor).find ("<parameters>"), std::string::npos);
}

TEST_F (StateTest, SingleElementChangesOnlyItsParameter)
{
    processor.apvts.getParameter ("depth")->setValueNotifyingHost (0.25f);
    auto before = allValues (processor);
    restore (processor, makeBlock (document (param ("rate", "1.5"))));
    // Only rate's expected value is replaced, so the comparison below also proves that depth
    // stayed at 0.25 and did not return to its default of 1.
    before[0] = plain (processor, "rate");
    EXPECT_FLOAT_EQ (before[0], 1.5f);
    EXPECT_EQ (allValues (processor), before);
}

// Text without a leading number counts as zero, not as missing: "abc" gives rate its minimum of
// 0.01, not its default of 0.2. The number is then held to the range (feedback 2 becomes 0.95) and
// put on the step (mix 0.123 becomes 0.12).
TEST_F (StateTest, ValueTextsAreReadAsLeadingNumbersThenClamped)
{
    struct Case { const char* id; const char* text; float expected; };
    const Case cases[] {
        { "stereoMode", "1", 1.0f },
        { "stereoMode", "1.0", 1.0f },
        { "rate", "abc", 0.01f },
        { "feedback", "2", 0.95f },
        { "rate", "2.5 Hz", 2.5f },
        { "mix", "0.123", 0.12f },
        // Exponents too long for JUCE's number reader still read as infinity or zero.
        { "mix", "5e4444444444444444444", 1.0f },
        { "mix", "0.0e444444444444444444445", 1.0f },
        { "feedback", "5e-4444444444444444444", 0.0f },
        { "rate", "3.25e0000000000000000000 Hz", 3.25f },
        // JUCE's reader takes infinities, which clamp, and NaN, which could
        // not: it reads as no number (the fuzzer found one reaching the engine).
        { "mix", "inf", 1.0f },
        { "mix", "-infinity", 0.0f },
        { "depth", "nan", 0.0f },
        { "depth", " -NaN and more", 0.0f },
        { "rate", "nAN", 0.01f },
    };
    for (const auto& c : cases)
    {
        restore (processor, makeBlock (document (param (c.id, c.text))));
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.expected) << c.id << " = " << c.text;
    }
}

TEST_F (StateTest, MissingValueReturnsToDefault)
{
    // Moved away first, since a restore that ignored the element would otherwise look like a
    // return to the default.
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.1f);
    restore (processor, makeBlock (document (R"(<PARAM id="mix"/>)")));
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 0.7f);
}

TEST_F (StateTest, UnknownIdStaysAndIsSavedAgain)
{
    const auto before = allValues (processor);
    // Rate is given its default of 0.2, so no value may change although the document is accepted.
    restore (processor, makeBlock (document (param ("wobble", "3") + param ("rate", "0.2"))));
    EXPECT_EQ (allValues (processor), before);
    EXPECT_NE (savedDocument (processor).find (R"(<PARAM id="wobble" value="3"/>)"), std::string::npos);
}

TEST_F (StateTest, RestoringWhileTheAudioThreadRunsShowsOnlyWholeValues)
{
    processor.prepareToPlay (48000.0, 64);
    const auto a = makeBlock (document (param ("rate", "0.5") + param ("mix", "0.25") + param ("bias", "0.3")));
    const auto b = makeBlock (document (param ("rate", "7") + param ("mix", "1") + param ("bias", "0.5")));

    // Every value each parameter can legitimately hold during the run.
    std::array<std::set<double>, 9> allowed;
    const auto collect = [&] { for (size_t i = 0; i < 9; ++i) allowed[i].insert ((double) processor.paramHandles[i]->load()); };
    collect();
    restore (processor, a);
    collect();
    restore (processor, b);
    collect();

    std::atomic<bool> running { true };
    std::atomic<bool> sawTornValue { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            const double seen[] { processor.dsp.rate, processor.dsp.curMix, processor.dsp.curBias };
            // The places of rate, mix and bias in layout order, matching the three engine values
            // above.
            const size_t index[] { 0, 2, 8 };
            for (size_t k = 0; k < 3; ++k)
                if (allowed[index[k]].count (seen[k]) == 0)
                    sawTornValue = true;
        }
    });

    // The processor holds b at this point and the loop starts with a, so every restore changes all
    // three values.
    for (int i = 0; i < 300; ++i)
        restore (processor, i % 2 == 0 ? a : b);

    running = false;
    // Joined before the flag is checked, so the last block's finding is included.
    audio.join();
    EXPECT_FALSE (sawTornValue.load());
}

// The limit is on the exponent's value, not its digits: twenty zeros before a 5 stay, while
// 1000000000 becomes 999999999. Sign, mantissa and trailing text are kept. A text that starts with
// NaN, after spaces or a sign, becomes "0" as a whole, but "1nan" starts with a number and is left
// alone.
TEST (ReadableValueText, ShortensLongExponentsAndTurnsNotANumberIntoNoNumber)
{
    struct Case { const char* text; const char* expected; };
    const Case cases[] {
        { "2.5 Hz", "2.5 Hz" },
        { "1e308", "1e308" },
        { "1e999999999", "1e999999999" },
        { "1e00000000000000000005", "1e00000000000000000005" },
        { "1e1000000000", "1e999999999" },
        { " -3.5E+12345678901x", " -3.5E+999999999x" },
        { "7e-44444444444444444444", "7e-999999999" },
        { "abc", "abc" },
        { "nan", "0" },
        { " +NaN Hz", "0" },
        { "na", "na" },
        { "1nan", "1nan" },
        { "inf", "inf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sternhall::readableValueText (c.text), juce::String (c.expected)) << c.text;
}
