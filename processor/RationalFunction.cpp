/*
 * Builds filter transfer functions by plain fraction arithmetic on sparse polynomials. The
 * rational operators cross-multiply numerators and denominators, which reduces them to polynomial
 * products and sums; a product is in turn a series of sums, one per term of its left factor. All
 * of this rests on terms being stored in ascending exponent order, which the merge in the sum both
 * needs and preserves.
 */
#include "processor/RationalFunction.h"

#include <limits>

namespace Tavo
{

using Polynomial = RationalFunction::Polynomial;

//==============================================================================
Polynomial Polynomial::monomial (double coefficient, std::uint32_t exponent)
{
    Polynomial result;

    if (coefficient != 0.0)
        result.append ({ coefficient, exponent });

    return result;
}

std::uint32_t Polynomial::getLargestExponent() const
{
    // The ascending order makes the last term the largest; a term whose coefficient cancelled to
    // zero still counts.
    return numTerms > 0 ? terms[(std::size_t) numTerms - 1].exponent : 0;
}

bool Polynomial::append (Term term)
{
    if (numTerms == maxTerms)
        return false;

    terms[(std::size_t) numTerms++] = term;
    return true;
}

Polynomial operator+ (const Polynomial& a, const Polynomial& b)
{
    Polynomial sum;
    const auto* x = a.begin();
    const auto* y = b.begin();

    // Merge by exponent; a full result drops the highest exponents. Equal
    // exponents are added, and a zero sum stays a term.
    while (x != a.end() || y != b.end())
    {
        Polynomial::Term next{};

        // The end checks come first, so neither pointer is read past its last term.
        if (y == b.end() || (x != a.end() && x->exponent < y->exponent))
        {
            next = *x++;
        }
        else if (x == a.end() || y->exponent < x->exponent)
        {
            next = *y++;
        }
        else
        {
            next = { x->coefficient + y->coefficient, x->exponent };
            ++x;
            ++y;
        }

        if (!sum.append (next))
            break;
    }

    return sum;
}

Polynomial operator* (const Polynomial& a, const Polynomial& b)
{
    // A full factor may already have lost terms to truncation; refusing it
    // makes an overflowed design obvious instead of subtly wrong.
    if (a.getNumTerms() >= Polynomial::maxTerms || b.getNumTerms() >= Polynomial::maxTerms)
        return {};

    constexpr auto maxExponent = std::numeric_limits<std::uint32_t>::max();
    Polynomial product;

    for (const auto& factor : a)
    {
        Polynomial scaled;

        // Skips terms whose exponent sum would wrap around 32 bits: 4294967295 + 1 would become 0
        // and break the ascending order.
        for (const auto& term : b)
            if (term.exponent <= maxExponent - factor.exponent)
                scaled.append ({ factor.coefficient * term.coefficient, term.exponent + factor.exponent });

        // For (1 - z^-1) squared, the rows 1 - z^-1 and -z^-1 + z^-2 add up to 1 - 2z^-1 + z^-2.
        product = product + scaled;
    }

    return product;
}

//==============================================================================
RationalFunction::RationalFunction()
    : RationalFunction (Polynomial::monomial (1.0, 0), Polynomial::monomial (1.0, 0))
{
}

RationalFunction::RationalFunction (const Polynomial& num, const Polynomial& den)
    : numerator (num)
    , denominator (den)
{
}

RationalFunction RationalFunction::constant (double value)
{
    return { Polynomial::monomial (value, 0), Polynomial::monomial (1.0, 0) };
}

RationalFunction RationalFunction::difference()
{
    return { Polynomial::monomial (1.0, 0) + Polynomial::monomial (-1.0, 1), Polynomial::monomial (1.0, 0) };
}

RationalFunction operator+ (const RationalFunction& a, const RationalFunction& b)
{
    // Equal denominators are multiplied too, so repeated sums use up capacity: 1 / (1 - z^-1)
    // added to itself gives (2 - 2z^-1) / (1 - 2z^-1 + z^-2).
    return { a.numerator * b.denominator + a.denominator * b.numerator, a.denominator * b.denominator };
}

RationalFunction operator* (const RationalFunction& a, const RationalFunction& b)
{
    return { a.numerator * b.numerator, a.denominator * b.denominator };
}

RationalFunction operator/ (const RationalFunction& a, const RationalFunction& b)
{
    // Multiplies by the reciprocal of b, so a zero numerator in b becomes a zero denominator here.
    return { a.numerator * b.denominator, a.denominator * b.numerator };
}

} // namespace Tavo
