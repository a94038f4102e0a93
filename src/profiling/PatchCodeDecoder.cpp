// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/PatchCodeDecoder.h"

#include <algorithm>

namespace pagora {

namespace {

// Printed sizes with room for printing, copying and scanning.
constexpr double kNarrowMin = 0.045, kNarrowMax = 0.13, kWideMin = 0.14, kWideMax = 0.30, kQuiet = 0.08;

}  // namespace

std::vector<LineRead> PatchCodeDecoder::read(const std::vector<int>& runs, double dpi) {
    std::vector<LineRead> reads;
    if (dpi <= 0)
        return reads;
    const auto inRange = [dpi](int w, double lo, double hi) { return w >= lo * dpi && w <= hi * dpi; };
    int position = 0;
    std::vector<int> start(runs.size(), 0);
    for (size_t i = 0; i < runs.size(); ++i) {
        start[i] = position;
        position += runs[i];
    }
    for (size_t b = 1; b + 7 < runs.size(); b += 2) {
        if (runs[b - 1] < kQuiet * dpi || runs[b + 7] < kQuiet * dpi)
            continue;
        QString pattern;
        bool ok = true;
        for (size_t i = 0; i < 7 && ok; ++i) {
            const int w = runs[b + i];
            if (i % 2 == 1) {
                ok = inRange(w, kNarrowMin, kNarrowMax);
            } else if (inRange(w, kWideMin, kWideMax)) {
                pattern += QLatin1Char('1');
            } else if (inRange(w, kNarrowMin, kNarrowMax)) {
                pattern += QLatin1Char('0');
            } else {
                ok = false;
            }
        }
        if (ok && pattern.count(QLatin1Char('1')) == 2) {
            reads.push_back({pattern, start[b], start[b + 7]});
            b += 6;
        }
    }
    return reads;
}

QString PatchCodeDecoder::typeOf(const QString& pattern) {
    static const struct {
        const char* pattern;
        const char* type;
    } kPatches[] = {{"1100", "1"}, {"1001", "2"}, {"1010", "3"}, {"0110", "4"}, {"0011", "6"}, {"0101", "T"}};
    for (const auto& p : kPatches)
        if (pattern == QLatin1String(p.pattern))
            return QString::fromLatin1(p.type);
    return {};
}

QString PatchCodeDecoder::reversed(const QString& pattern) {
    QString out = pattern;
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace pagora
