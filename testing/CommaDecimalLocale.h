#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

namespace quelbrane_testing
{
/** Switches the process to a comma-decimal locale for its lifetime: the C++ global
    locale and the C library's. scripts/setup generates the German locale; a machine
    without it fails the test rather than silently checking only half. */
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
        : savedGlobal (std::locale::global (std::locale (std::locale::classic(), new CommaPoint()))),
          savedC (std::setlocale (LC_ALL, nullptr))
    {
        if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
            ADD_FAILURE() << "the de_DE.UTF-8 locale is missing; scripts/setup generates it";
    }

    ~CommaDecimalLocale()
    {
        std::setlocale (LC_ALL, savedC.c_str());
        std::locale::global (savedGlobal);
    }

private:
    struct CommaPoint : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    std::locale savedGlobal;
    std::string savedC;
};
} // namespace quelbrane_testing
