// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ViewerCommands.h"

#include "common/UserInterface.h"

namespace pagora {

ViewerCommands::~ViewerCommands() = default;

void ViewerCommands::notAvailable(const QString& what) {
    ui().inform(what + QStringLiteral(" is not available in this version."));
}

void ViewerCommands::openQueue() {
    notAvailable(QStringLiteral("Open Queue"));
}
void ViewerCommands::save() {
    notAvailable(QStringLiteral("Save"));
}
void ViewerCommands::saveAs() {
    notAvailable(QStringLiteral("Save As"));
}
void ViewerCommands::selectScanner() {
    notAvailable(QStringLiteral("Select Scanner"));
}
void ViewerCommands::scan() {
    notAvailable(QStringLiteral("Scanning"));
}
void ViewerCommands::importImage(int) {
    notAvailable(QStringLiteral("Import Image"));
}
void ViewerCommands::closeFile() {
    notAvailable(QStringLiteral("Close"));
}
void ViewerCommands::distribute() {}
void ViewerCommands::print() {
    notAvailable(QStringLiteral("Printing"));
}
void ViewerCommands::printSetup() {
    notAvailable(QStringLiteral("Print Setup"));
}

void ViewerCommands::cleanupAllPages(CleanupKind) {
    notAvailable(QStringLiteral("Cleanup All Pages"));
}
void ViewerCommands::rotateAllPages(RotateKind) {
    notAvailable(QStringLiteral("Rotate All Pages"));
}
void ViewerCommands::negateAllPages() {
    notAvailable(QStringLiteral("Negative All"));
}
void ViewerCommands::cleanupPage(CleanupKind) {
    notAvailable(QStringLiteral("Cleanup"));
}
void ViewerCommands::rotatePage(RotateKind) {
    notAvailable(QStringLiteral("Rotate"));
}
void ViewerCommands::negatePage() {
    notAvailable(QStringLiteral("Negative"));
}
void ViewerCommands::undo() {
    notAvailable(QStringLiteral("Undo"));
}
void ViewerCommands::undoAll() {
    notAvailable(QStringLiteral("Undo All"));
}

void ViewerCommands::selectAll() {
    notAvailable(QStringLiteral("Select All"));
}
void ViewerCommands::appendPages(int) {
    notAvailable(QStringLiteral("Append"));
}
void ViewerCommands::insertPages(int) {
    notAvailable(QStringLiteral("Insert"));
}
void ViewerCommands::replacePages(int) {
    notAvailable(QStringLiteral("Replace"));
}
void ViewerCommands::movePages(int) {
    notAvailable(QStringLiteral("Move"));
}
void ViewerCommands::deleteSelection(int) {
    notAvailable(QStringLiteral("Delete"));
}
void ViewerCommands::deletePages(int) {
    notAvailable(QStringLiteral("Delete"));
}
void ViewerCommands::deleteBlankPages() {
    notAvailable(QStringLiteral("Delete Blank Pages"));
}
void ViewerCommands::makeSeparator(int) {
    notAvailable(QStringLiteral("Make Separator"));
}
void ViewerCommands::clearSeparator(int) {
    notAvailable(QStringLiteral("Clear Separator"));
}
void ViewerCommands::insertSeparator(int) {
    notAvailable(QStringLiteral("Insert Separator"));
}

void ViewerCommands::profile() {
    notAvailable(QStringLiteral("Profiling"));
}
void ViewerCommands::email() {
    notAvailable(QStringLiteral("E-mail"));
}
void ViewerCommands::ocr() {
    notAvailable(QStringLiteral("OCR"));
}
void ViewerCommands::printPage(int) {
    notAvailable(QStringLiteral("Printing"));
}
void ViewerCommands::printAll() {
    notAvailable(QStringLiteral("Printing"));
}

void ViewerCommands::setAnnotationMode(bool) {
    notAvailable(QStringLiteral("Annotation"));
}
void ViewerCommands::releaseAnnotationLayer() {}
void ViewerCommands::dropAnnotationLayer() {}
void ViewerCommands::clearDeletedAnnotations() {}
void ViewerCommands::annotationToolsOff() {}
void ViewerCommands::clearAnnotations() {}
void ViewerCommands::prepareAnnotationsForWrite(PageImage&) {}
void ViewerCommands::batchEmptied() {}

void ViewerCommands::adminSettings() {
    notAvailable(QStringLiteral("Settings"));
}
void ViewerCommands::separatorPageSettings() {
    notAvailable(QStringLiteral("Separator Page"));
}

bool ViewerCommands::markBatchQAd(const QString&, int) {
    notAvailable(QStringLiteral("Marking a batch as QA'd"));
    return false;
}

void ViewerCommands::findSeparators() {}
QList<int> ViewerCommands::barcodeFirstDocument() {
    return {};
}
bool ViewerCommands::confirmClose() {
    return true;
}
QString ViewerCommands::scannerSourceName() {
    return {};
}

}  // namespace pagora
