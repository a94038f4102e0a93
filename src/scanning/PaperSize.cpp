// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/PaperSize.h"

namespace pagora {

namespace {
// clang-format off
constexpr PaperSize kSizes[] = {
    {"Legal",  8.5,   14,    4},
    {"Letter", 8.5,   11,    3},
    {"A4",     8.26,  11.69, 1},
    {"A3",     11.69, 16.53, 11},
    {"A2",     16.53, 23.38, 21},
    {"A1",     23.38, 33.11, 20},
    {"A0",     33.11, 46.8,  19},
};
// clang-format on
}  // namespace

const PaperSize* findPaperSize(const QString& name) {
    for (const PaperSize& s : kSizes)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

const PaperSize* paperSizeByCode(int code) {
    for (const PaperSize& s : kSizes)
        if (s.code == code)
            return &s;
    return nullptr;
}

QStringList paperSizeNames() {
    QStringList names;
    for (const PaperSize& s : kSizes)
        names << QLatin1String(s.name);
    names << QStringLiteral("Custom") << QStringLiteral("Auto");
    return names;
}

}  // namespace pagora
