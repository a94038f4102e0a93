// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PagePlan.h"

#include <algorithm>

namespace pagora {

// An empty file stands for the file the plan rewrites; image and raw stay null, so isImage() is
// false.
PlannedPage PlannedPage::existing(int page, const QString& file) {
    PlannedPage p;
    p.file = file;
    p.page = page;
    return p;
}

PlannedPage PlannedPage::newImage(PageImage image, int compression) {
    PlannedPage p;
    p.image = std::make_shared<const PageImage>(std::move(image));
    p.compression = compression;
    return p;
}

PlannedPage PlannedPage::stored(RawPage page) {
    PlannedPage p;
    p.raw = std::make_shared<const RawPage>(std::move(page));
    return p;
}

PagePlan PagePlan::keepAll(int count) {
    PagePlan plan;
    // A negative count reserves nothing and the loop adds no page, so the plan is empty.
    plan.m_pages.reserve(size_t(std::max(count, 0)));
    for (int i = 1; i <= count; ++i)
        plan.m_pages.push_back(PlannedPage::existing(i));
    return plan;
}

void PagePlan::insert(int before, std::vector<PlannedPage> pages) {
    // Positions below 1 clamp to the front and those past count()+1 to the end: with 3 pages,
    // before 0 inserts at index 0 and before 9 at index 3.
    const int at = std::clamp(before, 1, count() + 1) - 1;
    m_pages.insert(m_pages.begin() + at, std::make_move_iterator(pages.begin()), std::make_move_iterator(pages.end()));
}

void PagePlan::insertFile(int before, const QString& file, int pageCount) {
    std::vector<PlannedPage> pages;
    for (int i = 1; i <= pageCount; ++i)
        pages.push_back(PlannedPage::existing(i, file));
    insert(before, std::move(pages));
}

bool PagePlan::remove(int position) {
    if (position < 1 || position > count())
        return false;
    m_pages.erase(m_pages.begin() + (position - 1));
    return true;
}

void PagePlan::removeAll(QList<int> positions) {
    // Removing from the highest position down keeps each lower position on the page it named
    // before the call. Duplicates are dropped so that a position is not removed twice. A position
    // out of range only makes remove() return false.
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int p : positions)
        remove(p);
}

bool PagePlan::replace(int position, PlannedPage page) {
    if (position < 1 || position > count())
        return false;
    m_pages[size_t(position - 1)] = std::move(page);
    return true;
}

bool PagePlan::move(int start, int n, int target, QString* error) {
    auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (start < 1 || n < 1 || target < 1)
        return refuse(QStringLiteral("Value must be greater than 0"));
    if (start == target)
        return refuse(QStringLiteral("Starting Page must not equal Move To Page"));
    if (start + n > count() + 1)
        return refuse(QStringLiteral("Starting Page + Number Of Pages must be <= Total Number Of Pages"));
    if (target > start && target < start + n)
        return refuse(QStringLiteral("Move To Page must not lie inside the pages moved"));
    // The checks above ensure that start-1+n <= count(), so both the copied range and the erased
    // range lie inside the vector.
    std::vector<PlannedPage> run(m_pages.begin() + (start - 1), m_pages.begin() + (start - 1 + n));
    m_pages.erase(m_pages.begin() + (start - 1), m_pages.begin() + (start - 1 + n));
    // With pages 1..5, start 1, n 2 and target 4 leave 3,4,5 after the erase and insert before
    // position 3, giving 3,4,1,2,5. Start 4, n 2 and target 1 give 4,5,1,2,3.
    if (target < start)
        insert(target, std::move(run));  // before the page that had number target
    else
        insert(target - n + 1, std::move(run));  // after it (its number fell by n)
    return true;
}

}  // namespace pagora
