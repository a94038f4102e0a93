// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

// `pagora-batch report audit|statistics [criteria] --pdf OUT.pdf`: a report of the site's audit
// trail written to a PDF file. Exit 0 written, 1 failed, 2 wrong use.
int runReportCommand(const QStringList& args);
