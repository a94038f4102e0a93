// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

namespace pagora {

// Code 32, the Italian pharmacode: a 9-digit number (8 digits and a check digit) printed
// as Code 39 in base 32 (digits and consonants, six characters).
class Code32 {
  public:
    // The 9 digits a Code 39 text stands for; nullopt when the text is not six base-32
    // characters or the check digit does not hold.
    static std::optional<QString> fromCode39(const QString& text);
    // The check digit of 8 digits: digits in odd places summed, digits in even places
    // doubled with the digits of each product summed, modulo 10.
    static int checkDigit(const QString& eightDigits);
};

}  // namespace pagora
