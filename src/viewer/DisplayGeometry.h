// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <vector>

namespace pagora {

// Display geometry of pages whose two resolutions differ (a 204 x 98 dpi fax is
// twice as tall on screen as its pixels): per page, its original width and height
// and its corrected thumbnail width (width x vertical / horizontal resolution,
// rounded). 0 means nothing recorded. Emptied on every reload; the thumbnail
// strip sizes it to the page count and records pages as it loads them.
class DisplayGeometry {
  public:
    void reset() { m_pages.clear(); }
    void resize(int pageCount);
    int size() const { return int(m_pages.size()); }
    // Records a page; false (nothing recorded) when its resolutions are equal or unknown.
    bool record(int page, int width, int height, double xResolution, double yResolution);
    bool has(int page) const { return originalWidth(page) != 0; }
    int originalWidth(int page) const { return at(page).width; }
    int originalHeight(int page) const { return at(page).height; }
    int correctedWidth(int page) const { return at(page).corrected; }

  private:
    struct Entry {
        int width = 0;
        int height = 0;
        int corrected = 0;
    };
    Entry at(int page) const { return page >= 1 && page <= size() ? m_pages[std::size_t(page - 1)] : Entry{}; }
    std::vector<Entry> m_pages;
};

}  // namespace pagora
