// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QPointer>
#include <memory>

#include "profiling/BarcodeSearch.h"
#include "profiling/DocumentNaming.h"
#include "profiling/PageMarks.h"
#include "profiling/ProfilingServices.h"
#include "viewer/ViewerCommands.h"

namespace pagora {

class BarcodeReader;
class PageStore;
class ViewerCore;

// The viewer's separation and profiling commands: Profile (menu, toolbar,
// thumbnail pop-up, F5), "Profile & Send Images Via Email", Make, Clear and
// Insert Separator on the thumbnail pop-up, and the separator search and
// barcode selection that every load runs. Attached to a viewer, it registers
// its rows in the viewer's command table.
class ProfilingCommands {
  public:
    ProfilingCommands();
    ~ProfilingCommands();

    // The viewer the commands work on (set once it exists): registers the commands' rows
    // and the load's separator search, barcode selection and emptied-batch step.
    void attach(ViewerCore* core, ViewerCommands* commands);

    void profile();
    void email();
    void makeSeparator(int page);
    void clearSeparator(int page);
    void insertSeparator(int page);
    void findSeparators();
    QList<int> barcodeFirstDocument();
    // The load found a batch of nothing but separators and the user agreed to delete it.
    void batchEmptied();

    // What later parts of the program bring (connectors register themselves apart).
    ProfilingServices& services() { return m_services; }
    NamingState& naming() { return m_naming; }
    bool running() const { return m_running; }
    ViewerCore* viewer() const { return m_core; }

    // The marks of the page store as the separation code takes them, and back.
    static PageMarks marksOf(const PageStore& store);
    static void setMarks(PageStore& store, const PageMarks& marks);

  private:
    void repaintFrames();

    QPointer<ViewerCore> m_core;
    ViewerCommands* m_commands = nullptr;
    std::unique_ptr<BarcodeReader> m_barcodes;
    BarcodeVerdicts m_barcodeVerdicts;  // pages read by the barcode search, kept across documents
    ProfilingServices m_services;
    NamingState m_naming;
    bool m_running = false;
    QByteArray m_allSeparatorsAsked;  // the pages the all-separators question was asked about
};

// ViewerCommands whose profiling commands are attached to the viewer; the other
// commands keep their defaults.
class ProfilingViewerCommands : public ViewerCommands {
  public:
    ProfilingCommands& profiling() { return m_profiling; }
    void attach(ViewerCore* core) { m_profiling.attach(core, this); }

  private:
    ProfilingCommands m_profiling;
};

}  // namespace pagora
