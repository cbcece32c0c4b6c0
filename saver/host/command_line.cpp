#include "command_line.h"

#include <charconv>
#include <string>

#include "form_numbers.h"

namespace varnolt {

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

std::wstring argumentText(std::wstring_view commandLine) {
    std::size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        // A quoted name ends at the next quote; an unclosed one takes the whole line.
        const std::size_t close = commandLine.find(L'"', 1);
        i = close == std::wstring_view::npos ? commandLine.size() : close + 1;
    } else {
        while (i < commandLine.size() && !isBlank(commandLine[i])) {
            ++i;
        }
    }
    while (i < commandLine.size() && isBlank(commandLine[i])) {
        ++i;
    }
    return std::wstring(commandLine.substr(i));
}

wchar_t commandLetter(std::wstring_view argumentText) {
    if (argumentText.size() < 2) {
        return 0;
    }
    const wchar_t c = argumentText[1];
    // Only the ASCII letters name commands, so only they are upper-cased.
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

std::optional<int32_t> readParentHandle(std::wstring_view argumentText) {
    // Blanks are skipped wherever they stand, also between digits ("12 34" reads 1234); the
    // number is a sign, digits, a decimal point and an exponent, and ends where it cannot go on.
    std::string number;
    bool mantissaDigits = false;
    enum class Place { Sign, Integer, Fraction, ExponentStart, ExponentSign, Exponent };
    Place place = Place::Sign;
    std::size_t exponentMark = 0;  // where the exponent's "e" went into number
    int integerDigits = 0;         // significant digits before the point
    int fractionZeros = 0;         // zeros right after the point, before any other digit
    bool fractionSignificant = false;
    long long exponent = 0;
    bool exponentNegative = false;
    for (std::size_t i = 3; i < argumentText.size(); ++i) {
        const wchar_t c = argumentText[i];
        if (isBlank(c)) {
            continue;
        }
        const bool digit = isDigit(c);
        if (place == Place::Sign && (c == L'+' || c == L'-')) {
            number += static_cast<char>(c);
            place = Place::Integer;
        } else if ((place == Place::Sign || place == Place::Integer) && digit) {
            if (c != L'0' || integerDigits > 0) {
                ++integerDigits;
            }
            mantissaDigits = true;
            number += static_cast<char>(c);
            place = Place::Integer;
        } else if ((place == Place::Sign || place == Place::Integer) && c == L'.') {
            number += '.';
            place = Place::Fraction;
        } else if (place == Place::Fraction && digit) {
            if (c != L'0') {
                fractionSignificant = true;
            }
            if (!fractionSignificant) {
                ++fractionZeros;
            }
            mantissaDigits = true;
            number += static_cast<char>(c);
        } else if ((place == Place::Integer || place == Place::Fraction) && mantissaDigits &&
                   (c == L'e' || c == L'E')) {
            exponentMark = number.size();
            number += 'e';
            place = Place::ExponentStart;
        } else if (place == Place::ExponentStart && (c == L'+' || c == L'-')) {
            exponentNegative = c == L'-';
            number += static_cast<char>(c);
            place = Place::ExponentSign;
        } else if ((place == Place::ExponentStart || place == Place::ExponentSign ||
                    place == Place::Exponent) &&
                   digit) {
            // Saturates far beyond any exponent that could still give a 32-bit value.
            if (exponent < 100000) {
                exponent = exponent * 10 + (c - L'0');
            }
            number += static_cast<char>(c);
            place = Place::Exponent;
        } else {
            break;
        }
    }
    // An "e" with no digits after it is not part of the number.
    if (place == Place::ExponentStart || place == Place::ExponentSign) {
        number.resize(exponentMark);
        exponent = 0;
    }
    if (!mantissaDigits) {
        return 0;
    }
    if (exponentNegative) {
        exponent = -exponent;
    }
    // The decimal order of the first significant digit decides the far cases without parsing.
    if (integerDigits == 0 && !fractionSignificant) {
        return 0;
    }
    const long long order =
        (integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1)) + exponent;
    if (order > 10) {
        return std::nullopt;
    }
    if (order < -1) {
        return 0;  // below 0.1 in size: rounds to 0
    }
    double value = 0;
    const char* first = number.data();
    if (*first == '+') {
        ++first;  // from_chars takes a minus sign only
    }
    const auto parsed = std::from_chars(first, number.data() + number.size(), value);
    if (parsed.ec != std::errc()) {
        return std::nullopt;
    }
    return toInt32(value);
}

}  // namespace varnolt
