/*
 * Builds the host parameter list from a fixed layout and the schema's descriptors. The constructor
 * walks the layout once, and a row's position becomes the parameter's index, so the order of the
 * rows is part of what hosts rely on. Names are composed from the labels; range and scaling come
 * from the descriptor of the field that the row's path ends at, so a changed range needs no edit
 * here. The same pass records each slot's index for later lookup.
 */
#include "model/ParamTable.h"

#include "Tavo.pb.h"

#include <cassert>
#include <cstdio>

namespace Tavo
{
namespace
{
    using Labels = ParamDescBase;

    // The labels are held as pointers to virtual getters rather than as text, so a row calls
    // whatever override the label object passed to the constructor supplies.
    struct ParameterLayout
    {
        ParamSlot slot;
        const char* identifier; // hosts store automation under it: never change one
        std::string (Labels::*label)() const;
        std::string (Labels::*parentLabel)() const; // nullptr for a top-level field
        FieldPath path;
    };

    // Host index order. Renumbering breaks hosts' saved automation.
    std::vector<ParameterLayout> parameterLayout()
    {
        return {
            { ParamSlot::isEnabled,
              "global_enabled",
              &Labels::isEnabled,
              &Labels::globalParams,
              { { ParamSet::kGlobalParamsFieldNumber, 0 }, { GlobalParams::kIsEnabledFieldNumber, 0 } } },
            { ParamSlot::isLowFreqFocus,
              "global_low_freq_focus",
              &Labels::isLowFreqFocus,
              &Labels::globalParams,
              { { ParamSet::kGlobalParamsFieldNumber, 0 }, { GlobalParams::kIsLowFreqFocusFieldNumber, 0 } } },
            { ParamSlot::group, "group", &Labels::group, nullptr, { { ParamSet::kGroupFieldNumber, 0 } } },
            { ParamSlot::enableMode,
              "group_enable_mode",
              &Labels::enableMode,
              &Labels::groupParams,
              { { ParamSet::kGroupParamsFieldNumber, 0 }, { GroupParams::kEnableModeFieldNumber, 0 } } },
            { ParamSlot::groupGain,
              "group_gain",
              &Labels::groupGain,
              &Labels::groupParams,
              { { ParamSet::kGroupParamsFieldNumber, 0 }, { GroupParams::kGainFieldNumber, 0 } } },
            { ParamSlot::gain, "gain", &Labels::gain, nullptr, { { ParamSet::kGainFieldNumber, 0 } } },
            { ParamSlot::weight, "weight", &Labels::weight, nullptr, { { ParamSet::kWeightFieldNumber, 0 } } },
        };
    }

    // Puts the parent's label in front where there is one: "Group" and "Gain" give "Group Gain",
    // while the top-level gain stays "Gain". The buffer cuts a longer name at 255 characters plus
    // the terminator.
    std::string composeName (const Labels& labels, const ParameterLayout& layout)
    {
        char buffer[256];

        if (layout.parentLabel == nullptr)
            std::snprintf (buffer, sizeof (buffer), "%s", (labels.*layout.label)().c_str());
        else
            std::snprintf (buffer, sizeof (buffer), "%s %s", (labels.*layout.parentLabel)().c_str(),
                           (labels.*layout.label)().c_str());

        return buffer;
    }

    ParamEntry makeEntry (std::string name, const char* identifier, const FieldPath& path)
    {
        ParamEntry entry;
        entry.name = std::move (name);
        entry.identifier = identifier;
        entry.path = path;

        const auto* field = path.leafField (*ParamSet::descriptor());
        assert (field != nullptr && "a parameter path does not match the schema");

        // With assertions compiled out, a bad path still yields an entry, with range 0 to 0 and
        // linear scaling, so the rows after it keep their indices.
        if (field == nullptr)
            return entry;

        const auto range = fieldRangeOf (*field);
        entry.minimum = range.minimum;
        entry.maximum = range.maximum;

        using Field = google::protobuf::FieldDescriptor;
        const auto type = field->cpp_type();
        entry.wholeNumbers = type == Field::CPPTYPE_INT32 || type == Field::CPPTYPE_ENUM || type == Field::CPPTYPE_BOOL;

        // The bool test comes first, so a switch is a toggle whatever its range says about
        // logarithmic scaling.
        if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_BOOL)
            entry.scaling = ParamScaling::TOGGLE;
        else if (range.logarithmic)
            entry.scaling = ParamScaling::LOGARITHMIC;
        else
            entry.scaling = ParamScaling::LINEAR;

        return entry;
    }
} // namespace

ParamTable::ParamTable (const ParamDescBase& labels)
{
    // The array starts as zeros, and 0 is a valid index. Filling with -1 lets slots without a row,
    // globalParams and groupParams, report that they have no parameter.
    slotIndices.fill (-1);

    for (const auto& layout : parameterLayout())
    {
        // size() is read before the entry is pushed, so it equals the index that entry is about to
        // take: the third row, group, gets 2.
        slotIndices[static_cast<size_t> (layout.slot)] = size();
        entries.push_back (makeEntry (composeName (labels, layout), layout.identifier, layout.path));
    }
}
} // namespace Tavo
