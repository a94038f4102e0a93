// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "imaging/PageImage.h"
#include "imaging/TiffReader.h"

namespace pagora {

// One page of a file to be written: a page of an existing file, copied as it is
// stored, or a new image, encoded with a compression code.
struct PlannedPage {
    QString file;  // empty: the file the plan rewrites (or the plan's base file)
    int page = 0;  // 1-based page of that file
    std::shared_ptr<const PageImage> image;
    int compression = -1;                // for an image: 0, 3 or 6; -1: the compression rule
    std::shared_ptr<const RawPage> raw;  // a page as stored, from wherever it was read

    static PlannedPage existing(int page, const QString& file = {});
    static PlannedPage newImage(PageImage image, int compression = -1);
    static PlannedPage stored(RawPage page);
    bool isImage() const { return bool(image); }
};

// The pages of a file to be written, in order: a batch of page edits (insert,
// delete, replace, move) that a writer carries out in one pass, so a file is
// rewritten once however many pages change. Positions are 1-based in the plan
// as it stands when the edit is made.
class PagePlan {
  public:
    PagePlan() = default;
    // Pages 1..count of the file itself.
    static PagePlan keepAll(int count);

    int count() const { return int(m_pages.size()); }
    bool isEmpty() const { return m_pages.empty(); }
    const std::vector<PlannedPage>& pages() const { return m_pages; }
    const PlannedPage& at(int position) const { return m_pages[size_t(position - 1)]; }

    void append(PlannedPage page) { m_pages.push_back(std::move(page)); }
    // Inserts before a position; a position past the end appends.
    void insert(int before, std::vector<PlannedPage> pages);
    // Pages 1..pageCount of another file before a position.
    void insertFile(int before, const QString& file, int pageCount);
    bool remove(int position);
    // Removes several positions given in any order (as they stand before the call).
    void removeAll(QList<int> positions);
    bool replace(int position, PlannedPage page);
    // Moves count pages from start: before the page that has number target when
    // moving back, after it when moving forward; a target past the end moves them
    // to the end. A target equal to start or inside the run is refused.
    bool move(int start, int count, int target, QString* error = nullptr);

  private:
    std::vector<PlannedPage> m_pages;
};

}  // namespace pagora
