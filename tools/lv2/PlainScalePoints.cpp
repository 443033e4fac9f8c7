// Rewrites the scale points of dsp.ttl in plain values. The framework writes
// a stepped parameter's scale points as normalised values (0 to 1) beside a
// plain range (group 0 to 64), so an LV2 host would offer only groups 0 and 1.
// Usage: tavo-lv2-scale-points <dsp.ttl>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

namespace
{
std::string plainScalePoints (const std::string& block)
{
    static const std::regex minimum (R"(lv2:minimum ([-0-9.eE+]+))");
    static const std::regex maximum (R"(lv2:maximum ([-0-9.eE+]+))");
    static const std::regex value (R"(rdf:value ([-0-9.eE+]+))");
    std::smatch lo, hi;

    if (block.find ("lv2:scalePoint") == std::string::npos || !std::regex_search (block, lo, minimum)
        || !std::regex_search (block, hi, maximum))
        return block;

    const auto start = std::stod (lo[1]);
    const auto span = std::stod (hi[1]) - start;
    std::string out;
    auto from = block.cbegin();

    for (std::sregex_iterator it (block.begin(), block.end(), value), end; it != end; ++it)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "rdf:value %.9g", start + std::stod ((*it)[1]) * span);
        out.append (from, block.cbegin() + it->position());
        out += text;
        from = block.cbegin() + it->position() + it->length();
    }

    out.append (from, block.cend());
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tavo-lv2-scale-points <dsp.ttl>\n";
        return 2;
    }

    std::ifstream in (argv[1]);
    std::stringstream contents;
    contents << in.rdbuf();

    if (!in)
    {
        std::cerr << "tavo-lv2-scale-points: cannot read " << argv[1] << "\n";
        return 1;
    }

    // Parameters are separated by blank lines; only stepped ones change.
    const auto text = contents.str();
    std::string result;
    std::size_t begin = 0;

    while (begin < text.size())
    {
        auto end = text.find ("\n\n", begin);
        end = end == std::string::npos ? text.size() : end + 2;
        result += plainScalePoints (text.substr (begin, end - begin));
        begin = end;
    }

    const std::string temporary = std::string (argv[1]) + ".tmp";
    std::ofstream out (temporary, std::ios::trunc);
    out << result;
    out.close();

    if (!out || std::rename (temporary.c_str(), argv[1]) != 0)
    {
        std::cerr << "tavo-lv2-scale-points: cannot write " << argv[1] << "\n";
        return 1;
    }

    return 0;
}
