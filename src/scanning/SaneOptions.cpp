// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/SaneOptions.h"

#include <cmath>

namespace pagora::sane {

SourceKind classifySource(const QString& entry) {
    const QString e = entry.toLower();
    const bool feeder = e.contains(QLatin1String("adf")) || e.contains(QLatin1String("feeder")) ||
                        e.contains(QLatin1String("automatic document"));
    if (e.contains(QLatin1String("duplex")))
        return SourceKind::FeederDuplex;
    if (feeder)
        return e.contains(QLatin1String("back")) ? SourceKind::FeederBack : SourceKind::Feeder;
    if (e.contains(QLatin1String("flatbed")) || e.contains(QLatin1String("normal")) ||
        e.contains(QLatin1String("glass")))
        return SourceKind::Flatbed;
    return SourceKind::Other;
}

std::optional<QString> pickSource(const QStringList& entries, bool feeder, bool duplex) {
    auto first = [&](SourceKind kind) -> std::optional<QString> {
        for (const QString& e : entries)
            if (classifySource(e) == kind)
                return e;
        return std::nullopt;
    };
    if (!feeder) {
        if (auto f = first(SourceKind::Flatbed))
            return f;
        // A device without a flatbed entry: the first entry that is no feeder (film, transparency...)
        // does not scan paper, so only an "Other" entry that is the device's only one counts.
        if (entries.size() == 1 && classifySource(entries[0]) == SourceKind::Other)
            return entries[0];
        return std::nullopt;
    }
    if (duplex)
        return first(SourceKind::FeederDuplex);
    return first(SourceKind::Feeder);
}

std::optional<int> pixelTypeOfMode(const QString& mode) {
    const QString m = mode.toLower();
    if (m.contains(QLatin1String("color")) || m.contains(QLatin1String("colour")) || m == QLatin1String("rgb"))
        return 2;
    if (m.contains(QLatin1String("gray")) || m.contains(QLatin1String("grey")))
        return 1;
    if (m.contains(QLatin1String("lineart")) || m.contains(QLatin1String("binary")) ||
        m.contains(QLatin1String("halftone")) || m.contains(QLatin1String("black")) ||
        m.contains(QLatin1String("mono")))
        return 0;
    return std::nullopt;
}

static double wordToNumber(const SANE_Option_Descriptor& d, SANE_Word w) {
    return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

CapReading readingFromDescriptor(const SANE_Option_Descriptor& d, double current) {
    CapReading r;
    r.value = current;
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        r.kind = CapKind::Range;
        r.minimum = wordToNumber(d, d.constraint.range->min);
        r.maximum = wordToNumber(d, d.constraint.range->max);
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
        r.kind = CapKind::List;
        const SANE_Int n = d.constraint.word_list[0];
        for (SANE_Int i = 1; i <= n; ++i)
            r.items.push_back(wordToNumber(d, d.constraint.word_list[i]));
    }
    return r;
}

double constrainValue(const SANE_Option_Descriptor& d, double wanted) {
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        const double lo = wordToNumber(d, d.constraint.range->min);
        const double hi = wordToNumber(d, d.constraint.range->max);
        const double q = wordToNumber(d, d.constraint.range->quant);
        double v = std::clamp(wanted, std::min(lo, hi), std::max(lo, hi));
        if (q > 0) {
            v = lo + std::round((v - lo) / q) * q;
            if (v > hi)
                v -= q;
        }
        return v;
    }
    if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list && d.constraint.word_list[0] > 0) {
        double best = wordToNumber(d, d.constraint.word_list[1]);
        for (SANE_Int i = 2; i <= d.constraint.word_list[0]; ++i) {
            const double v = wordToNumber(d, d.constraint.word_list[i]);
            if (std::abs(v - wanted) < std::abs(best - wanted))
                best = v;
        }
        return best;
    }
    return wanted;
}

QString statusText(SANE_Status status) {
    return QString::fromLocal8Bit(sane_strstatus(status));
}

ScanStatus scanStatusOf(SANE_Status status) {
    switch (status) {
        case SANE_STATUS_GOOD:
            return ScanStatus::Good;
        case SANE_STATUS_NO_DOCS:
            return ScanStatus::NoDocuments;
        case SANE_STATUS_CANCELLED:
            return ScanStatus::Cancelled;
        case SANE_STATUS_JAMMED:
            return ScanStatus::Jammed;
        case SANE_STATUS_COVER_OPEN:
            return ScanStatus::CoverOpen;
        case SANE_STATUS_DEVICE_BUSY:
            return ScanStatus::DeviceBusy;
        default:
            return ScanStatus::Failed;
    }
}

}  // namespace pagora::sane
