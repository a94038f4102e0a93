// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ActionsControl.h"

#include <array>

namespace pagora {

namespace {

struct NameRow {
    ActCtl id;
    const char* name;
};
// In id order.
constexpr NameRow kNames[] = {
    {ActCtl::OptOption0, "optOption(0)"},
    {ActCtl::OptOption1, "optOption(1)"},
    {ActCtl::OptOption2, "optOption(2)"},
    {ActCtl::OptOption3, "optOption(3)"},
    {ActCtl::TxtPagesToScan, "txtPagesToScan"},
    {ActCtl::LblPagesToScan, "lblPagesToScan"},
    {ActCtl::TxtStartingPage, "txtStartingPage"},
    {ActCtl::LblStartingPage, "lblStartingPage"},
    {ActCtl::ChkCloseTwain, "chkCloseTwain"},
    {ActCtl::ChkShowTWAIN, "ChkShowTWAIN"},
    {ActCtl::LblSettings, "lblSettings"},
    {ActCtl::LstSettings, "LstSettings"},
    {ActCtl::CmdNewSetting, "cmdNewSetting"},
    {ActCtl::CmdDeleteSetting, "cmdDeleteSetting"},
    {ActCtl::CmdExport, "cmdExport"},
    {ActCtl::CmdImport, "cmdImport"},
    {ActCtl::FraTWAIN, "fraTWAIN"},
    {ActCtl::ChkUseColour, "chkUseColour"},
    {ActCtl::ChkUseADF, "chkUseADF"},
    {ActCtl::ChkUseDuplex, "chkUseDuplex"},
    {ActCtl::ChkUseLandscape, "chkUseLandscape"},
    {ActCtl::ChkUseNMFD, "chkUseNMFD"},
    {ActCtl::LblDensity, "lblDensity"},
    {ActCtl::LstDensity, "lstDensity"},
    {ActCtl::LblPaperSize, "lblPaperSize"},
    {ActCtl::LstPaperSize, "lstPaperSize"},
    {ActCtl::LblCustom, "lblCustom"},
    {ActCtl::TxtCustomHeight, "txtCustomHeight"},
    {ActCtl::TxtCustomWidth, "txtCustomWidth"},
    {ActCtl::LblBrightness, "lblBrightness"},
    {ActCtl::TxtBrightness, "txtBrightness"},
    {ActCtl::LblContrast, "lblContrast"},
    {ActCtl::TxtContrast, "txtContrast"},
    {ActCtl::ChkIERotateLeft90, "chkIERotateLeft90"},
    {ActCtl::ChkIERotateRight90, "chkIERotateRight90"},
    {ActCtl::ChkIEDeskew, "chkIEDeskew"},
    {ActCtl::ChkIEDespeckle1, "chkIEDespeckle1"},
    {ActCtl::ChkIEDespeckle3, "chkIEDespeckle3"},
    {ActCtl::ChkIEDeleteBlankPages, "chkIEDeleteBlankPages"},
    {ActCtl::LblKFI, "lblKFI"},
    {ActCtl::LstKFI, "lstKFI"},
    {ActCtl::CmdSelectScanner, "cmdSelectScanner"},
    {ActCtl::TxtScanner, "txtScanner"},
    {ActCtl::ChkUseBatchScanning, "ChkUseBatchScanning"},
    {ActCtl::FraBatchScanning, "fraBatchScanning"},
    {ActCtl::OptSeparator0, "optSeparator(0)"},
    {ActCtl::OptSeparator1, "optSeparator(1)"},
    {ActCtl::OptSeparator2, "optSeparator(2)"},
    {ActCtl::TxtFixedPageCount, "txtFixedPageCount"},
    {ActCtl::ChkUseBarcodeAsFilename, "chkUseBarcodeAsFilename"},
    {ActCtl::LstBarcodes, "lstBarcodes"},
    {ActCtl::OptBarcodeLocation0, "optBarcodeLocation(0)"},
    {ActCtl::OptBarcodeLocation1, "optBarcodeLocation(1)"},
    {ActCtl::OptBarcodeLocation2, "optBarcodeLocation(2)"},
    {ActCtl::OptBarcodeLocation3, "optBarcodeLocation(3)"},
    {ActCtl::LstPatchSeparator, "lstPatchSeparator"},
    {ActCtl::CmdSaveSettings, "cmdSaveSettings"},
    {ActCtl::CmdScanDelete, "cmdScanDelete"},
    {ActCtl::CmdExit, "cmdExit"},
};
static_assert(std::size(kNames) == size_t(ActCtl::Count), "one name per control");

constexpr bool inIdOrder() {
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (size_t(kNames[i].id) != i)
            return false;
    return true;
}
static_assert(inIdOrder(), "names in id order");

struct Group {
    ActCtl first;
    int count;
};
constexpr Group group(ActGroup g) {
    switch (g) {
        case ActGroup::Option:
            return {ActCtl::OptOption0, 4};
        case ActGroup::Separator:
            return {ActCtl::OptSeparator0, 3};
        case ActGroup::BarcodeLocation:
            return {ActCtl::OptBarcodeLocation0, 4};
    }
    return {ActCtl::OptOption0, 0};
}

}  // namespace

QString controlName(ActCtl id) {
    const auto i = size_t(id);
    return i < std::size(kNames) ? QString::fromLatin1(kNames[i].name) : QString();
}

std::optional<ActCtl> actionsControl(const QString& name) {
    for (const NameRow& row : kNames)
        if (name == QLatin1String(row.name))
            return row.id;
    return std::nullopt;
}

ActCtl optionControl(ActGroup g, int index) {
    return ActCtl(int(group(g).first) + index);
}

int optionCount(ActGroup g) {
    return group(g).count;
}

}  // namespace pagora
