// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

// pagora-batch annotate FILE --page N --stamp TEXT [--at X,Y]: a rubber stamp on a page, in a
// layer of its own. The file is written anew (temporary file, then rename); every other page
// and field stays as stored.
int runAnnotateCommand(const QStringList& args);
// pagora-batch flatten FILE --output OUT.tif: a copy with the visible marks burnt into the
// pages; pages without marks are copied as stored. The input is never written.
int runFlattenCommand(const QStringList& args);
