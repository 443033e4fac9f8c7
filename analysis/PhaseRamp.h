#pragma once

#include <complex>
#include <cstdint>

namespace Tavo::Align
{
/** e^{j b radiansPerBin} for b = 0, 1, 2, ... in turn: a rotation per bin,
    made exact again every 64 bins so the error of the repeated products
    stays near double precision, for a sine and cosine per 64 bins rather
    than per bin. */
class PhaseRamp
{
public:
    explicit PhaseRamp (double radiansPerBin)
        : step (radiansPerBin)
        , rotor (std::polar (1.0, radiansPerBin))
    {
    }

    std::complex<double> next()
    {
        if (bin % 64 == 0)
            value = std::polar (1.0, step * double (bin));

        const auto current = value;
        value *= rotor;
        ++bin;
        return current;
    }

private:
    double step;
    std::complex<double> rotor, value{ 1.0, 0.0 };
    std::int64_t bin = 0;
};
} // namespace Tavo::Align
