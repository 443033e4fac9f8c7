/*
 * Reads and writes single scalar fields of protobuf messages by a list of field numbers and
 * indices, with limits taken from the schema itself. leafField follows the path through
 * descriptors alone, while read and write follow it through a live message: read gives 0 where a
 * step fails, write creates what is absent on the way. A written value goes through fieldRangeOf,
 * then clampParameterValue, then, for integers and enums, roundParameterInteger. The types handled
 * are double, int32, bool and enum; a field of another type reads as 0 and a write leaves it as it
 * was.
 */
#include "model/FieldPath.h"

#include "Params.pb.h"

#include <algorithm>
#include <cmath>

namespace Tavo
{
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

FieldRange fieldRangeOf (const FieldDescriptor& field)
{
    switch (field.cpp_type())
    {
        case FieldDescriptor::CPPTYPE_BOOL:
            return { 0.0, 1.0, false };

        case FieldDescriptor::CPPTYPE_ENUM:
        {
            // The maximum is the number of the value declared last, not the largest one found, so
            // an enum used through a path must declare its values in ascending order from 0.
            const auto* type = field.enum_type();
            return { 0.0, double (type->value (type->value_count() - 1)->number()), false };
        }

        default:
        {
            // A numeric field with neither limit set gets the range 0..0, and write then stores 0
            // whatever it is given. A new parameter therefore needs its options in the schema.
            const auto& options = field.options();
            return { options.GetExtension (min_value), options.GetExtension (max_value),
                     options.GetExtension (param_type) == HZ };
        }
    }
}

double clampParameterValue (double value, double minimum, double maximum)
{
    // NaN would survive both comparisons; it means "nothing", so it gives the minimum.
    const auto known = std::isnan (value) ? minimum : value;
    // The minimum is applied last, so it wins if the limits are ever the wrong way round;
    // std::clamp would be undefined there.
    return std::max (std::min (known, maximum), minimum);
}

std::int32_t roundParameterInteger (double value)
{
    // Narrowing before the addition decides values close to a half: 0.49999999 becomes 0.5f and
    // rounds to 1, where double arithmetic would give 0. Halves go upwards for negative values
    // too: -2.5 gives -2. The value must fit an int32, which write ensures by clamping first.
    const auto single = static_cast<float> (value);
    return static_cast<std::int32_t> (std::floor (single + 0.5f));
}

FieldPath::FieldPath (std::initializer_list<FieldPathStep> steps)
    : pathSteps (steps)
{
}

// Looks at field numbers and types only, so a path can resolve here and still have an index that
// lies outside a given message. An empty path gives nullptr.
const FieldDescriptor* FieldPath::leafField (const google::protobuf::Descriptor& root) const
{
    const auto* descriptor = &root;
    const FieldDescriptor* field = nullptr;

    for (size_t i = 0; i < pathSteps.size(); ++i)
    {
        if (descriptor == nullptr)
            return nullptr;

        field = descriptor->FindFieldByNumber (pathSteps[i].fieldNumber);

        if (field == nullptr)
            return nullptr;

        const bool isLast = i + 1 == pathSteps.size();
        const bool isMessage = field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;

        // Rejects both ways of ending wrongly: a last step that lands on a message, and an earlier
        // step that lands on a scalar and leaves nothing to descend into.
        if (isLast == isMessage)
            return nullptr;

        descriptor = isMessage ? field->message_type() : nullptr;
    }

    return field;
}

double FieldPath::read (const Message& root) const
{
    if (pathSteps.empty())
        return 0.0;

    const Message* message = &root;

    for (size_t i = 0; i + 1 < pathSteps.size(); ++i)
    {
        const auto& step = pathSteps[i];
        const auto* reflection = message->GetReflection();
        const auto* field = message->GetDescriptor()->FindFieldByNumber (step.fieldNumber);

        if (field == nullptr || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            return 0.0;

        if (field->is_repeated())
        {
            if (step.index < 0 || step.index >= reflection->FieldSize (*message, field))
                return 0.0;

            message = &reflection->GetRepeatedMessage (*message, field, step.index);
        }
        else
        {
            // For an absent message this returns the type's shared default instance, so reading
            // allocates nothing and leaves the root unchanged. The step's index plays no part for
            // a singular field.
            message = &reflection->GetMessage (*message, field);
        }
    }

    const auto& last = pathSteps.back();
    const auto* reflection = message->GetReflection();
    const auto* field = message->GetDescriptor()->FindFieldByNumber (last.fieldNumber);

    if (field == nullptr)
        return 0.0;

    if (field->is_repeated())
    {
        if (last.index < 0 || last.index >= reflection->FieldSize (*message, field))
            return 0.0;

        switch (field->cpp_type())
        {
            case FieldDescriptor::CPPTYPE_DOUBLE:
                return reflection->GetRepeatedDouble (*message, field, last.index);
            case FieldDescriptor::CPPTYPE_INT32:
                return reflection->GetRepeatedInt32 (*message, field, last.index);
            case FieldDescriptor::CPPTYPE_BOOL:
                return reflection->GetRepeatedBool (*message, field, last.index) ? 1.0 : 0.0;
            case FieldDescriptor::CPPTYPE_ENUM:
                return reflection->GetRepeatedEnumValue (*message, field, last.index);
            default:
                return 0.0;
        }
    }

    switch (field->cpp_type())
    {
        case FieldDescriptor::CPPTYPE_DOUBLE:
            return reflection->GetDouble (*message, field);
        case FieldDescriptor::CPPTYPE_INT32:
            return reflection->GetInt32 (*message, field);
        case FieldDescriptor::CPPTYPE_BOOL:
            return reflection->GetBool (*message, field) ? 1.0 : 0.0;
        case FieldDescriptor::CPPTYPE_ENUM:
            return reflection->GetEnumValue (*message, field);
        default:
            return 0.0;
    }
}

namespace
{
    // Appends elements until the list holds `size` of them and never shortens it. Writing index 3
    // of a list with one element appends three; the new elements 1 and 2 stay at zero, false or
    // the enum's first value, and the caller then sets element 3.
    void growRepeatedScalar (Message& message, const FieldDescriptor& field, int size)
    {
        const auto* reflection = message.GetReflection();

        while (reflection->FieldSize (message, &field) < size)
        {
            switch (field.cpp_type())
            {
                case FieldDescriptor::CPPTYPE_DOUBLE:
                    reflection->AddDouble (&message, &field, 0.0);
                    break;
                case FieldDescriptor::CPPTYPE_INT32:
                    reflection->AddInt32 (&message, &field, 0);
                    break;
                case FieldDescriptor::CPPTYPE_BOOL:
                    reflection->AddBool (&message, &field, false);
                    break;
                case FieldDescriptor::CPPTYPE_ENUM:
                    reflection->AddEnum (&message, &field, field.enum_type()->value (0));
                    break;
                default:
                    // Leaving the function, not just the switch, matters: nothing was appended for
                    // this type, so the loop's condition would stay true for ever.
                    return;
            }
        }
    }
} // namespace

void FieldPath::write (Message& root, double value) const
{
    if (pathSteps.empty())
        return;

    Message* message = &root;

    for (size_t i = 0; i + 1 < pathSteps.size(); ++i)
    {
        const auto& step = pathSteps[i];
        const auto* reflection = message->GetReflection();
        const auto* field = message->GetDescriptor()->FindFieldByNumber (step.fieldNumber);

        // Steps are checked as they are reached, so messages created for earlier steps remain when
        // a later one does not resolve. A negative index ends the write even on a singular field,
        // where read would ignore it.
        if (field == nullptr || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || step.index < 0)
            return;

        if (field->is_repeated())
        {
            // Index 2 in an empty list creates three messages, the first two left at their
            // defaults. Nothing here bounds the index, so the path's builder decides how far a
            // list can grow.
            while (reflection->FieldSize (*message, field) <= step.index)
                reflection->AddMessage (message, field);

            message = reflection->MutableRepeatedMessage (message, field, step.index);
        }
        else
        {
            message = reflection->MutableMessage (message, field);
        }
    }

    const auto& last = pathSteps.back();
    const auto* reflection = message->GetReflection();
    const auto* field = message->GetDescriptor()->FindFieldByNumber (last.fieldNumber);

    if (field == nullptr || last.index < 0)
        return;

    const auto range = fieldRangeOf (*field);

    // Clamping comes before rounding, so with whole-number limits the rounded result stays inside
    // them: in a range of 0..10, 10.7 becomes 10 and not 11.
    const auto clamped = clampParameterValue (value, range.minimum, range.maximum);

    if (field->is_repeated())
    {
        growRepeatedScalar (*message, *field, last.index + 1);

        switch (field->cpp_type())
        {
            case FieldDescriptor::CPPTYPE_DOUBLE:
                reflection->SetRepeatedDouble (message, field, last.index, clamped);
                break;
            case FieldDescriptor::CPPTYPE_INT32:
                reflection->SetRepeatedInt32 (message, field, last.index, roundParameterInteger (clamped));
                break;
            case FieldDescriptor::CPPTYPE_BOOL:
                // There is no threshold at one half: 0.3 already gives true, while negative values
                // and NaN were clamped to 0 and give false.
                reflection->SetRepeatedBool (message, field, last.index, clamped != 0.0);
                break;
            case FieldDescriptor::CPPTYPE_ENUM:
                // A number inside the range can still be undeclared, such as 3 in an enum of 0, 1
                // and 5. The element then keeps its value, which is the enum's first one if it was
                // only just appended.
                if (const auto* enumValue = field->enum_type()->FindValueByNumber (roundParameterInteger (clamped)))
                    reflection->SetRepeatedEnum (message, field, last.index, enumValue);
                break;
            default:
                break;
        }

        return;
    }

    switch (field->cpp_type())
    {
        case FieldDescriptor::CPPTYPE_DOUBLE:
            reflection->SetDouble (message, field, clamped);
            break;
        case FieldDescriptor::CPPTYPE_INT32:
            reflection->SetInt32 (message, field, roundParameterInteger (clamped));
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            reflection->SetBool (message, field, clamped != 0.0);
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
            // With an undeclared number the field stays as it was, absent included.
            if (const auto* enumValue = field->enum_type()->FindValueByNumber (roundParameterInteger (clamped)))
                reflection->SetEnum (message, field, enumValue);
            break;
        default:
            break;
    }
}
} // namespace Tavo
