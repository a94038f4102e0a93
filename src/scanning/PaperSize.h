// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace pagora {

// A paper size of the operator action window: width and height in inches and
// the supported-size code scanners know it by.
struct PaperSize {
    const char* name;
    double width;
    double height;
    int code;
};

// Legal, Letter, A4, A3, A2, A1, A0 (the sizes with dimensions).
const PaperSize* findPaperSize(const QString& name);
const PaperSize* paperSizeByCode(int code);
// The nine entries of the paper size list, in list order ("Custom" and "Auto" last).
QStringList paperSizeNames();

constexpr int kSupportedSizeNone = 0;

}  // namespace pagora
