// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

#include "startup/CommandLine.h"

namespace pagora {

class InstanceChannel;
class SettingsStore;
class UserInterface;

// The start-up window as the sequence sees it.
class SplashView {
  public:
    virtual ~SplashView();
    virtual void showSplash(bool zeroSize) = 0;
    virtual void hideSplash() = 0;
};

enum class FirstWindow { None, Viewer, BatchList, PrintAndExit };

// The DMS branch of start-up (batch and edit modes and the other DMS command
// lines), brought by the layers that reach the relay and the document library.
// Each step returns the messages that end the program (shown one after the
// other), or none when start-up goes on.
class DmsSetUp {
  public:
    virtual ~DmsSetUp();
    // The settings of the DMS modes, the relay server and library, the database type,
    // the shared configuration and the names of the cache and deleted folders.
    virtual QStringList configure(const CommandLine& commandLine, SettingsStore& store) = 0;
    // After the folders are prepared: the set-up of batch mode, edit mode or another
    // DMS command line (the user's role, the document's rights and status).
    virtual QStringList enterMode(const CommandLine& commandLine, SettingsStore& store) = 0;
};

struct StartupOutcome {
    int exitCode = 0;  // non-zero: the program ends (after the message was shown)
    FirstWindow firstWindow = FirstWindow::None;
    CommandLine commandLine;
    QString endMessage;  // the message that ended start-up, if any
};

// The entry procedure up to the first window: single-instance test, the
// start-up wait with its print request, the command line, the cache test,
// stand-alone and file-name set-up. Fills the globals (g()).
class StartupSequence {
  public:
    struct Options {
        QString programFolder;
        QString commandLine;
        int waitMs = 2000;
        InstanceChannel* channel = nullptr;  // may be null: no single-instance test, no print requests
        SplashView* splash = nullptr;
        SettingsStore* store = nullptr;  // the per-user store; null: settingsStore()
        DmsSetUp* dms = nullptr;         // null: the DMS command lines end with "not available"
        QString dmsKind = QStringLiteral("POWERDOCS");
    };

    explicit StartupSequence(Options options);
    StartupOutcome run();

    // The machine-wide key of the program's own values.
    static QString machineKeyPath() { return QStringLiteral("SOFTWARE\\Tamsel\\Pagora"); }
    static QString alreadyRunningText() { return QStringLiteral("You are already running a copy of Pagora!"); }
    // The pause before the batch list opens (none with "Hide Splash Screen").
    static constexpr int kBatchListPauseMs = 750;

  private:
    StartupOutcome fail(StartupOutcome outcome, const QString& message);
    StartupOutcome fail(StartupOutcome outcome, const QStringList& messages);
    void waitForStartupTimer();
    void standAloneSetUp(StartupOutcome& outcome);
    bool fileNameSetUp(StartupOutcome& outcome);
    // Offers the pages a killed run left, then makes the folders and clears the cache.
    void prepareFolders();
    // Finds the pages a killed workstation or pagora-batch left in the cache, asks
    // whether to recover them, and marks the working file as this run's. Returns the
    // files that must stay (they could not be recovered).
    QStringList offerRecovery();

    Options m_opt;
    SettingsStore* m_store = nullptr;
    bool m_foldersPrepared = false;
};

}  // namespace pagora
