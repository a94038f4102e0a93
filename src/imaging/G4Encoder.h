// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace pagora {

// Codes the rows of a bitonal image in Group 4 (T.6), one row after the other, most
// significant bit first, with no fill between rows. finish() ends the data with the
// end-of-block code; without it the data is the first rows of a strip, which the codes of
// further rows (coded against the last row given here) can follow bit for bit.
//
// A row is given as 32-bit words with its first pixel in the most significant bit
// (Leptonica's layout); bits set are the coded "ones" (black on a min-is-white page).
class G4Encoder {
  public:
    explicit G4Encoder(uint32_t columns);

    void addRow(const uint32_t* words);
    void finish();

    // The codes so far; the bits after bits() in the last byte are 0.
    QByteArray data() const;
    uint64_t bits() const { return m_bits; }

  private:
    void put(uint32_t code, int length);
    void putRun(int run, bool black);

    int m_width;
    // Changing elements of the reference and the coding row, each followed by sentinels.
    std::vector<int> m_ref;
    std::vector<int> m_cur;
    QByteArray m_data;
    uint64_t m_bits = 0;
    uint64_t m_acc = 0;  // bits not yet in m_data, the last m_pending of them
    int m_pending = 0;
};

}  // namespace pagora
