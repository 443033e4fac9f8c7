// Any bytes as the saved state a host hands an instance when it opens a
// session, followed by the master's pass that shares what was loaded.
// Whatever the bytes, the instance must end usable: every parameter in its
// range, the model holding what the host reads, a lookahead the delay line
// can take, and a state of its own that opens in a second instance with the
// same values and, saved again, the same bytes.
#include "FuzzSupport.h"

#include "model/ModelRules.h"
#include "model/StateBlock.h"
#include "processor/TavoAudioProcessor.h"
#include "support/FakeHost.h"

#include <array>
#include <cmath>

namespace Tavo
{
namespace
{
    using Values = std::array<float, ParameterValues::capacity>;

    juce::MemoryBlock saveState (TavoAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    Values checkUsable (TavoAudioProcessor& processor)
    {
        const auto model = processor.copyModel();
        Fuzz::check (holdsActiveSet (model), "the model holds its active set");

        const auto& table = processor.getParamTable();
        Values values{};

        for (int i = 0; i < table.size(); ++i)
        {
            const auto value = processor.getParameterValue (i);
            const auto range = processor.getParameterRange (i);
            const auto normalised = processor.getParameters()[i]->getValue();

            // Written so that NaN fails every one.
            Fuzz::check (value >= range.minimum && value <= range.maximum, "a parameter lies in its range");
            Fuzz::check (normalised >= 0.0f && normalised <= 1.0f, "a normalised value lies in 0..1");
            Fuzz::check (!range.wholeNumbers || value == std::floor (value), "a stepped parameter is whole");
            Fuzz::check (table.entry (i).path.read (activeSet (model)) == double (value),
                         "the model holds the value the host reads");
            values[size_t (i)] = value;
        }

        const auto lookahead = effectiveLookaheadMilliseconds (model.global_config());
        Fuzz::check (lookahead >= 150.0 && lookahead <= 1000.0, "the lookahead lies in 150..1000 ms");
        Fuzz::check (processor.lookaheadSamplesFor (192000.0) == lookaheadSamplesAt (lookahead, 192000.0),
                     "the delay line takes the clamped lookahead");
        return values;
    }

    // Two instances in a plain host, its master driven by hand. Instances are
    // costly to make (their capture rings), so the same two serve every input,
    // and each input starts from the same process: a new run of the schedule,
    // and both instances holding a state that gives every shared value.
    struct Session
    {
        Session()
            : master ((Testing::enterHost ({}), Testing::manualMaster()))
        {
            auto model = makeDefaultModel();
            model.mutable_global_config()->set_lookahead_buffer_ms (200);
            model.mutable_global_config()->set_report_latency (true);
            start = StateBlock::serialise (model);
        }

        void startOver()
        {
            master.beginRun();
            open (loading, start.data(), start.size());
            open (reopening, start.data(), start.size());
        }

        // As a host opens a session: the state, then the master's next pass.
        void open (TavoAudioProcessor& processor, const void* data, std::size_t size)
        {
            processor.setStateInformation (data, static_cast<int> (size));
            master.runOnePass();
        }

        TavoMaster& master;
        TavoAudioProcessor loading, reopening;
        std::string start;
    };
} // namespace
} // namespace Tavo

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace Tavo;
    Fuzz::initialiseOnce();

    // Never destroyed: libFuzzer ends the process with exit().
    static auto* session = new Session();
    session->startOver();

    session->open (session->loading, data, size);
    const auto values = checkUsable (session->loading);
    const auto saved = saveState (session->loading);

    session->open (session->reopening, saved.getData(), saved.getSize());
    Fuzz::check (checkUsable (session->reopening) == values, "the saved state opens with the same values");
    Fuzz::check (saveState (session->reopening) == saved, "the saved state, opened and saved again, is the same");
    return 0;
}
