#pragma once

#include <stdexcept>
#include <string>

namespace Tavo::Sim
{
/** A failure the simulator reports in one line and ends with. */
class SimError : public std::runtime_error
{
public:
    enum class Kind
    {
        usage = 2,      // the command line is wrong
        inputOutput = 1 // a file cannot be read or written, or holds what cannot be used
    };

    SimError (Kind kindIn, const std::string& message)
        : std::runtime_error (message)
        , kind (kindIn)
    {
    }

    int exitCode() const { return static_cast<int> (kind); }

    const Kind kind;
};

inline SimError usageError (const std::string& message)
{
    return { SimError::Kind::usage, message };
}

inline SimError fileError (const std::string& file, const std::string& cause)
{
    return { SimError::Kind::inputOutput, file + ": " + cause };
}
} // namespace Tavo::Sim
