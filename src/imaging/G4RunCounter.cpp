// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/G4RunCounter.h"

#include <array>
#include <vector>

#include "imaging/G4Codes.h"

namespace pagora {

namespace {

using namespace g4;

// Width of the run-table index: each run code is looked up by the next 13 bits. fill() shifts by
// 13 minus the code's length, so every code placed in the tables must be at most 13 bits long.
constexpr int kRunBits = 13;

// One slot of a lookup table: the run a code stands for and how many bits the code takes.
struct RunEntry {
    uint16_t run = 0;
    uint8_t length = 0;  // 0: no code starts with these bits
};

struct RunTables {
    std::array<RunEntry, 1 << kRunBits> white{};
    std::array<RunEntry, 1 << kRunBits> black{};

    // A code of length L owns every one of the 2^(13-L) indices whose top L bits are the code. A
    // 4-bit code fills 512 slots, for example. The extended make-up codes go into both tables
    // because white and black runs share them.
    RunTables() {
        auto fill = [](std::array<RunEntry, 1 << kRunBits>& table, const RunCode& c) {
            const int shift = kRunBits - c.length;
            const int first = c.bits << shift;
            for (int i = 0; i < (1 << shift); ++i)
                table[size_t(first + i)] = {c.run, c.length};
        };
        for (const RunCode& c : kWhiteCodes)
            fill(white, c);
        for (const RunCode& c : kBlackCodes)
            fill(black, c);
        for (const RunCode& c : kExtendedCodes) {
            fill(white, c);
            fill(black, c);
        }
    }
};

// Built once, on first use; initialising a function-local static is thread-safe in C++11.
const RunTables& runTables() {
    static const RunTables tables;
    return tables;
}

// Two-dimensional mode codes, looked up by their first 7 bits.
enum Mode : uint8_t { Invalid, Pass, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3 };
// A mode code and its length; Invalid with length 0 marks bit patterns that no handled code
// starts.
struct ModeEntry {
    Mode mode = Invalid;
    uint8_t length = 0;
};

struct ModeTable {
    std::array<ModeEntry, 128> entries{};
    // Same scheme as the run tables, over 7 bits. V0, code 1, takes indices 64..127; Pass, code
    // 0001, takes 8..15. Patterns starting 000000 stay Invalid, so count() fails on them.
    ModeTable() {
        auto fill = [this](int bits, int length, Mode mode) {
            const int shift = 7 - length;
            for (int i = 0; i < (1 << shift); ++i)
                entries[size_t((bits << shift) + i)] = {mode, uint8_t(length)};
        };
        fill(0b1, 1, V0);
        fill(0b011, 3, VR1);
        fill(0b010, 3, VL1);
        fill(0b001, 3, Horizontal);
        fill(0b0001, 4, Pass);
        fill(0b000011, 6, VR2);
        fill(0b000010, 6, VL2);
        fill(0b0000011, 7, VR3);
        fill(0b0000010, 7, VL3);
        // 0000001: extensions (uncompressed mode); 0000000: EOL / EOFB. Neither is handled here.
    }
};

// Shared by every call, built on first use like runTables().
const ModeTable& modeTable() {
    static const ModeTable table;
    return table;
}

// Reads bits most significant first; past the end it feeds zeros and remembers it.
class BitReader {
  public:
    // m_available is the real number of bits in the data, for overrun(). The constructor fills the
    // accumulator so that the first peek sees data.
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_end(data + size), m_available(uint64_t(size) * 8) {
        refill();
    }

    // The next n bits, taken from the top of the 64-bit accumulator. Callers ask for 7 or 13 bits.
    uint32_t peek(int n) const { return uint32_t(m_acc >> (64 - n)); }
    // A refill is made once fewer than 32 bits remain. That way a peek of up to 13 bits always
    // finds real bits or zero padding.
    void consume(int n) {
        m_acc <<= n;
        m_bits -= n;
        m_consumed += uint64_t(n);
        if (m_bits < 32)
            refill();
    }
    // True once decoding has used padding zeros, meaning a code ran past the end of the data.
    bool overrun() const { return m_consumed > m_available; }
    uint64_t consumed() const { return m_consumed; }

  private:
    void refill() {
        // Each byte lands just below the bits already held, at shift 56 - m_bits. Starting from 31
        // bits, four bytes go in at shifts 25, 17, 9 and 1, leaving 63 bits held. Past the end,
        // zero bytes are added instead.
        while (m_bits <= 56) {
            uint64_t byte = 0;
            if (m_data < m_end)
                byte = *m_data++;
            m_acc |= byte << (56 - m_bits);
            m_bits += 8;
        }
    }

    const uint8_t* m_data;
    const uint8_t* m_end;
    uint64_t m_available;
    uint64_t m_consumed = 0;
    uint64_t m_acc = 0;
    int m_bits = 0;
};

}  // namespace

// Each row is decoded as changing elements against the previous row. Row 0 is decoded against an
// all-white row, since its reference holds only sentinels. Counts are added up row by row, and the
// function returns after the last row, after a limit is passed, or at the first bad code.
G4RunCounter::Result G4RunCounter::count(const uint8_t* data,
                                         size_t size,
                                         uint32_t columns,
                                         uint32_t rows,
                                         int64_t maxZeros,
                                         int64_t maxOnes,
                                         const RowSink& onRow) {
    Result result;
    // A zero width cannot be decoded, and the 2^24 cap bounds the size of the two vectors.
    if (columns == 0 || columns > (1u << 24)) {
        result.error = QStringLiteral("unusable page width %1").arg(columns);
        return result;
    }
    const RunTables& runs = runTables();
    const ModeTable& modes = modeTable();
    const int width = int(columns);

    // Changing elements of the reference and the coding row, each followed by
    // sentinels at the row's end so that b1 and b2 always exist.
    std::vector<int> ref(size_t(width) + 8, width);
    // Room for the row's changes plus the four sentinels that are rewritten after them for each
    // row.
    std::vector<int> cur(size_t(width) + 8, width);
    // 0 for the first row: its reference row has no changes, so b1 and b2 are both the width.
    int refCount = 0;
    BitReader bits(data, size);

    // Sets ok to false and gives the 1-based row being decoded. The counts of the rows already
    // completed stay in the returned result.
    auto fail = [&](const QString& why) {
        result.ok = false;
        result.error = QStringLiteral("row %1: %2").arg(result.rows + 1).arg(why);
        return result;
    };
    // Adds make-up codes (runs of 64 and more) until a terminating code below 64 ends the run. A
    // white run of 130 is read as make-up 128 and then terminating 2. Fails on bits that match no
    // code, or once the sum passes the width.
    auto readRun = [&](bool black, int* run) -> bool {
        const auto& table = black ? runs.black : runs.white;
        int total = 0;
        for (;;) {
            const RunEntry e = table[bits.peek(kRunBits)];
            if (e.length == 0)
                return false;
            bits.consume(e.length);
            total += e.run;
            if (total > width)
                return false;
            if (e.run < 64) {
                *run = total;
                return true;
            }
        }
    };

    for (uint32_t row = 0; row < rows; ++row) {
        // swap() left the older row's values behind the previous row's changes. Rewriting four
        // sentinels right after them is what lets b1 and b2 stop at width.
        for (int i = refCount; i < refCount + 4; ++i)
            ref[size_t(i)] = width;
        int curCount = 0;
        // Two changes at one position enclose an empty run, for example from a horizontal code
        // with a run of 0. Dropping both keeps the changes in order and the colour pairing right.
        auto addChange = [&](int position) {
            if (curCount > 0 && cur[size_t(curCount - 1)] == position)
                --curCount;  // a run of no length: the changes on either side cancel
            else
                cur[size_t(curCount++)] = position;
        };
        // a0 starts on the imaginary pixel before the row, and its colour is white.
        int a0 = -1;
        int colour = 0;  // 0: coded white, 1: coded black
        int j = 0;       // where the search for b1 resumes in ref
        while (a0 < width) {
            // b1: the first change on the reference row right of a0 whose colour is
            // the opposite of a0's: even entries begin black runs, odd ones white runs.
            if (j > 0)
                --j;
            // j must have the parity of a change into the colour opposite a0's. With colour 0
            // (white) that is an even entry, so after stepping back to 3, j moves to 4. Stepping
            // back one first is needed because b1 can lie left of where the last search ended.
            if ((j & 1) != colour)
                ++j;
            while (ref[size_t(j)] <= a0)
                j += 2;
            const int b1 = ref[size_t(j)];
            // Always exists, since the sentinels follow every reference row.
            const int b2 = ref[size_t(j) + 1];

            // Any 7 bits are enough to tell the mode apart. Bits past the end read as 0, which
            // gives Invalid.
            const ModeEntry m = modes.entries[bits.peek(7)];
            if (m.mode == Invalid)
                return fail(QStringLiteral("unsupported or damaged code"));
            bits.consume(m.length);
            switch (m.mode) {
                // Pass adds no change and keeps the colour: a0 only jumps to b2.
                case Pass:
                    a0 = b2;
                    break;
                case Horizontal: {
                    int run1 = 0, run2 = 0;
                    if (!readRun(colour == 1, &run1) || !readRun(colour == 0, &run2))
                        return fail(QStringLiteral("damaged run length"));
                    // Only the first horizontal code of a row can start from -1. Its first run is
                    // measured from pixel 0.
                    const int start = a0 < 0 ? 0 : a0;
                    const int a1 = start + run1;
                    const int a2 = a1 + run2;
                    // a2 equal to width is allowed: a change at width just ends the row.
                    if (a2 > width)
                        return fail(QStringLiteral("row longer than the page"));
                    addChange(a1);
                    addChange(a2);
                    a0 = a2;
                    break;
                }
                default: {
                    static constexpr int kOffset[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
                    // kOffset is indexed by the Mode value. V0 gives +0, VR1..VR3 give +1..+3 and
                    // VL1..VL3 give -1..-3. With b1 = 100, VL2 gives a1 = 98.
                    const int a1 = b1 + kOffset[m.mode];
                    // a1 below a0 would move the coding point backwards; a1 above width would lie
                    // outside the row.
                    if (a1 < 0 || a1 > width || a1 < a0)
                        return fail(QStringLiteral("row longer than the page"));
                    addChange(a1);
                    a0 = a1;
                    colour ^= 1;
                    break;
                }
            }
            // Checked after each code, so that data cut short fails instead of being decoded as
            // zeros.
            if (bits.overrun())
                return fail(QStringLiteral("the data ends early"));
        }
        // Coded black pixels of the row: from each even change to the next one.
        int64_t ones = 0;
        // Even entries start runs of ones and odd entries end them; an unpaired last change runs
        // to the width. For width 10 and changes {2, 5, 8}, this counts 3 + 2 = 5 ones and 5
        // zeros.
        for (int k = 0; k < curCount; k += 2) {
            const int end = k + 1 < curCount ? cur[size_t(k) + 1] : width;
            ones += std::min(end, width) - std::min(cur[size_t(k)], width);
        }
        result.ones += ones;
        result.zeros += int64_t(width) - ones;
        // changes points into cur, which only holds this row until the next row is decoded.
        if (onRow)
            onRow(row, cur.data(), curCount);
        ++result.rows;
        // The decoded row becomes the reference for the next row. The old reference's storage is
        // reused as the next coding row.
        std::swap(ref, cur);
        refCount = curCount;
        if ((maxZeros >= 0 && result.zeros > maxZeros) || (maxOnes >= 0 && result.ones > maxOnes)) {
            // stopped is only set when rows remain. A limit passed on the last row ends the decode
            // normally, with complete counts.
            result.stopped = row + 1 < rows;
            result.ok = true;
            // The bits the decoded rows used, including a stop before the end.
            result.bits = bits.consumed();
            return result;
        }
    }
    result.ok = true;
    result.bits = bits.consumed();
    return result;
}

}  // namespace pagora
