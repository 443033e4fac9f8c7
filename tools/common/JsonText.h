#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace Tavo::Tools
{
/** The JSON's text. A file name need not be UTF-8: where a string is not, it
    is written as U+FFFD rather than failing the whole file. */
inline std::string jsonText (const nlohmann::json& json, int indent = 2)
{
    return json.dump (indent, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace Tavo::Tools
