#include "model/StateBlock.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

namespace Tavo::StateBlock
{
namespace
{
    /** Whether the block holds at most maxParamSets parameter sets, counted
        over its top level without parsing them: a block of millions of
        empty sets, two bytes each, would otherwise become gigabytes of
        messages. */
    bool holdsFewEnoughSets (const void* data, int sizeInBytes)
    {
        using google::protobuf::internal::WireFormatLite;
        google::protobuf::io::CodedInputStream input (static_cast<const std::uint8_t*> (data), sizeInBytes);
        input.SetTotalBytesLimit (maxBytes);
        input.SetRecursionLimit (maxNestingDepth);
        int sets = 0;

        while (const auto tag = input.ReadTag())
        {
            // Only a message is a set; the same number in another wire type
            // is an unknown field, kept as it is.
            if (WireFormatLite::GetTagFieldNumber (tag) == Model::kParamSetFieldNumber
                && WireFormatLite::GetTagWireType (tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED
                && ++sets > maxParamSets)
                return false;

            if (!WireFormatLite::SkipField (&input, tag))
                return false;
        }

        return true;
    }
} // namespace

std::string serialise (const Model& model)
{
    std::string bytes;
    model.SerializeToString (&bytes);
    return bytes;
}

std::optional<Model> parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxBytes)
        return std::nullopt;

    if (!holdsFewEnoughSets (data, sizeInBytes))
        return std::nullopt;

    google::protobuf::io::CodedInputStream input (static_cast<const std::uint8_t*> (data), sizeInBytes);
    input.SetTotalBytesLimit (maxBytes);
    input.SetRecursionLimit (maxNestingDepth);

    Model model;

    if (!model.ParseFromCodedStream (&input) || !input.ConsumedEntireMessage()
        || input.CurrentPosition() != sizeInBytes)
        return std::nullopt;

    const auto active = model.active_param_set();

    if (active < 0 || active >= maxParamSets)
        return std::nullopt;

    while (model.param_set_size() <= active)
        model.add_param_set();

    return model;
}
} // namespace Tavo::StateBlock
