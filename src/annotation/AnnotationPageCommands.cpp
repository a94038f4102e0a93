// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationPageCommands.h"

namespace pagora {

// Attaches the page commands first, then builds the annotation tools on the same core and settings
// store; calling it again destroys the previous tools and replaces them.
void AnnotationPageCommands::attachWithAnnotations(ViewerCore& core, SettingsStore& store) {
    attach(core);
    m_annotations = std::make_unique<ViewerAnnotations>(core, store);
}

// This hook and the ones below forward only once attachWithAnnotations has built the tools; before
// that, or after a plain attach, each of them does nothing.
void AnnotationPageCommands::setAnnotationMode(bool on) {
    if (m_annotations)
        m_annotations->setAnnotationMode(on);
}

void AnnotationPageCommands::annotationToolsOff() {
    if (m_annotations)
        m_annotations->annotationToolsOff();
}

void AnnotationPageCommands::clearAnnotations() {
    if (m_annotations)
        m_annotations->clearAnnotations();
}

void AnnotationPageCommands::prepareAnnotationsForWrite(PageImage& page) {
    if (m_annotations)
        m_annotations->prepareAnnotationsForWrite(page);
}

void AnnotationPageCommands::releaseAnnotationLayer() {
    if (m_annotations)
        m_annotations->releaseCurrentLayer();
}

void AnnotationPageCommands::dropAnnotationLayer() {
    if (m_annotations)
        m_annotations->dropCurrentLayer();
}

void AnnotationPageCommands::clearDeletedAnnotations() {
    if (m_annotations)
        m_annotations->clearDeletedAnnotations();
}

}  // namespace pagora
