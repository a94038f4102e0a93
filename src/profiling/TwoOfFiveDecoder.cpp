// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/TwoOfFiveDecoder.h"

#include <algorithm>
#include <optional>

#include "profiling/BarcodeReader.h"

namespace pagora {

namespace {

using Kind = TwoOfFiveDecoder::Kind;

// The width that parts narrow from wide elements: the middle of the largest step (as a
// ratio) between the sorted widths. nullopt when no step is large enough.
std::optional<double> wideThreshold(std::vector<int> widths) {
    std::sort(widths.begin(), widths.end());
    double best = 0;
    std::optional<double> threshold;
    for (size_t i = 0; i + 1 < widths.size(); ++i) {
        if (widths[i] <= 0)
            return std::nullopt;
        const double ratio = double(widths[i + 1]) / widths[i];
        if (ratio > best) {
            best = ratio;
            threshold = (widths[i] + widths[i + 1]) / 2.0;
        }
    }
    if (best < 1.4)
        return std::nullopt;
    return threshold;
}

// A digit from five wide flags weighted 1, 2, 4, 7 and parity; -1 unless exactly two are wide.
int twoOfFiveDigit(const bool* wide) {
    if (std::count(wide, wide + 5, true) != 2)
        return -1;
    const int value = (wide[0] ? 1 : 0) + (wide[1] ? 2 : 0) + (wide[2] ? 4 : 0) + (wide[3] ? 7 : 0);
    return value == 11 ? 0 : value;
}

bool matches(const std::vector<bool>& wide, size_t at, const char* pattern) {
    for (size_t i = 0; pattern[i]; ++i)
        if (at + i >= wide.size() || wide[at + i] != (pattern[i] == 'W'))
            return false;
    return true;
}

// Digits carried by one colour, the other colour all narrow (Industry, IATA, BCD Matrix,
// and Invert inside its frame): elements alternate carrier, filler, carrier, ...
std::optional<QString> readCarrierCode(Kind kind, const std::vector<int>& elements) {
    std::vector<int> carriers, fillers;
    for (size_t i = 0; i < elements.size(); ++i)
        (i % 2 == 0 ? carriers : fillers).push_back(elements[i]);
    const auto threshold = wideThreshold(carriers);
    if (!threshold)
        return std::nullopt;
    for (int w : fillers)
        if (w > *threshold)
            return std::nullopt;
    std::vector<bool> wide;
    for (int w : carriers)
        wide.push_back(w > *threshold);

    const bool iata = kind == Kind::Iata;
    const char* start = iata ? "NN" : "WWN";
    const char* stop = iata ? "WN" : "WNW";
    const size_t startLength = iata ? 2 : 3, stopLength = iata ? 2 : 3;
    const size_t perDigit = kind == Kind::BcdMatrix ? 4 : 5;
    if (wide.size() < startLength + stopLength + perDigit)
        return std::nullopt;
    const size_t body = wide.size() - startLength - stopLength;
    if (body % perDigit != 0 || !matches(wide, 0, start) || !matches(wide, wide.size() - stopLength, stop))
        return std::nullopt;
    QString text;
    for (size_t at = startLength; at < startLength + body; at += perDigit) {
        int digit = -1;
        if (kind == Kind::BcdMatrix) {
            digit = (wide[at] ? 8 : 0) + (wide[at + 1] ? 4 : 0) + (wide[at + 2] ? 2 : 0) + (wide[at + 3] ? 1 : 0);
            if (digit > 9)
                digit = -1;
        } else {
            bool flags[5];
            for (int i = 0; i < 5; ++i)
                flags[i] = wide[at + size_t(i)];
            digit = twoOfFiveDigit(flags);
        }
        if (digit < 0)
            return std::nullopt;
        text += QChar(u'0' + digit);
    }
    if (kind == Kind::BcdMatrix) {
        // The last digit checks the others: weights 3, 1, 3, ... from the right.
        if (text.size() < 2)
            return std::nullopt;
        int sum = 0;
        for (qsizetype i = text.size() - 2, weight = 3; i >= 0; --i, weight = 4 - weight)
            sum += (text[i].unicode() - u'0') * int(weight);
        if ((10 - sum % 10) % 10 != text.back().unicode() - u'0')
            return std::nullopt;
    }
    return text;
}

// Digits carried by bars and spaces alike (Matrix, Datalogic): five elements a digit and
// a narrow space after each.
std::optional<QString> readMatrixCode(Kind kind, const std::vector<int>& elements) {
    const auto threshold = wideThreshold(elements);
    if (!threshold)
        return std::nullopt;
    std::vector<bool> wide;
    for (int w : elements)
        wide.push_back(w > *threshold);
    const bool datalogic = kind == Kind::Datalogic;
    const char* start = datalogic ? "NNNN" : "WNNNNN";
    const char* stop = datalogic ? "WNN" : "WNNNN";
    const size_t startLength = datalogic ? 4 : 6, stopLength = datalogic ? 3 : 5;
    if (wide.size() < startLength + stopLength + 6)
        return std::nullopt;
    const size_t body = wide.size() - startLength - stopLength;
    if (body % 6 != 0 || !matches(wide, 0, start) || !matches(wide, wide.size() - stopLength, stop))
        return std::nullopt;
    QString text;
    for (size_t at = startLength; at < startLength + body; at += 6) {
        bool flags[5];
        for (int i = 0; i < 5; ++i)
            flags[i] = wide[at + size_t(i)];
        const int digit = twoOfFiveDigit(flags);
        if (digit < 0 || wide[at + 5])
            return std::nullopt;
        text += QChar(u'0' + digit);
    }
    return text;
}

std::optional<QString> readElements(Kind kind, const std::vector<int>& elements) {
    switch (kind) {
        case Kind::Matrix:
        case Kind::Datalogic:
            return readMatrixCode(kind, elements);
        case Kind::Invert:
            // The frame bars are left out; inside them the spaces carry the digits.
            if (elements.size() < 3)
                return std::nullopt;
            return readCarrierCode(Kind::Industry, std::vector<int>(elements.begin() + 1, elements.end() - 1));
        default:
            return readCarrierCode(kind, elements);
    }
}

}  // namespace

std::vector<LineRead> TwoOfFiveDecoder::read(Kind kind, const std::vector<int>& runs) {
    std::vector<LineRead> reads;
    std::vector<int> position(runs.size() + 1, 0);
    for (size_t i = 0; i < runs.size(); ++i)
        position[i + 1] = position[i] + runs[i];
    // A candidate runs from a bar after a quiet zone to the first quiet zone after it.
    for (size_t b = 1; b + 1 < runs.size(); b += 2) {
        int widest = 0;
        int narrowest = runs[b];
        for (size_t e = b; e + 1 < runs.size(); e += 2) {
            widest = std::max({widest, runs[e], e > b ? runs[e - 1] : 0});
            narrowest = std::min({narrowest, runs[e], e > b ? runs[e - 1] : narrowest});
            const int quiet = std::max(2 * widest, 5 * narrowest);
            if (runs[e + 1] < quiet)
                continue;
            // The first wide white after b ends the candidate.
            if (runs[b - 1] >= quiet) {
                const std::vector<int> elements(runs.begin() + long(b), runs.begin() + long(e) + 1);
                if (auto text = readElements(kind, elements)) {
                    reads.push_back({*text, position[b], position[e + 1]});
                    b = e;  // the loop steps on past the quiet zone
                }
            }
            break;
        }
    }
    return reads;
}

QString TwoOfFiveDecoder::name(Kind kind) {
    switch (kind) {
        case Kind::Industry:
            return QStringLiteral("INDUSTRY 2 OF 5");
        case Kind::Iata:
            return QStringLiteral("IATA 2 OF 5");
        case Kind::Datalogic:
            return QStringLiteral("DATALOGIC 2 OF 5");
        case Kind::Invert:
            return QStringLiteral("INVERT 2 OF 5");
        case Kind::Matrix:
            return QStringLiteral("MATRIX 2 OF 5");
        case Kind::BcdMatrix:
            return QStringLiteral("BCD MATRIX");
    }
    return {};
}

uint32_t TwoOfFiveDecoder::code(Kind kind) {
    using namespace barcode_code;
    switch (kind) {
        case Kind::Industry:
            return kIndustry2of5;
        case Kind::Iata:
            return kIata2of5;
        case Kind::Datalogic:
            return kDatalogic2of5;
        case Kind::Invert:
            return kInvert2of5;
        case Kind::Matrix:
            return kMatrix2of5;
        case Kind::BcdMatrix:
            return kBcdMatrix;
    }
    return 0;
}

const std::vector<TwoOfFiveDecoder::Kind>& TwoOfFiveDecoder::kinds() {
    static const std::vector<Kind> all = {Kind::Industry, Kind::Iata,   Kind::Datalogic,
                                          Kind::Invert,   Kind::Matrix, Kind::BcdMatrix};
    return all;
}

}  // namespace pagora
