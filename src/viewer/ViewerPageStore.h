// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>

#include "viewer/ThumbnailStripModel.h"

namespace pagora {

// What the viewer window needs of the page store that holds the open file:
// the working file, the page marks and writing the shown page back.
class ViewerPageStore : public PageMarksView {
  public:
    ~ViewerPageStore() override;

    // The file steps of opening: the file (or the batch copied in) becomes the working file.
    virtual bool openFile(const QString& path, const QString& batchName, QString* error) = 0;
    // Forgets the file and every page mark (the viewer is cleared).
    virtual void forget() = 0;
    virtual bool deleteWorkingFile() = 0;

    virtual QString workingFile() const = 0;       // mcFileName
    virtual QString originalFileName() const = 0;  // mcOriginalFileName
    virtual QString batchName() const = 0;         // mcBatchName
    virtual bool wasSecured() const = 0;           // the last opened file was a secured TIF

    // Writes the shown page back when it was edited (lxSaveChanges).
    virtual bool saveChanges() = 0;

    // Page marks
    virtual QList<int> selectedPages() const = 0;
    virtual void setSelected(int page, bool on) = 0;
    virtual void clearSelected() = 0;
    virtual void markQAd(int page) = 0;
    virtual int qadCount() const = 0;
    virtual void clearQAd() = 0;
};

}  // namespace pagora
