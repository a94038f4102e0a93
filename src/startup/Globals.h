// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <memory>

#include "settings/GeneralSettings.h"

namespace pagora {

class SettingsStore;

// The program's global values: run-mode flags, folders, option values and the
// hand-over flags between windows. Set by start-up; one instance per process.
struct Globals {
    // Run mode (decided once at start)
    QString gcDMSKind = QStringLiteral("POWERDOCS");
    bool gbStandAlone = false;
    bool gbBatchMode = false;
    bool gbEditMode = false;
    bool gbSingleFileMode = false;
    bool gbDebug = false;
    bool gbPrintRequest = false;
    QString gcPrintFile;
    QString gcTargetFile;
    bool gbReadOnlyDocument = false;
    // Edit mode: the document's number and version in the library.
    QString gcDocumentNumber;
    QString gcDocumentVersion;

    QString gcWindowsUser = QStringLiteral("Unknown");
    QString gcRelayServer;
    QString gcRelayLibrary;
    bool gbOracle = false;
    QString gcSessionMarker;
    // The DMS user's full name (the user table), for the names of annotation layers.
    QString gcUserFullName;

    // Folders
    QString gcProgramFolder;
    QString gcCacheFolder;
    QString gcDeletedFolder;
    QString gcOutputFolder;
    QString gcInputFolder;
    QString gcWorkFile;

    bool gbAuditStampLocked = false;
    bool gbForceQALocked = false;
    bool gbShowRotateOther = false;
    bool gbEditSaveNewVersion = false;
    bool gbSecureTIF = false;
    bool gbPerUserSubDirs = false;

    // The general option values in force (section "Settings").
    GeneralSettings options;

    // Hand-over between windows
    bool gbBatchQAd = false;
    bool gbDocumentQAd = false;
    bool gbKFIEntered = false;
    int gnKFIAction = 0;
    QString gcBarcodeValue;
    QString gcLastBarcodeType;
    // Page marks survive the next reload (scanning, audit stamping, profiling keep them up to date).
    bool gbKeepPageMarks = false;
    // An operation on all pages runs: the separator search shows no progress window of its own.
    bool gbPageOperation = false;
    bool gbQueueOpen = false;
    bool gbQueueItemActive = false;
    QString gcQueueItem;
    bool gbEmailMode = false;
    QString gcEmailFiles;
    int gnEmailFileCount = 0;
    bool gbEmailConfigured = false;
    QString gcOCRImageFile;
    bool gbOCRFromProfiling = false;
    bool gbOCRAccepted = false;
    bool gbOCRTextReady = false;
};

Globals& g();
// Fresh values (tests).
void resetGlobals();

// The settings store of this process; start-up opens it, tests install their own.
SettingsStore& settingsStore();
void setSettingsStore(std::unique_ptr<SettingsStore> store);
bool hasSettingsStore();

}  // namespace pagora
