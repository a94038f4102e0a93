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
    };

    explicit StartupSequence(Options options);
    StartupOutcome run();

    // The machine-wide key of the program's own values.
    static QString machineKeyPath() { return QStringLiteral("SOFTWARE\\Tamsel\\Pagora"); }
    static QString alreadyRunningText() { return QStringLiteral("You are already running a copy of Pagora!"); }

  private:
    StartupOutcome fail(StartupOutcome outcome, const QString& message);
    void waitForStartupTimer();
    void standAloneSetUp(StartupOutcome& outcome);
    bool fileNameSetUp(StartupOutcome& outcome);
    // Finds the pages a killed workstation or pagora-batch left in the cache, asks
    // whether to recover them, and marks the working file as this run's. Returns the
    // files that must stay (they could not be recovered).
    QStringList offerRecovery();

    Options m_opt;
    SettingsStore* m_store = nullptr;
};

}  // namespace pagora
