/*
 * Converts parameter values between the plain scale, the host's 0..1 scale and text. Each
 * conversion asks the derived class for the parameter's range and then interpolates linearly, on
 * the logarithms of the bounds when the scaling is logarithmic. Text passes through the same two
 * conversions, so what is displayed matches the value the host position stands for. Bringing a
 * value into its legal range is a separate step, legalValue.
 */
#include "processor/ParameterDescriptionLayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Tavo
{
namespace
{
    struct SingleRange
    {
        float lo;
        float hi;
    };

    // Gives the bounds in the space where interpolation is linear. A logarithmic parameter needs a
    // minimum above 0, as the logarithm is not finite otherwise.
    SingleRange rangeOf (const ParameterRange& info)
    {
        if (info.scaling == ParamScaling::LOGARITHMIC)
            return { static_cast<float> (std::log (info.minimum)), static_cast<float> (std::log (info.maximum)) };

        return { info.minimum, info.maximum };
    }
} // namespace

float ParameterDescriptionLayer::valueFromNormalised (int index, float normalised) const
{
    const auto info = getParameterRange (index);
    const auto [lo, hi] = rangeOf (info);
    auto value = static_cast<float> (double (lo) + (double (hi) - double (lo)) * double (normalised));

    // Rounds to the nearest whole number after leaving the log scale: for 1 to 100, a position of
    // 0.5 gives about 2.303, whose exponential is 10.
    if (info.scaling == ParamScaling::LOGARITHMIC)
        value = std::floor (static_cast<float> (static_cast<float> (std::exp (double (value))) + 0.5));

    return value;
}

// The inverse mapping, without clamping: on a linear range of -10 to 10, a value of 5 gives 15 /
// 20 = 0.75.
float ParameterDescriptionLayer::normalisedFromValue (int index, float value) const
{
    const auto info = getParameterRange (index);
    const auto [lo, hi] = rangeOf (info);

    if (info.scaling == ParamScaling::LOGARITHMIC)
        value = static_cast<float> (std::log (double (value)));

    return static_cast<float> ((double (value) - double (lo)) / (double (hi) - double (lo)));
}

float ParameterDescriptionLayer::legalValue (int index, float value) const
{
    const auto info = getParameterRange (index);

    const auto clamped = clampParameterValue (double (value), double (info.minimum), double (info.maximum));

    // Tested before the whole-number case, because a switch may be marked as both and any non-zero
    // value counts as on: 0.3 becomes 1 here, where rounding would give 0.
    if (info.scaling == ParamScaling::TOGGLE)
        return clamped != 0.0 ? 1.0f : 0.0f;

    if (info.wholeNumbers)
        return static_cast<float> (roundParameterInteger (clamped));

    return static_cast<float> (clamped);
}

juce::String ParameterDescriptionLayer::textFromNormalised (int index, float normalised) const
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.2f", double (valueFromNormalised (index, normalised)));
    return text;
}

float ParameterDescriptionLayer::normalisedFromText (int index, const juce::String& text) const
{
    return normalisedFromValue (index, static_cast<float> (leadingDecimalNumber (text)));
}

juce::String ParameterDescriptionLayer::parameterName (int index) const
{
    if (index < 0 || index >= getParameters().size())
        return {};

    return getParameterInfo (index).name;
}

// Scans sign, digits, point and exponent by hand and converts just that stretch, so units after
// the number are ignored: "-3.5 dB" gives -3.5.
double leadingDecimalNumber (const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* start = utf8.c_str();
    const char* p = start;

    if (*p == '+' || *p == '-')
        ++p;

    const char* digitsStart = p;

    while (std::isdigit (static_cast<unsigned char> (*p)))
        ++p;

    if (*p == '.')
        ++p;

    while (std::isdigit (static_cast<unsigned char> (*p)))
        ++p;

    // A lone sign or point gets through the scan above without being a number.
    const bool hasDigits =
        std::any_of (digitsStart, p, [] (char c) { return std::isdigit (static_cast<unsigned char> (c)); });

    if (!hasDigits)
        return 0.0;

    // The exponent is taken only when a digit follows it: "2e3" reads as 2000, while "2em" reads
    // as 2.
    if (*p == 'e' || *p == 'E')
    {
        const char* exponent = p + 1;

        if (*exponent == '+' || *exponent == '-')
            ++exponent;

        if (std::isdigit (static_cast<unsigned char> (*exponent)))
        {
            p = exponent;

            while (std::isdigit (static_cast<unsigned char> (*p)))
                ++p;
        }
    }

    // Cutting the text first keeps strtod from accepting forms the scan does not, such as
    // hexadecimal: "0x10" reads as 0. A number too large for a double, such as "1e999", becomes
    // infinite and also yields 0.
    const auto value = std::strtod (std::string (start, p).c_str(), nullptr);
    return std::isfinite (value) ? value : 0.0;
}
} // namespace Tavo
