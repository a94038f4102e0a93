// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <vector>

#include "imaging/PdfWriter.h"
#include "profiling/ProfilingServices.h"

namespace pagora {

class OcrWindowCore;
class ProfilingCommands;
class SettingsStore;
class UserInterface;
class ViewerCore;

// The viewer's OCR button and the OCR windows of the profiling run: UseOCREngine1 chooses
// frmOCR1 (whole pages and zones) or frmOCR2 (automatic layout). Attached to a viewer, it takes
// the button's row in the command table and is the profiling run's OcrHooks.
class OcrCommands final : public OcrHooks {
  public:
    OcrCommands();
    ~OcrCommands() override;

    void attach(ViewerCore* core, ProfilingCommands& profiling);

    // The toolbar button: the working file (or the selected pages when batch scanning is on).
    void ocr();
    // The profiling run: the stored document gcOCRImageFile.
    void showOcrWindow(bool engine1) override;
    std::vector<std::vector<PdfWord>> pageWords(const QString& storedFile) override;

    // Shows a window over a source (the viewer's and the run's ways in share it).
    void showWindow(bool engine1, const QString& file, bool fromProfiling, bool batchScanning, int selectedPages);

  private:
    ViewerCore* m_core = nullptr;  // the viewer outlives its commands
    // The words of the text accepted last, when it was read from every page of this file.
    QString m_wordsFile;
    std::vector<std::vector<PdfWord>> m_words;
};

}  // namespace pagora
