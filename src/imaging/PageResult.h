// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstdint>
#include <vector>

namespace pagora {

// The outcome of a page operation: the program's result codes (0 failed, 1 done,
// 2 cancelled) with the reason of a failure, ready to show to the user.
struct PageResult {
    enum Code { Failed = 0, Done = 1, Cancelled = 2 };
    Code code = Done;
    QString error;
    // In-place edits: bytes of the pages taken out of the file, still in it until it is compacted.
    uint64_t unusedBytesAdded = 0;
    // Whole-file writes: pages (numbers in the file written) whose data could not be decoded,
    // copied as they were stored; and changed pages that had more than 8 bits per sample
    // and were written with 8.
    std::vector<int> unreadablePages;
    std::vector<int> reducedPages;

    bool ok() const { return code == Done; }
    bool cancelled() const { return code == Cancelled; }
    static PageResult done() { return {}; }
    static PageResult failed(const QString& why) { return {Failed, why, 0, {}, {}}; }
    static PageResult wasCancelled() { return {Cancelled, {}, 0, {}, {}}; }
};

}  // namespace pagora
