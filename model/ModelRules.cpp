/*
 * Builds the default model and holds the rules for interpreting what a model contains.
 * makeDefaultModel adds two parameter sets and passes them through createSubMessages, which covers
 * just the sets that exist when it runs. The remaining functions keep no state of their own, apart
 * from the lookahead limits, which are read from the schema once and shared by the two functions
 * that give lookahead in milliseconds.
 */
#include "model/ModelRules.h"

#include "model/FieldPath.h"

#include <algorithm>
#include <cmath>

namespace Tavo
{
Model makeDefaultModel()
{
    Model model;
    model.add_param_set();
    model.add_param_set();
    createSubMessages (model);
    return model;
}

namespace
{
    // Made and then cleared when absent: the message object stays allocated
    // for later writes, yet the field stays absent, so a saved state is the
    // same bytes as before.
    template <typename Owner, typename Has, typename Mutable, typename Clear>
    void allocateKeepingAbsent (Owner& owner, Has has, Mutable makeMutable, Clear clear)
    {
        // Presence has to be read first, since the mutable accessor itself marks the field as
        // present. A message that was already there keeps its contents.
        const bool present = (owner.*has)();
        (owner.*makeMutable)();

        if (!present)
            (owner.*clear)();
    }
} // namespace

void createSubMessages (Model& model)
{
    for (auto& set : *model.mutable_param_set())
    {
        allocateKeepingAbsent (set, &ParamSet::has_global_params, &ParamSet::mutable_global_params,
                               &ParamSet::clear_global_params);
        allocateKeepingAbsent (set, &ParamSet::has_group_params, &ParamSet::mutable_group_params,
                               &ParamSet::clear_group_params);
    }

    allocateKeepingAbsent (model, &Model::has_global_config, &Model::mutable_global_config,
                           &Model::clear_global_config);
    allocateKeepingAbsent (model, &Model::has_gui_settings, &Model::mutable_gui_settings, &Model::clear_gui_settings);
}

namespace
{
    // Both messages must be of the type that `field` belongs to. Floating-point values compare
    // exactly, so NaN differs even from itself and counts as a change.
    bool sameValue (const google::protobuf::Message& a, const google::protobuf::Message& b,
                    const google::protobuf::FieldDescriptor& field)
    {
        using Field = google::protobuf::FieldDescriptor;
        const auto* ra = a.GetReflection();
        const auto* rb = b.GetReflection();

        switch (field.cpp_type())
        {
            case Field::CPPTYPE_INT32:
                return ra->GetInt32 (a, &field) == rb->GetInt32 (b, &field);
            case Field::CPPTYPE_INT64:
                return ra->GetInt64 (a, &field) == rb->GetInt64 (b, &field);
            case Field::CPPTYPE_UINT32:
                return ra->GetUInt32 (a, &field) == rb->GetUInt32 (b, &field);
            case Field::CPPTYPE_UINT64:
                return ra->GetUInt64 (a, &field) == rb->GetUInt64 (b, &field);
            case Field::CPPTYPE_DOUBLE:
                return ra->GetDouble (a, &field) == rb->GetDouble (b, &field);
            case Field::CPPTYPE_FLOAT:
                return ra->GetFloat (a, &field) == rb->GetFloat (b, &field);
            case Field::CPPTYPE_BOOL:
                return ra->GetBool (a, &field) == rb->GetBool (b, &field);
            case Field::CPPTYPE_ENUM:
                return ra->GetEnumValue (a, &field) == rb->GetEnumValue (b, &field);
            case Field::CPPTYPE_STRING:
                return ra->GetString (a, &field) == rb->GetString (b, &field);
            // Sub-messages are not compared, so they count as changed and keepOnlyChangedFields
            // retains them whole.
            case Field::CPPTYPE_MESSAGE:
            default:
                return false;
        }
    }
} // namespace

void keepOnlyChangedFields (google::protobuf::Message& fields, const google::protobuf::Message& before)
{
    const auto* descriptor = fields.GetDescriptor();
    const auto* reflection = fields.GetReflection();

    // Reflection works only on its own message type, so with a different type `fields` is left
    // complete.
    if (before.GetDescriptor() != descriptor)
        return;

    for (int i = 0; i < descriptor->field_count(); ++i)
    {
        const auto& field = *descriptor->field (i);

        // The repeated check must come first, because HasField may not be asked about a repeated
        // field. Given a=1, b=2 against an earlier a=1, b=3, only b=2 remains. A field set now but
        // absent before is kept even at its default value; one that has since become absent leaves
        // no trace.
        if (!field.is_repeated() && reflection->HasField (fields, &field)
            && before.GetReflection()->HasField (before, &field) && sameValue (fields, before, field))
            reflection->ClearField (&fields, &field);
    }
}

bool holdsActiveSet (const Model& model)
{
    // Check this before indexing param_set with the active number; a model without sets fails for
    // any number.
    return model.active_param_set() >= 0 && model.active_param_set() < model.param_set_size();
}

namespace
{
    const FieldRange& lookaheadRange()
    {
        static const auto range =
            fieldRangeOf (*GlobalConfig::descriptor()->FindFieldByNumber (GlobalConfig::kLookaheadBufferMsFieldNumber));
        return range;
    }
} // namespace

double effectiveLookaheadMilliseconds (const GlobalConfig& config)
{
    const auto& range = lookaheadRange();
    const auto value = config.lookahead_buffer_ms();

    // std::clamp would hand NaN straight through, and lookaheadSamplesAt would then convert it to
    // int, which is undefined.
    if (std::isnan (value))
        return range.minimum;

    return std::clamp (value, range.minimum, range.maximum);
}

double longestLookaheadMilliseconds()
{
    return lookaheadRange().maximum;
}

int lookaheadSamplesAt (double lookaheadMilliseconds, double sampleRate)
{
    // Rounds to the nearest sample: 7 ms at 44100 Hz is 308.7, hence 309.
    return static_cast<int> (std::floor (lookaheadMilliseconds * 0.001 * sampleRate + 0.5));
}

float gainFromDecibels (float decibels)
{
    // Written as a negated comparison so that NaN also gives silence, along with -100 dB itself
    // and everything below.
    if (!(decibels > -100.0f))
        return 0.0f;

    // The exponent is narrowed to float before the power is taken, which affects the last digits
    // of the gain. -20 dB gives the exponent -1 and a gain of 0.1.
    return static_cast<float> (std::pow (10.0, double (static_cast<float> (double (decibels) * 0.05))));
}
} // namespace Tavo
