/*
 * Checks reading and writing of protobuf fields by path, and the model rules that build on the
 * same ranges. A path is followed by reflection from the message it is given, and a write is
 * fitted to the range and type found in the schema before it is stored. Presence matters
 * throughout, because merging takes over only the fields that are present.
 */
#include "model/FieldPath.h"
#include "Tavo.pb.h"
#include "model/ModelRules.h"
#include "model/StateBlock.h"

#include <gtest/gtest.h>

namespace Tavo
{
namespace
{
    // A step is a field number and an index, which counts only for repeated fields and is 0
    // otherwise. These paths start at a ParamSet: the first enters field 1, a message, and ends at
    // field 1 inside it.
    const FieldPath enabledPath{ { 1, 0 }, { 1, 0 } };
    const FieldPath groupPath{ { 18, 0 } };
    const FieldPath enableModePath{ { 19, 0 }, { 3, 0 } };
    const FieldPath groupGainPath{ { 19, 0 }, { 2, 0 } };
    const FieldPath weightPath{ { 26, 0 } };
} // namespace

TEST (FieldPath, DefaultModelReadsDeclaredDefaults)
{
    const auto model = makeDefaultModel();
    ASSERT_EQ (model.param_set_size(), 2);

    const auto& set = activeSet (model);
    EXPECT_EQ (weightPath.read (set), 100.0);
    EXPECT_EQ (enabledPath.read (set), 1.0);
    EXPECT_EQ (groupPath.read (set), 0.0);
    EXPECT_EQ (enableModePath.read (set), 0.0);

    // Absence must be told by presence: the declared default is outside the range.
    EXPECT_FALSE (model.global_config().has_lookahead_buffer_ms());
    EXPECT_EQ (model.global_config().lookahead_buffer_ms(), 0.0);
}

// Values are limited to the range first or last with the same result, and whole-number fields
// round to the nearest: 2.6 becomes 3 and 70 becomes 64. Switches do not round, as 0.01 already
// means on. Floating-point fields keep their fraction, so 1.3 comes back unchanged.
TEST (FieldPath, WritesClampAndRoundLikeHostValues)
{
    struct Case
    {
        const FieldPath* path;
        double written;
        double stored;
    };

    const Case cases[] = {
        { &groupPath, 2.6, 3 },
        { &groupPath, 70, 64 },
        { &groupPath, -1, 0 },
        { &groupPath, 32.19, 32 },
        { &groupPath, 32.64, 33 },
        { &enableModePath, 2.5, GROUP_OFF },
        { &enableModePath, 2.4, GROUP_PHASE_LOCK },
        { &enableModePath, 9, GROUP_OFF },
        { &enabledPath, 0.01, 1 },
        { &enabledPath, 0, 0 },
        { &weightPath, 1180, 1000 },
        { &groupGainPath, -25, -20 },
        { &groupGainPath, 1.3, 1.3 },
    };

    for (const auto& c : cases)
    {
        // A new set for each case, so that a write which does nothing cannot pass on an earlier
        // value.
        ParamSet set;
        c.path->write (set, c.written);
        EXPECT_EQ (c.path->read (set), c.stored) << "writing " << c.written;
    }
}

// Only the field written may become present. If enable_mode were marked too, a later merge would
// overwrite the destination's mode with a default.
TEST (FieldPath, WriteCreatesAbsentMessagesAndMarksThemPresent)
{
    ParamSet set;
    groupGainPath.write (set, -3.5);

    EXPECT_TRUE (set.has_group_params());
    EXPECT_TRUE (set.group_params().has_gain());
    EXPECT_FALSE (set.group_params().has_enable_mode());
}

TEST (FieldPath, IndicesOutOfRangeReadZeroAndWritesGrowTheField)
{
    // Starts at the Model: field 2 is the repeated param_set, and index 3 is its fourth element.
    const FieldPath fourthWeight{ { 2, 3 }, { 26, 0 } };
    Model model;

    EXPECT_EQ (fourthWeight.read (model), 0.0);

    fourthWeight.write (model, 250.0);
    // The write adds the elements 0 to 3 and fills in only the last, so the ones before it stay
    // without a weight.
    ASSERT_EQ (model.param_set_size(), 4);
    EXPECT_EQ (model.param_set (3).weight(), 250.0);
    EXPECT_FALSE (model.param_set (0).has_weight());
}

TEST (FieldPath, UnresolvableStepsReadZeroAndWriteNothing)
{
    const FieldPath unknownField{ { 99, 0 } };
    ParamSet set;

    EXPECT_EQ (unknownField.read (set), 0.0);
    unknownField.write (set, 5.0);
    // A size of 0 also rules out that the value was kept as an unknown field.
    EXPECT_EQ (set.ByteSizeLong(), 0u);
}

// Looks fields up by number, as the paths do. The limits have one source, so a change in the
// schema moves clamping and host ranges together.
TEST (FieldPath, RangesComeFromTheSchemaOptions)
{
    const auto* weight = ParamSet::descriptor()->FindFieldByNumber (26);
    const auto* mode = GroupParams::descriptor()->FindFieldByNumber (3);
    const auto* lookahead = GlobalConfig::descriptor()->FindFieldByNumber (17);

    EXPECT_EQ (fieldRangeOf (*weight).minimum, 100.0);
    EXPECT_EQ (fieldRangeOf (*weight).maximum, 1000.0);
    EXPECT_EQ (fieldRangeOf (*mode).maximum, 3.0);
    EXPECT_EQ (fieldRangeOf (*lookahead).minimum, 150.0);
    EXPECT_EQ (fieldRangeOf (*lookahead).maximum, 1000.0);
    EXPECT_FALSE (fieldRangeOf (*weight).logarithmic);
}

// The source has only a gain, so the group 7 and the weight 300 of the destination must survive.
TEST (ModelMerge, OnlyPresentFieldsOverride)
{
    ParamSet destination;
    destination.set_group (7);
    destination.set_weight (300);

    ParamSet source;
    source.set_gain (-4);
    destination.MergeFrom (source);

    EXPECT_EQ (destination.gain(), -4);
    EXPECT_EQ (destination.group(), 7);
    EXPECT_EQ (destination.weight(), 300);
}

TEST (ModelRules, LookaheadOutsideItsRangeIsClampedBeforeUse)
{
    GlobalConfig config;
    EXPECT_EQ (effectiveLookaheadMilliseconds (config), 150.0); // absent reads 0

    config.set_lookahead_buffer_ms (5);
    EXPECT_EQ (effectiveLookaheadMilliseconds (config), 150.0);

    config.set_lookahead_buffer_ms (1e9);
    EXPECT_EQ (effectiveLookaheadMilliseconds (config), 1000.0);

    // Comparisons with NaN are false, so an ordinary clamp can let it through. It has to end at
    // the minimum, since a delay length is computed from the result.
    config.set_lookahead_buffer_ms (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (effectiveLookaheadMilliseconds (config), 150.0);
}

// Milliseconds times rate over 1000: 200 * 44100 / 1000 = 8820.
TEST (ModelRules, DelayLengthsFollowTheRate)
{
    EXPECT_EQ (lookaheadSamplesAt (200, 44100), 8820);
    EXPECT_EQ (lookaheadSamplesAt (150, 44100), 6615);
    EXPECT_EQ (lookaheadSamplesAt (500, 48000), 24000);
}

// The limit itself counts as silence: -100 dB gives exactly 0, where the formula alone would give
// 0.00001. Above it the usual 10^(dB / 20) holds, so -40 dB is 0.01.
TEST (ModelRules, GainsBelowMinus100DecibelsAreSilence)
{
    EXPECT_EQ (gainFromDecibels (-100.0f), 0.0f);
    EXPECT_EQ (gainFromDecibels (-150.0f), 0.0f);
    EXPECT_FLOAT_EQ (gainFromDecibels (-40.0f), 0.01f);
    EXPECT_EQ (gainFromDecibels (0.0f), 1.0f);
}
} // namespace Tavo
