/*
 * Saves and loads the state of plug-in instances and checks what comes back, including for blocks
 * that are short, malformed or out of range. The usual path runs from a Model through blockOf() to
 * bytes, through loadState() into a processor, and from there to copyModel(), the reported latency
 * or a second save. The processors of a test share one master, so the fixture prepares host and
 * master before the first processor is made. Tests that depend on the master call its passes
 * themselves, which fixes the order of load, parameter change and pass.
 */
#include "model/ModelRules.h"
#include "model/StateBlock.h"
#include "processor/TavoAudioProcessor.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace Tavo
{
namespace
{
    std::vector<std::uint8_t> saveState (TavoAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    void loadState (TavoAudioProcessor& processor, const std::vector<std::uint8_t>& bytes)
    {
        processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    }

    // Serialises the model with no processor in between, so a test decides itself which fields are
    // absent and which values are out of range.
    std::vector<std::uint8_t> blockOf (const Model& model)
    {
        const auto text = StateBlock::serialise (model);
        return { text.begin(), text.end() };
    }

    /** A block of nothing but empty parameter sets. */
    std::vector<std::uint8_t> emptySets (int count)
    {
        std::vector<std::uint8_t> block;

        for (int k = 0; k < count; ++k)
            block.insert (block.end(), { 0x12, 0x00 });

        return block;
    }

    // Enters the host first, then takes the master in manual mode, both before the test body makes
    // a processor. Tests that need a pass call runOnePass().
    struct State : ::testing::Test
    {
        State()
        {
            Testing::enterHost ({});
            Testing::manualMaster();
        }
    };
} // namespace

TEST_F (State, ANewInstanceSavesTwoEmptySetsAndItsLookahead)
{
    TavoAudioProcessor processor;
    // Compared byte for byte, so a new default that gets written or a changed field order shows
    // here. The first four bytes are what emptySets (2) builds; the lookahead takes the other
    // twelve.
    const std::vector<std::uint8_t> expected{ 0x12, 0x00, 0x12, 0x00, 0x32, 0x0A, 0x89, 0x01,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x69, 0x40 };
    EXPECT_EQ (saveState (processor), expected);
}

TEST_F (State, SavingAppendsToWhatTheDestinationHolds)
{
    TavoAudioProcessor processor;
    juce::MemoryBlock block ("abc", 3);
    processor.getStateInformation (block);

    ASSERT_EQ (block.getSize(), 3u + 16u);
    EXPECT_EQ (std::memcmp (block.getData(), "abc", 3), 0);
}

TEST_F (State, UnusableBlocksLeaveTheInstanceAsItWas)
{
    TavoAudioProcessor processor;
    // The changed gain tells this instance from a new one: a failed load that reset it to defaults
    // would show in the next save.
    processor.getParameters()[size_t (processor.getParamTable().indexOf (ParamSlot::gain))]->setValue (0.75f);
    const auto before = saveState (processor);

    auto truncated = before;
    truncated.resize (before.size() - 3);

    const std::vector<std::vector<std::uint8_t>> unusable{
        {},                                       // empty
        { 0xFF, 0xFF, 0xFF, 0xFF },               // not a message
        truncated,                                // cut inside a field
        { 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F },   // active set -1
        { 0x08, 0x80, 0x01 },                     // active set 128: more sets than a block may ask for
        emptySets (StateBlock::maxParamSets + 1), // more sets than a block may hold
    };

    for (const auto& block : unusable)
    {
        loadState (processor, block);
        EXPECT_EQ (saveState (processor), before) << "block of " << block.size() << " bytes";
    }

    // Null with a length above zero: the pointer has to be checked before 16 bytes are read from
    // it.
    processor.setStateInformation (nullptr, 16);
    EXPECT_EQ (saveState (processor), before);
}

// As many sets as allowed, and beside them the sets' field number in another
// wire type: unknown fields, not sets, kept and saved again.
TEST_F (State, ABlockOfAsManySetsAsAllowedLoadsAndSavesAgainAsItLoaded)
{
    auto block = emptySets (StateBlock::maxParamSets);

    // Each group is the tag 0x15 and a 32-bit value. The tag differs from a set's 0x12 only in its
    // low three bits, the protobuf wire type, 5 instead of 2. A count going by field number alone
    // would find 100 sets too many and refuse the block.
    for (int k = 0; k < 100; ++k)
        block.insert (block.end(), { 0x15, 0x15, 0x15, 0x15, 0x15 });

    TavoAudioProcessor processor, reopening;
    loadState (processor, block);
    EXPECT_EQ (processor.copyModel().param_set_size(), StateBlock::maxParamSets);

    // Compared with the first save, not with the block handed in, because a load also writes the
    // active set's parameters back and so adds fields.
    const auto saved = saveState (processor);
    loadState (reopening, saved);
    EXPECT_EQ (saveState (reopening), saved);
}

TEST_F (State, ABlockWithTooFewSetsGetsDefaultSetsForItsActiveSet)
{
    Model model;
    // Sets count from zero, so an active set of 3 needs four of them. The block brings one and the
    // load adds three.
    model.set_active_param_set (3);
    model.add_param_set()->set_weight (400);

    TavoAudioProcessor processor;
    loadState (processor, blockOf (model));

    const auto loaded = processor.copyModel();
    ASSERT_EQ (loaded.param_set_size(), 4);
    EXPECT_EQ (loaded.param_set (0).weight(), 400);
    EXPECT_EQ (processor.getParameters()[size_t (processor.getParamTable().indexOf (ParamSlot::weight))]->getValue(),
               0.0f); // the active set is a default one
}

TEST_F (State, FieldsOfLaterVersionsSurviveALoadAndASave)
{
    TavoAudioProcessor processor;
    auto block = saveState (processor);
    // The tag is 99 << 3 = 792 = 6 * 128 + 24. The low seven bits, 24, with the continuation bit
    // give 0x98, and 0x06 follows.
    const std::vector<std::uint8_t> unknownField{ 0x98, 0x06, 0x07 }; // field 99, varint 7
    block.insert (block.end(), unknownField.begin(), unknownField.end());

    loadState (processor, block);
    const auto saved = saveState (processor);

    ASSERT_GE (saved.size(), unknownField.size());
    EXPECT_TRUE (std::equal (unknownField.begin(), unknownField.end(), saved.end() - 3));
}

TEST_F (State, ALoadRewritesEveryParameterThroughTheHostSetter)
{
    struct Listener final : juce::AudioProcessorListener
    {
        std::vector<int> indices;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            indices.push_back (index);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    Model model = makeDefaultModel();
    // More digits than a float holds: reading back exactly this number would mean the model was
    // copied without passing through the host setter.
    model.mutable_param_set (0)->set_weight (123.456789);

    TavoAudioProcessor processor;
    Listener listener;
    processor.addListener (&listener);
    loadState (processor, blockOf (model));
    processor.removeListener (&listener);

    EXPECT_EQ (listener.indices, (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6 }));

    const auto loaded = processor.copyModel();
    const auto& active = activeSet (loaded);
    EXPECT_TRUE (active.global_params().has_is_enabled());
    EXPECT_TRUE (active.global_params().has_is_low_freq_focus());
    EXPECT_TRUE (active.has_group());
    EXPECT_TRUE (active.group_params().has_enable_mode());
    EXPECT_TRUE (active.group_params().has_gain());
    EXPECT_TRUE (active.has_gain());
    EXPECT_NE (active.weight(), 123.456789); // travelled through a single-precision normalised value
    EXPECT_NEAR (active.weight(), 123.456789, 1e-3);
}

TEST_F (State, TheReferenceMarkTravelsWithTheStateAndAnOlderStateLoadsWithoutIt)
{
    TavoAudioProcessor saving, loading;
    saving.setReference (true);
    loadState (loading, saveState (saving));
    EXPECT_TRUE (activeSet (loading.copyModel()).is_reference());

    // The instance still carries the mark from the load before, so this load has to remove it, not
    // merge into it.
    loadState (loading, blockOf (makeDefaultModel())); // saved before the mark existed
    const auto loaded = loading.copyModel();
    EXPECT_FALSE (activeSet (loaded).is_reference());
    EXPECT_FALSE (activeSet (loaded).has_is_reference()) << "saved again as it came";
}

TEST_F (State, LoadingTwiceEqualsLoadingOnce)
{
    Model model = makeDefaultModel();
    model.mutable_param_set (0)->set_group (5);
    model.set_info ("opaque");

    TavoAudioProcessor processor;
    loadState (processor, blockOf (model));
    const auto once = saveState (processor);
    // A load replaces the model. Merging instead would append the repeated parameter sets, as
    // protobuf does, and make the second save longer.
    loadState (processor, blockOf (model));
    EXPECT_EQ (saveState (processor), once);
}

TEST_F (State, TheLatencyIsReportedFromPrepareOnAndFollowsALoadedLookahead)
{
    Testing::manualMaster();
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // 9600 samples at 48 kHz are 200 ms, the lookahead of an instance that has loaded nothing.
    EXPECT_EQ (processor.getLatencySamples(), 9600); // before the first block and the first pass

    Model model = makeDefaultModel();
    model.mutable_global_config()->set_lookahead_buffer_ms (300);
    loadState (processor, blockOf (model));
    // 48000 * 0.3 = 14400. The test runs no pass in between, so the load itself has to report the
    // change.
    EXPECT_EQ (processor.getLatencySamples(), 14400);
}

TEST_F (State, ALoadedInstanceReportsItsLatencyAtPrepare)
{
    Model model = makeDefaultModel();
    model.mutable_global_config()->set_lookahead_buffer_ms (300);

    TavoAudioProcessor processor;
    loadState (processor, blockOf (model));
    // Here the load comes before any sample rate is known, so prepareToPlay has to turn the 300 ms
    // into samples: 44100 * 0.3 = 13230.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 13230);
}

TEST_F (State, ForeignLookaheadBelowTheRangeIsClampedForTheDelayLine)
{
    Model model = makeDefaultModel();
    model.mutable_global_config()->set_lookahead_buffer_ms (2);

    TavoAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    loadState (processor, blockOf (model));
    // Unclamped, 2 ms would be 88 samples. The lower limit gives 44100 * 0.15 = 6615.
    EXPECT_EQ (processor.getLatencySamples(), 6615); // 150 ms
}
} // namespace Tavo

namespace Tavo
{
// The master may run between a load and the host setters that follow it:
// what it shares then, with the loading track's group too, must already be
// in range, and the host is told only values within 0..1.
TEST_F (State, ACorruptBlocksValuesAreInRangeBeforeTheMasterCanShareThem)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::function<void (ParamSet&)> spoil;
    };

    // 1e39 is finite as a double but above the largest float, about 3.4e38, so it overflows only
    // once it is narrowed. The two weights are ordinary numbers on either side of the range 100 to
    // 1000.
    const Case cases[] = {
        { "group gain +inf", [] (ParamSet& s) { s.mutable_group_params()->set_gain (infinity); } },
        { "group gain NaN", [] (ParamSet& s) { s.mutable_group_params()->set_gain (nan); } },
        { "group gain 1e39", [] (ParamSet& s) { s.mutable_group_params()->set_gain (1e39); } },
        { "gain -inf", [] (ParamSet& s) { s.set_gain (-infinity); } },
        { "weight 1e9", [] (ParamSet& s) { s.set_weight (1e9); } },
        { "weight 0", [] (ParamSet& s) { s.set_weight (0); } },
    };

    // Comparisons with NaN are false, so in this form NaN counts as out of range.
    const auto inRange = [] (const ParamSet& set)
    {
        const auto within = [] (double v, double lo, double hi) { return v >= lo && v <= hi; };
        return within (set.group_params().gain(), -20, 20) && within (set.gain(), -20, 20)
               && within (set.weight(), 100, 1000);
    };

    // Runs the test's code inside the host notification, which places a master pass between two
    // setters of one load without a second thread.
    struct PassOnEveryChange : juce::AudioProcessorListener
    {
        std::function<void (float)> onChange;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override { onChange (value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    for (const auto& test : cases)
    {
        auto& master = Testing::manualMaster();
        TavoAudioProcessor loader, other;
        const auto groupIndex = other.getParamTable().indexOf (ParamSlot::group);
        // The other instance is in group 5 and known to the master before the load, so the
        // loader's spoilt group values have somewhere to spread.
        other.getParameters()[size_t (groupIndex)]->setValue (other.normalisedFromValue (groupIndex, 5));
        master.runOnePass();

        Model model = makeDefaultModel();
        model.mutable_param_set (0)->set_group (5);
        test.spoil (*model.mutable_param_set (0));

        int outOfRange = 0, toldOutside = 0;
        PassOnEveryChange listener;
        listener.onChange = [&] (float value)
        {
            toldOutside += value >= 0.0f && value <= 1.0f ? 0 : 1;
            master.runOnePass();
            // Looks at the loader halfway through its load and at what the pass has shared with
            // the other instance.
            outOfRange += inRange (activeSet (other.copyModel())) && inRange (activeSet (loader.copyModel())) ? 0 : 1;
        };

        loader.addListener (&listener);
        loadState (loader, blockOf (model));
        // The listener is declared after the loader and destroyed before it, so it must be
        // unregistered here.
        loader.removeListener (&listener);

        EXPECT_EQ (outOfRange, 0) << test.what;
        EXPECT_EQ (toldOutside, 0) << test.what;
    }
}

// A state without time alignment (saved before it existed, or with it never
// on) sounds as it was saved, whatever the session had; one without a
// lookahead keeps the session's, from the latency it first reports on.
TEST_F (State, AStateWithoutProcessWideSettingsLoadsAsItWasSaved)
{
    auto& master = Testing::manualMaster();
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // The session has both settings when the state arrives with neither. They end differently:
    // time alignment goes off, the lookahead stays at 300 ms.
    master.sharedConfig().setTimeAlignment (true);
    master.sharedConfig().setLookaheadMilliseconds (300);
    master.runOnePass();

    Model model = makeDefaultModel();
    model.clear_global_config();
    loadState (processor, blockOf (model));
    // Read before the next pass: the session's 300 ms at 48 kHz. Falling back to 200 ms would
    // report 9600 here.
    EXPECT_EQ (processor.getLatencySamples(), 14400);

    master.runOnePass();
    master.runOnePass();
    EXPECT_FALSE (master.sharedConfig().alignsInTime());
    EXPECT_EQ (master.sharedConfig().lookaheadMilliseconds(), 300);
    EXPECT_EQ (processor.getLatencySamples(), 14400);
}
} // namespace Tavo

namespace Tavo
{
// A session opens: its tracks' states load before the master's first pass,
// one of them from a build that saved no lookahead. The lookahead saved is
// the session's, whichever track loads first.
TEST_F (State, AStateWithoutALookaheadNeverUndoesOneThatHasIt)
{
    Model withLookahead = makeDefaultModel(), without = makeDefaultModel();
    withLookahead.mutable_global_config()->set_lookahead_buffer_ms (300);
    without.clear_global_config();

    // Loaded last, the state without a lookahead could overwrite the 300 ms with a default; loaded
    // first, its default could already count as the session's choice. Both orders must end at 300.
    for (const bool withFirst : { true, false })
    {
        SCOPED_TRACE (withFirst ? "the state with the lookahead first" : "the state without it first");
        Testing::enterHost ({});
        auto& master = Testing::manualMaster();
        TavoAudioProcessor first, second;
        loadState (first, blockOf (withFirst ? withLookahead : without));
        loadState (second, blockOf (withFirst ? without : withLookahead));
        master.runOnePass();
        master.runOnePass();

        EXPECT_EQ (master.sharedConfig().lookaheadMilliseconds(), 300);
        EXPECT_EQ (first.link().getLookaheadMilliseconds(), 300);
        EXPECT_EQ (second.link().getLookaheadMilliseconds(), 300);
    }
}
} // namespace Tavo
