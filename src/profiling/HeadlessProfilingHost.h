// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "profiling/BarcodeSearch.h"
#include "profiling/DocumentSeparation.h"
#include "profiling/PageMarks.h"
#include "profiling/ProfilingHost.h"

namespace pagora {

class BarcodeReader;
class UserInterface;

// A profiling host without a window: a working file and its page marks, loaded
// the way the viewer loads a batch in stand-alone mode (separator search, then
// the first document). pagora-batch profiles through it; tests drive the run
// through it.
class HeadlessProfilingHost final : public ProfilingHost {
  public:
    HeadlessProfilingHost(QString workingFile, UserInterface& ui, BarcodeReader* barcodes, SeparationSettings settings);

    // Opens the working file: search and first-document selection.
    void load();
    bool isOpen() const { return m_open; }
    // Profiles a batch of batch mode (the DMS modes) instead of a stand-alone file.
    void setBatch(const QString& name) { m_batchName = name; }
    QString batchName() const override { return m_batchName; }
    SeparatorSearchFlags& flags() { return m_flags; }

    QString workingFile() const override { return m_workingFile; }
    PageMarks marks() const override { return m_marks; }
    void setMarks(const PageMarks& marks) override { m_marks = marks; }
    void reloadWorkingFile() override { load(); }
    bool batchEmptied() const override { return m_flags.batchEmptied; }
    void setBatchEmptied(bool on) override { m_flags.batchEmptied = on; }
    void findSeparators() override;
    void closeWorkingFile() override;
    void unloadViewer() override { closeWorkingFile(); }

  private:
    QString m_workingFile;
    UserInterface& m_ui;
    BarcodeReader* m_barcodes;
    BarcodeVerdicts m_barcodeVerdicts;  // pages read by the barcode search, kept across documents
    SeparationSettings m_settings;
    SeparatorSearchFlags m_flags;
    PageMarks m_marks;
    QString m_batchName;
    bool m_open = false;
};

}  // namespace pagora
