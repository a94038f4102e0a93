// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

#include "annotation/ViewerAnnotations.h"
#include "viewer/PageCommands.h"

namespace pagora {

// The page commands with the annotation tools behind the viewer's annotation hooks.
class AnnotationPageCommands : public PageCommands {
  public:
    // Attaches the page commands and the annotation tools to the viewer.
    void attachWithAnnotations(ViewerCore& core, SettingsStore& store);
    ViewerAnnotations* annotations() { return m_annotations.get(); }

    void setAnnotationMode(bool on) override;
    void annotationToolsOff() override;
    void clearAnnotations() override;
    void prepareAnnotationsForWrite(PageImage& page) override;
    void releaseAnnotationLayer() override;
    void dropAnnotationLayer() override;
    void clearDeletedAnnotations() override;

  private:
    std::unique_ptr<ViewerAnnotations> m_annotations;
};

}  // namespace pagora
