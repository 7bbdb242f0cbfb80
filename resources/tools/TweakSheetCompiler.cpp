// Build-time tool: turns a tweak sheet written as JSON (resources/fx/) into the binary
// sheet the program reads, emitted as a byte array in a C++ source of the resource table.
//
//   tweak_sheet_compiler <sheet.json> <output.cpp> <symbol>
//
// The JSON holds the header's tag and the tweaks in record order; a tweak with "value"
// writes one record (value index 0), one with "values" [x, y] writes two (0 then 1). The
// binary form: a 24-byte header (total size, 24, 256, tag, record count, record bytes),
// 80-byte records (0xDEADBEEF, value index, 64-byte zero-terminated UTF-8 name, IEEE
// double), an 8-byte trailer (8, CRC-16/XMODEM of the record bytes), all little-endian.
// It needs no JUCE, so the tool builds before anything else.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
void put32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<std::uint8_t> (v >> (8 * i)));
}

std::uint16_t crc16Xmodem (const std::uint8_t* p, std::size_t n)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        crc ^= static_cast<std::uint32_t> (p[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1;
    }
    return static_cast<std::uint16_t> (crc);
}

bool appendRecord (std::vector<std::uint8_t>& body, const std::string& name, std::int32_t index, double value)
{
    if (name.empty() || name.size() >= 64)
        return false;
    put32 (body, 0xDEADBEEFu);
    put32 (body, static_cast<std::uint32_t> (index));
    std::uint8_t field[64] = {};
    std::memcpy (field, name.data(), name.size());
    body.insert (body.end(), field, field + 64);
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    put32 (body, static_cast<std::uint32_t> (bits));
    put32 (body, static_cast<std::uint32_t> (bits >> 32));
    return true;
}

int fail (const std::string& file, const std::string& why)
{
    std::cerr << file << ": " << why << '\n';
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("tweak_sheet_compiler", "usage: tweak_sheet_compiler <sheet.json> <output.cpp> <symbol>");
    const std::string input = argv[1], output = argv[2], symbol = argv[3];

    std::ifstream in (input);
    if (! in)
        return fail (input, "cannot be opened");
    nlohmann::json doc;
    try
    {
        doc = nlohmann::json::parse (in);
    }
    catch (const std::exception& e)
    {
        return fail (input, e.what());
    }
    if (! doc.is_object() || ! doc["tag"].is_number_integer() || ! doc["tweaks"].is_array())
        return fail (input, "needs an integer \"tag\" and a \"tweaks\" array");

    std::vector<std::uint8_t> body;
    for (const auto& tweak : doc["tweaks"])
    {
        if (! tweak.is_object() || ! tweak["name"].is_string())
            return fail (input, "every tweak needs a \"name\"");
        const auto name = tweak["name"].get<std::string>();
        bool ok = true;
        if (tweak.contains ("value") && tweak["value"].is_number())
            ok = appendRecord (body, name, 0, tweak["value"].get<double>());
        else if (tweak.contains ("values") && tweak["values"].is_array() && tweak["values"].size() == 2
                 && tweak["values"][0].is_number() && tweak["values"][1].is_number())
            ok = appendRecord (body, name, 0, tweak["values"][0].get<double>())
                 && appendRecord (body, name, 1, tweak["values"][1].get<double>());
        else
            return fail (input, "tweak \"" + name + "\" needs a number \"value\" or two \"values\"");
        if (! ok)
            return fail (input, "tweak name \"" + name + "\" is empty or does not fit 63 bytes");
    }
    if (body.empty())
        return fail (input, "a sheet needs at least one record");

    const auto count = static_cast<std::uint32_t> (body.size() / 80);
    std::vector<std::uint8_t> sheet;
    put32 (sheet, static_cast<std::uint32_t> (body.size() + 32));
    put32 (sheet, 24);
    put32 (sheet, 256);
    put32 (sheet, static_cast<std::uint32_t> (doc["tag"].get<std::int64_t>()));
    put32 (sheet, count);
    put32 (sheet, static_cast<std::uint32_t> (body.size()));
    sheet.insert (sheet.end(), body.begin(), body.end());
    put32 (sheet, 8);
    put32 (sheet, crc16Xmodem (body.data(), body.size()));

    std::ostringstream text;
    text << "// Generated from " << input << " by tweak_sheet_compiler\n"
         << "#include <cstddef>\n\nnamespace resources::embedded\n{\n"
         << "extern const unsigned char " << symbol << "[];\n"
         << "extern const std::size_t " << symbol << "_size;\n"
         << "const unsigned char " << symbol << "[] = {\n";
    char hex[8];
    for (std::size_t i = 0; i < sheet.size(); ++i)
    {
        std::snprintf (hex, sizeof (hex), "0x%02x,", sheet[i]);
        text << hex << ((i % 16) == 15 ? "\n" : "");
    }
    text << "\n0x00 };\nconst std::size_t " << symbol << "_size = " << sheet.size() << ";\n"
         << "} // namespace resources::embedded\n";

    const auto temporary = output + ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        if (! out.flush())
            return fail (output, "cannot be written");
    }
    if (std::rename (temporary.c_str(), output.c_str()) != 0)
        return fail (output, "cannot be written");
    return 0;
}
