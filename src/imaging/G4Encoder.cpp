// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/G4Encoder.h"

#include <cstdlib>
#include <utility>

#include "imaging/G4Codes.h"

namespace pagora {

namespace {

constexpr int kSentinels = 4;

// The changing elements of a row: the positions where its colour changes, the first from 0
// to 1; every one below width.
int changesOf(const uint32_t* words, int width, int* out) {
    int count = 0;
    uint32_t colour = 0;  // the colour at x: 0 or ~0
    const int wordCount = (width + 31) / 32;
    for (int i = 0; i < wordCount; ++i) {
        int x = 0;  // the first bit of the word still to look at
        for (;;) {
            // Bits that differ from the colour at x, from x on.
            uint32_t v = (words[i] ^ colour) & (0xffffffffu >> x);
            if (v == 0)
                break;
            const int bit = __builtin_clz(v);
            const int position = i * 32 + bit;
            if (position >= width)
                return count;
            out[count++] = position;
            colour = ~colour;
            x = bit;
        }
    }
    return count;
}

}  // namespace

G4Encoder::G4Encoder(uint32_t columns)
    : m_width(int(columns)),
      m_ref(size_t(columns) + kSentinels, int(columns)),
      m_cur(size_t(columns) + kSentinels, int(columns)) {}

void G4Encoder::put(uint32_t code, int length) {
    m_acc = (m_acc << length) | code;
    m_pending += length;
    m_bits += uint64_t(length);
    while (m_pending >= 8) {
        m_pending -= 8;
        m_data.append(char(uint8_t(m_acc >> m_pending)));
    }
}

void G4Encoder::putRun(int run, bool black) {
    const g4::RunCode* table = black ? g4::kBlackCodes : g4::kWhiteCodes;
    while (run >= 2560) {
        const g4::RunCode& c = g4::kExtendedCodes[12];
        put(c.bits, c.length);
        run -= 2560;
    }
    if (run >= 64) {
        const int makeUp = run / 64;  // 1..39
        const g4::RunCode& c = makeUp <= 27 ? table[63 + makeUp] : g4::kExtendedCodes[makeUp - 28];
        put(c.bits, c.length);
        run %= 64;
    }
    put(table[run].bits, table[run].length);
}

void G4Encoder::addRow(const uint32_t* words) {
    const int width = m_width;
    const int count = changesOf(words, width, m_cur.data());
    for (int i = count; i < count + kSentinels; ++i)
        m_cur[size_t(i)] = width;
    const int* cur = m_cur.data();
    const int* ref = m_ref.data();
    int a0 = -1;
    int colour = 0;  // the colour at a0
    int ia = 0;      // a1 is cur[ia]
    int j = 0;       // b1 is ref[j]
    while (a0 < width) {
        while (cur[ia] <= a0)
            ++ia;
        const int a1 = cur[ia];
        // b1: the first change on the reference row right of a0 to the colour opposite a0's:
        // even entries begin runs of 1, odd ones runs of 0.
        if (j > 0)
            --j;
        if ((j & 1) != colour)
            ++j;
        while (ref[j] <= a0)
            j += 2;
        const int b1 = ref[j];
        const int b2 = ref[j + 1];
        if (b2 < a1) {
            put(0b0001, 4);  // pass
            a0 = b2;
        } else if (std::abs(a1 - b1) <= 3) {
            static constexpr struct {
                uint8_t bits, length;
            } kVertical[] = {{0b0000010, 7}, {0b000010, 6}, {0b010, 3},    {0b1, 1},
                             {0b011, 3},     {0b000011, 6}, {0b0000011, 7}};
            put(kVertical[a1 - b1 + 3].bits, kVertical[a1 - b1 + 3].length);
            a0 = a1;
            colour ^= 1;
        } else {
            const int a2 = cur[ia + 1];
            put(0b001, 3);  // horizontal
            putRun(a1 - (a0 < 0 ? 0 : a0), colour == 1);
            putRun(a2 - a1, colour == 0);
            a0 = a2;
        }
    }
    std::swap(m_ref, m_cur);
}

void G4Encoder::finish() {
    put(0x001, 12);
    put(0x001, 12);
}

QByteArray G4Encoder::data() const {
    QByteArray out = m_data;
    if (m_pending > 0)
        out.append(char(uint8_t(m_acc << (8 - m_pending))));
    return out;
}

}  // namespace pagora
