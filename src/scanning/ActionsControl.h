// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

namespace pagora {

// Every control of the operator action window. The core keeps one state per id,
// the window builds one widget per id and names it controlName(id), so a control
// the code names is one the window has: a misspelt id does not build.
// Option groups are consecutive ids, in index order.
enum class ActCtl : int {
    OptOption0,
    OptOption1,
    OptOption2,
    OptOption3,
    TxtPagesToScan,
    LblPagesToScan,
    TxtStartingPage,
    LblStartingPage,
    ChkCloseTwain,
    ChkShowTWAIN,
    LblSettings,
    LstSettings,
    CmdNewSetting,
    CmdDeleteSetting,
    CmdExport,
    CmdImport,
    FraTWAIN,
    ChkUseColour,
    ChkUseADF,
    ChkUseDuplex,
    ChkUseLandscape,
    ChkUseNMFD,
    LblDensity,
    LstDensity,
    LblPaperSize,
    LstPaperSize,
    LblCustom,
    TxtCustomHeight,
    TxtCustomWidth,
    LblBrightness,
    TxtBrightness,
    LblContrast,
    TxtContrast,
    ChkIERotateLeft90,
    ChkIERotateRight90,
    ChkIEDeskew,
    ChkIEDespeckle1,
    ChkIEDespeckle3,
    ChkIEDeleteBlankPages,
    LblKFI,
    LstKFI,
    CmdSelectScanner,
    TxtScanner,
    ChkUseBatchScanning,
    FraBatchScanning,
    OptSeparator0,
    OptSeparator1,
    OptSeparator2,
    TxtFixedPageCount,
    ChkUseBarcodeAsFilename,
    LstBarcodes,
    OptBarcodeLocation0,
    OptBarcodeLocation1,
    OptBarcodeLocation2,
    OptBarcodeLocation3,
    LstPatchSeparator,
    CmdSaveSettings,
    CmdScanDelete,
    CmdExit,
    Count
};

// The three option groups.
enum class ActGroup { Option, Separator, BarcodeLocation };

// The object name of a control ("txtPagesToScan", "optOption(1)").
QString controlName(ActCtl id);
// The control of an object name; nullopt for a name the window does not have.
std::optional<ActCtl> actionsControl(const QString& name);
// Option index of a group as a control, and the group's size.
ActCtl optionControl(ActGroup group, int index);
int optionCount(ActGroup group);

}  // namespace pagora
