// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/G4RunCounter.h"

#include <array>
#include <vector>

namespace pagora {

namespace {

// Run-length codes of T.4 (shared by T.6 horizontal mode): run, code length, code bits.
struct RunCode {
    uint16_t run;
    uint8_t length;
    uint16_t bits;
};

constexpr RunCode kWhiteCodes[] = {
    {0, 8, 0x35},    {1, 6, 0x07},    {2, 4, 0x07},    {3, 4, 0x08},    {4, 4, 0x0B},    {5, 4, 0x0C},
    {6, 4, 0x0E},    {7, 4, 0x0F},    {8, 5, 0x13},    {9, 5, 0x14},    {10, 5, 0x07},   {11, 5, 0x08},
    {12, 6, 0x08},   {13, 6, 0x03},   {14, 6, 0x34},   {15, 6, 0x35},   {16, 6, 0x2A},   {17, 6, 0x2B},
    {18, 7, 0x27},   {19, 7, 0x0C},   {20, 7, 0x08},   {21, 7, 0x17},   {22, 7, 0x03},   {23, 7, 0x04},
    {24, 7, 0x28},   {25, 7, 0x2B},   {26, 7, 0x13},   {27, 7, 0x24},   {28, 7, 0x18},   {29, 8, 0x02},
    {30, 8, 0x03},   {31, 8, 0x1A},   {32, 8, 0x1B},   {33, 8, 0x12},   {34, 8, 0x13},   {35, 8, 0x14},
    {36, 8, 0x15},   {37, 8, 0x16},   {38, 8, 0x17},   {39, 8, 0x28},   {40, 8, 0x29},   {41, 8, 0x2A},
    {42, 8, 0x2B},   {43, 8, 0x2C},   {44, 8, 0x2D},   {45, 8, 0x04},   {46, 8, 0x05},   {47, 8, 0x0A},
    {48, 8, 0x0B},   {49, 8, 0x52},   {50, 8, 0x53},   {51, 8, 0x54},   {52, 8, 0x55},   {53, 8, 0x24},
    {54, 8, 0x25},   {55, 8, 0x58},   {56, 8, 0x59},   {57, 8, 0x5A},   {58, 8, 0x5B},   {59, 8, 0x4A},
    {60, 8, 0x4B},   {61, 8, 0x32},   {62, 8, 0x33},   {63, 8, 0x34},   {64, 5, 0x1B},   {128, 5, 0x12},
    {192, 6, 0x17},  {256, 7, 0x37},  {320, 8, 0x36},  {384, 8, 0x37},  {448, 8, 0x64},  {512, 8, 0x65},
    {576, 8, 0x68},  {640, 8, 0x67},  {704, 9, 0xCC},  {768, 9, 0xCD},  {832, 9, 0xD2},  {896, 9, 0xD3},
    {960, 9, 0xD4},  {1024, 9, 0xD5}, {1088, 9, 0xD6}, {1152, 9, 0xD7}, {1216, 9, 0xD8}, {1280, 9, 0xD9},
    {1344, 9, 0xDA}, {1408, 9, 0xDB}, {1472, 9, 0x98}, {1536, 9, 0x99}, {1600, 9, 0x9A}, {1664, 6, 0x18},
    {1728, 9, 0x9B},
};

constexpr RunCode kBlackCodes[] = {
    {0, 10, 0x37},    {1, 3, 0x02},     {2, 2, 0x03},     {3, 2, 0x02},     {4, 3, 0x03},     {5, 4, 0x03},
    {6, 4, 0x02},     {7, 5, 0x03},     {8, 6, 0x05},     {9, 6, 0x04},     {10, 7, 0x04},    {11, 7, 0x05},
    {12, 7, 0x07},    {13, 8, 0x04},    {14, 8, 0x07},    {15, 9, 0x18},    {16, 10, 0x17},   {17, 10, 0x18},
    {18, 10, 0x08},   {19, 11, 0x67},   {20, 11, 0x68},   {21, 11, 0x6C},   {22, 11, 0x37},   {23, 11, 0x28},
    {24, 11, 0x17},   {25, 11, 0x18},   {26, 12, 0xCA},   {27, 12, 0xCB},   {28, 12, 0xCC},   {29, 12, 0xCD},
    {30, 12, 0x68},   {31, 12, 0x69},   {32, 12, 0x6A},   {33, 12, 0x6B},   {34, 12, 0xD2},   {35, 12, 0xD3},
    {36, 12, 0xD4},   {37, 12, 0xD5},   {38, 12, 0xD6},   {39, 12, 0xD7},   {40, 12, 0x6C},   {41, 12, 0x6D},
    {42, 12, 0xDA},   {43, 12, 0xDB},   {44, 12, 0x54},   {45, 12, 0x55},   {46, 12, 0x56},   {47, 12, 0x57},
    {48, 12, 0x64},   {49, 12, 0x65},   {50, 12, 0x52},   {51, 12, 0x53},   {52, 12, 0x24},   {53, 12, 0x37},
    {54, 12, 0x38},   {55, 12, 0x27},   {56, 12, 0x28},   {57, 12, 0x58},   {58, 12, 0x59},   {59, 12, 0x2B},
    {60, 12, 0x2C},   {61, 12, 0x5A},   {62, 12, 0x66},   {63, 12, 0x67},   {64, 10, 0x0F},   {128, 12, 0xC8},
    {192, 12, 0xC9},  {256, 12, 0x5B},  {320, 12, 0x33},  {384, 12, 0x34},  {448, 12, 0x35},  {512, 13, 0x6C},
    {576, 13, 0x6D},  {640, 13, 0x4A},  {704, 13, 0x4B},  {768, 13, 0x4C},  {832, 13, 0x4D},  {896, 13, 0x72},
    {960, 13, 0x73},  {1024, 13, 0x74}, {1088, 13, 0x75}, {1152, 13, 0x76}, {1216, 13, 0x77}, {1280, 13, 0x52},
    {1344, 13, 0x53}, {1408, 13, 0x54}, {1472, 13, 0x55}, {1536, 13, 0x5A}, {1600, 13, 0x5B}, {1664, 13, 0x64},
    {1728, 13, 0x65},
};

// Make-up codes for long runs, the same for both colours.
constexpr RunCode kExtendedCodes[] = {
    {1792, 11, 0x08}, {1856, 11, 0x0C}, {1920, 11, 0x0D}, {1984, 12, 0x12}, {2048, 12, 0x13},
    {2112, 12, 0x14}, {2176, 12, 0x15}, {2240, 12, 0x16}, {2304, 12, 0x17}, {2368, 12, 0x1C},
    {2432, 12, 0x1D}, {2496, 12, 0x1E}, {2560, 12, 0x1F},
};

constexpr int kRunBits = 13;

struct RunEntry {
    uint16_t run = 0;
    uint8_t length = 0;  // 0: no code starts with these bits
};

struct RunTables {
    std::array<RunEntry, 1 << kRunBits> white{};
    std::array<RunEntry, 1 << kRunBits> black{};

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

const RunTables& runTables() {
    static const RunTables tables;
    return tables;
}

// Two-dimensional mode codes, looked up by their first 7 bits.
enum Mode : uint8_t { Invalid, Pass, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3 };
struct ModeEntry {
    Mode mode = Invalid;
    uint8_t length = 0;
};

struct ModeTable {
    std::array<ModeEntry, 128> entries{};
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

const ModeTable& modeTable() {
    static const ModeTable table;
    return table;
}

// Reads bits most significant first; past the end it feeds zeros and remembers it.
class BitReader {
  public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_end(data + size), m_available(uint64_t(size) * 8) {
        refill();
    }

    uint32_t peek(int n) const { return uint32_t(m_acc >> (64 - n)); }
    void consume(int n) {
        m_acc <<= n;
        m_bits -= n;
        m_consumed += uint64_t(n);
        if (m_bits < 32)
            refill();
    }
    bool overrun() const { return m_consumed > m_available; }
    uint64_t consumed() const { return m_consumed; }

  private:
    void refill() {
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

G4RunCounter::Result G4RunCounter::count(const uint8_t* data,
                                         size_t size,
                                         uint32_t columns,
                                         uint32_t rows,
                                         int64_t maxZeros,
                                         int64_t maxOnes,
                                         const RowSink& onRow) {
    Result result;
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
    std::vector<int> cur(size_t(width) + 8, width);
    int refCount = 0;
    BitReader bits(data, size);

    auto fail = [&](const QString& why) {
        result.ok = false;
        result.error = QStringLiteral("row %1: %2").arg(result.rows + 1).arg(why);
        return result;
    };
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
        for (int i = refCount; i < refCount + 4; ++i)
            ref[size_t(i)] = width;
        int curCount = 0;
        auto addChange = [&](int position) {
            if (curCount > 0 && cur[size_t(curCount - 1)] == position)
                --curCount;  // a run of no length: the changes on either side cancel
            else
                cur[size_t(curCount++)] = position;
        };
        int a0 = -1;
        int colour = 0;  // 0: coded white, 1: coded black
        int j = 0;       // where the search for b1 resumes in ref
        while (a0 < width) {
            // b1: the first change on the reference row right of a0 whose colour is
            // the opposite of a0's: even entries begin black runs, odd ones white runs.
            if (j > 0)
                --j;
            if ((j & 1) != colour)
                ++j;
            while (ref[size_t(j)] <= a0)
                j += 2;
            const int b1 = ref[size_t(j)];
            const int b2 = ref[size_t(j) + 1];

            const ModeEntry m = modes.entries[bits.peek(7)];
            if (m.mode == Invalid)
                return fail(QStringLiteral("unsupported or damaged code"));
            bits.consume(m.length);
            switch (m.mode) {
                case Pass:
                    a0 = b2;
                    break;
                case Horizontal: {
                    int run1 = 0, run2 = 0;
                    if (!readRun(colour == 1, &run1) || !readRun(colour == 0, &run2))
                        return fail(QStringLiteral("damaged run length"));
                    const int start = a0 < 0 ? 0 : a0;
                    const int a1 = start + run1;
                    const int a2 = a1 + run2;
                    if (a2 > width)
                        return fail(QStringLiteral("row longer than the page"));
                    addChange(a1);
                    addChange(a2);
                    a0 = a2;
                    break;
                }
                default: {
                    static constexpr int kOffset[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
                    const int a1 = b1 + kOffset[m.mode];
                    if (a1 < 0 || a1 > width || a1 < a0)
                        return fail(QStringLiteral("row longer than the page"));
                    addChange(a1);
                    a0 = a1;
                    colour ^= 1;
                    break;
                }
            }
            if (bits.overrun())
                return fail(QStringLiteral("the data ends early"));
        }
        // Coded black pixels of the row: from each even change to the next one.
        int64_t ones = 0;
        for (int k = 0; k < curCount; k += 2) {
            const int end = k + 1 < curCount ? cur[size_t(k) + 1] : width;
            ones += std::min(end, width) - std::min(cur[size_t(k)], width);
        }
        result.ones += ones;
        result.zeros += int64_t(width) - ones;
        if (onRow)
            onRow(row, cur.data(), curCount);
        ++result.rows;
        std::swap(ref, cur);
        refCount = curCount;
        if ((maxZeros >= 0 && result.zeros > maxZeros) || (maxOnes >= 0 && result.ones > maxOnes)) {
            result.stopped = row + 1 < rows;
            result.ok = true;
            result.bits = bits.consumed();
            return result;
        }
    }
    result.ok = true;
    result.bits = bits.consumed();
    return result;
}

}  // namespace pagora
