// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

// pagora-batch print FILE [--pages RANGE] [--printer NAME | --pdf OUT.pdf] [--annotations]:
// the pages of a TIFF file printed as the print dialog prints them, without a window.
int runPrintCommand(const QStringList& args);
