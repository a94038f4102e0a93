// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QSet>

#include "viewer/ViewerPageStore.h"

namespace pagora {

// Shows a file where it lies and writes nothing: the page marks live in memory.
// It serves single-file viewing and the tests of the window's rules.
class InPlacePageStore : public ViewerPageStore {
  public:
    bool openFile(const QString& path, const QString& batchName, QString* error) override;
    void forget() override;
    bool deleteWorkingFile() override { return true; }

    QString workingFile() const override { return m_file; }
    QString originalFileName() const override { return m_original; }
    QString batchName() const override { return m_batch; }
    bool wasSecured() const override { return false; }
    bool saveChanges() override { return true; }

    bool isSelected(int page) const override { return m_selected.contains(page); }
    bool isSeparator(int page) const override { return m_separators.contains(page); }
    bool isQAd(int page) const override { return m_qad.contains(page); }
    int firstSeparator() const override { return m_firstSeparator; }
    QList<int> separatorPages() const override { return m_separators; }
    int selectedCount() const override { return int(m_selected.size()); }

    QList<int> selectedPages() const override { return m_selected; }
    void setSelected(int page, bool on) override;
    void clearSelected() override { m_selected.clear(); }
    void markQAd(int page) override { m_qad.insert(page); }
    int qadCount() const override { return int(m_qad.size()); }
    void clearQAd() override { m_qad.clear(); }

    // Separators (set by the separator search, or by tests).
    void setSeparators(const QList<int>& pages);

  private:
    QString m_file;
    QString m_original;
    QString m_batch;
    QList<int> m_selected;
    QList<int> m_separators;
    QSet<int> m_qad;
    int m_firstSeparator = 0;
};

}  // namespace pagora
