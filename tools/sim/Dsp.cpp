/*
 * Holds the numeric base of the simulation: reproducible random streams, windowed-sinc delay and
 * resampling, second-order filters and a wrapper around kiss_fftr. The delay and the resampler
 * share one Kaiser-windowed sinc, and all random values derive from one 64-bit generator. Results
 * depend on the order of draws from a stream, so an added or removed draw changes what follows in
 * it.
 */
#include "Dsp.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Tavo::Sim
{
namespace
{
    // Advances the caller's state by an odd constant, which visits all 2^64 states before
    // repeating, then scrambles a copy of it for the output.
    std::uint64_t splitMix (std::uint64_t& x)
    {
        auto z = (x += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // Power series of the modified Bessel function: each term is the last one times (x / 2k)^2,
    // and the sum stops once a term no longer matters in double precision.
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 50; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;

            if (term < sum * 1e-17)
                break;
        }

        return sum;
    }

    constexpr double kaiserBeta = 9.0; // about -90 dB side lobes
} // namespace

Random::Random (std::uint64_t seed, std::uint64_t tag)
    : state (seed * 0x2545f4914f6cdd1dULL ^ tag)
{
    splitMix (state);
}

std::uint64_t Random::next()
{
    return splitMix (state);
}

double Random::uniform()
{
    // Keeps the top 53 bits, as many as a double holds exactly, and scales by 2^-53; the largest
    // result is 1 - 2^-53, so 1 is not reached.
    return double (next() >> 11) * (1.0 / 9007199254740992.0);
}

double Random::uniform (double lo, double hi)
{
    return lo + (hi - lo) * uniform();
}

int Random::below (int n)
{
    // The min guards against the product rounding up to n.
    return std::min (n - 1, int (uniform() * n));
}

// Box-Muller turns two uniforms into two independent normals. The second is kept for the next
// call, so every other call draws nothing from the stream.
double Random::gaussian()
{
    if (hasSpare)
    {
        hasSpare = false;
        return spare;
    }

    double u = 0.0;

    // Rejects 0, whose logarithm would make the radius infinite.
    while (u <= 1e-300)
        u = uniform();

    const auto radius = std::sqrt (-2.0 * std::log (u));
    const auto angle = 2.0 * M_PI * uniform();
    spare = radius * std::sin (angle);
    hasSpare = true;
    return radius * std::cos (angle);
}

std::uint64_t tagOf (const std::string_view& what, const std::string_view& name)
{
    // FNV-1a: fixed, unlike std::hash.
    std::uint64_t hash = 0xcbf29ce484222325ULL;

    // The slash keeps ("ab", "c") apart from ("a", "bc"). The cast to an unsigned byte makes the
    // hash the same whether char is signed or not.
    for (const auto text : { what, std::string_view ("/"), name })
        for (const auto c : text)
            hash = (hash ^ std::uint8_t (c)) * 0x100000001b3ULL;

    return hash;
}

double windowedSinc (double x, int halfWidth)
{
    const auto r = x / halfWidth;

    if (std::abs (r) >= 1.0)
        return 0.0;

    const auto window = besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
    const auto sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
    return sinc * window;
}

// Taps sit at whole samples within halfWidth of the delay: 10.25 with 32 runs from -21 to 42, 64
// taps. `first` is negative for delays shorter than the window, so whoever adds the taps must
// allow for indexes before the start.
DelayKernel fractionalDelay (double delay, int halfWidth)
{
    DelayKernel kernel;
    kernel.first = int (std::ceil (delay - halfWidth));
    const auto last = int (std::floor (delay + halfWidth));

    for (int i = kernel.first; i <= last; ++i)
        kernel.taps.push_back (windowedSinc (double (i) - delay, halfWidth));

    return kernel;
}

std::vector<float> resample (const std::vector<float>& in, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return in;

    constexpr int halfWidth = 24;
    const auto step = fromRate / toRate;                  // input samples per output sample
    const auto scale = std::min (1.0, toRate / fromRate); // cut-off below the lower Nyquist
    // When the rate drops, the sinc is stretched by 1 / scale and so must reach further. From 96
    // to 48 kHz step is 2, scale 0.5 and reach 48 input samples; from 24 to 48 kHz reach stays 24.
    const auto reach = int (std::ceil (halfWidth / scale));
    const auto length = int (std::ceil (double (in.size()) / step));
    std::vector<float> out (size_t (std::max (0, length)));

    for (int n = 0; n < length; ++n)
    {
        const auto centre = n * step;
        const auto base = int (std::floor (centre));
        double sum = 0.0;

        for (int i = base - reach + 1; i <= base + reach; ++i)
            if (i >= 0 && i < int (in.size()))
                sum += in[size_t (i)] * scale * windowedSinc ((double (i) - centre) * scale, halfWidth);

        out[size_t (n)] = float (sum);
    }

    return out;
}

Biquad Biquad::normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    Biquad q;
    q.b0 = b0 / a0;
    q.b1 = b1 / a0;
    q.b2 = b2 / a0;
    q.a1 = a1 / a0;
    q.a2 = a2 / a0;
    return q;
}

Biquad Biquad::lowShelf (double rate, double hz, double gainDb)
{
    // The divisor is 40, not 20, because the shelf's gain comes out as a squared. At 0 dB a is 1,
    // numerator and denominator agree and the signal passes unchanged.
    const auto a = std::pow (10.0, gainDb / 40.0), w = 2.0 * M_PI * hz / rate;
    const auto alpha = std::sin (w) / 2.0 * std::sqrt (2.0), c = std::cos (w), s = 2.0 * std::sqrt (a) * alpha;
    return normalised (a * ((a + 1) - (a - 1) * c + s), 2 * a * ((a - 1) - (a + 1) * c),
                       a * ((a + 1) - (a - 1) * c - s), (a + 1) + (a - 1) * c + s, -2 * ((a - 1) + (a + 1) * c),
                       (a + 1) + (a - 1) * c - s);
}

Biquad Biquad::highShelf (double rate, double hz, double gainDb)
{
    const auto a = std::pow (10.0, gainDb / 40.0), w = 2.0 * M_PI * hz / rate;
    const auto alpha = std::sin (w) / 2.0 * std::sqrt (2.0), c = std::cos (w), s = 2.0 * std::sqrt (a) * alpha;
    return normalised (a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c),
                       a * ((a + 1) + (a - 1) * c - s), (a + 1) - (a - 1) * c + s, 2 * ((a - 1) - (a + 1) * c),
                       (a + 1) - (a - 1) * c - s);
}

Biquad Biquad::lowPass (double rate, double hz, double q)
{
    const auto w = 2.0 * M_PI * hz / rate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    return normalised ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::highPass (double rate, double hz, double q)
{
    const auto w = 2.0 * M_PI * hz / rate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    return normalised ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// Filters in place (transposed direct form II). The state starts at zero in each call, so a signal
// must be passed whole: in two pieces, the second would begin without the ringing of the first.
void Biquad::process (std::vector<double>& signal) const
{
    double z1 = 0.0, z2 = 0.0;

    for (auto& x : signal)
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        x = y;
    }
}

int fastFftSize (int n)
{
    return kiss_fftr_next_fast_size_real (std::max (2, n));
}

// kiss_fftr needs an even size, as fastFftSize gives, and a separate plan for each direction.
// Plans contain scratch memory that a transform writes to, so despite the const methods one object
// must not run on two threads at once.
RealFft::RealFft (int size)
    : n (size)
    , forwardPlan (kiss_fftr_alloc (size, 0, nullptr, nullptr))
    , inversePlan (kiss_fftr_alloc (size, 1, nullptr, nullptr))
{
}

RealFft::~RealFft()
{
    kiss_fftr_free (forwardPlan);
    kiss_fftr_free (inversePlan);
}

std::vector<std::complex<float>> RealFft::forward (const std::vector<float>& in) const
{
    std::vector<float> padded (size_t (n), 0.0f);
    // Input longer than the size is cut off.
    std::copy_n (in.begin(), std::min (in.size(), padded.size()), padded.begin());
    std::vector<std::complex<float>> bins (size_t (n / 2 + 1));
    kiss_fftr (static_cast<kiss_fftr_cfg> (forwardPlan), padded.data(), reinterpret_cast<kiss_fft_cpx*> (bins.data()));
    return bins;
}

std::vector<std::complex<float>> RealFft::forward (const std::vector<double>& in) const
{
    return forward (std::vector<float> (in.begin(), in.end()));
}

std::vector<float> RealFft::inverse (const std::vector<std::complex<float>>& bins) const
{
    std::vector<float> out (static_cast<size_t> (n));
    // Expects size/2+1 bins. Forward then inverse at size 8 returns the signal 8 times as large.
    kiss_fftri (static_cast<kiss_fftr_cfg> (inversePlan), reinterpret_cast<const kiss_fft_cpx*> (bins.data()),
                out.data());
    return out;
}
} // namespace Tavo::Sim
