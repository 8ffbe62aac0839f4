// Cost of restoring a state block at the parser's size cap, beside the cost of
// parsing the same document with expat alone (no handlers): the restore should
// stay within a few times the bare parse. Run: build/bench/sternhall_document_bench

#include "HostileDocuments.h"
#include "plugin/SternhallPhaserProcessor.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdlib>
#include <memory>

namespace
{
using sternhall::test::HostileDocument;

// Builds the block by hand in the layout JUCE's copyXmlToBinary writes: four marker bytes, the
// text length, the text and a closing zero byte, so nine bytes more than the text.
std::vector<char> stateBlock (const std::string& text)
{
    std::vector<char> block { 'V', 'C', '2', '!' };
    const auto length = (std::uint32_t) text.size();
    // The length goes out lowest byte first: 300 is 0x12c and becomes 2c 01 00 00. The closing
    // zero is not counted in it.
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((char) ((length >> shift) & 0xff));
    block.insert (block.end(), text.begin(), text.end());
    block.push_back ('\0');
    return block;
}

void BM_ExpatAlone (benchmark::State& state, const HostileDocument& doc)
{
    for (auto _ : state)
    {
        // XML_TRUE marks the text as final, after which an expat parser takes no more input, so
        // each pass makes and frees its own inside the timed loop.
        const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"), XML_ParserFree);
        benchmark::DoNotOptimize (XML_Parse (parser.get(), doc.text.data(), (int) doc.text.size(), XML_TRUE));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) doc.text.size());
}

void BM_Restore (benchmark::State& state, const HostileDocument& doc)
{
    SternhallPhaserProcessor processor;
    const auto block = stateBlock (doc.text);
    for (auto _ : state)
        processor.setStateInformation (block.data(), (int) block.size());
    // Counts the text without the block's nine extra bytes, so this rate and the expat one share a
    // base.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) doc.text.size());
}
} // namespace

int main (int argc, char** argv)
{
    // HOME has to change before BM_Restore constructs a processor, because presets are kept under
    // the home folder.
    const auto home = juce::File::createTempFile ("sternhall-bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    static const auto documents = sternhall::test::hostileDocuments();
    for (const auto& doc : documents)
    {
        benchmark::RegisterBenchmark ((std::string ("expat/") + doc.name).c_str(), BM_ExpatAlone, doc)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((std::string ("restore/") + doc.name).c_str(), BM_Restore, doc)->Unit (benchmark::kMillisecond);
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
