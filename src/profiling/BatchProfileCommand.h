// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

class QTextStream;

namespace pagora {

// `pagora-batch profile FILE.tif [options]`: the stand-alone automatic profiling
// run on a TIFF, without a screen. The input file is copied into a private
// working file and never changed. Prints one line per stored document (path,
// tab, page count); returns 0 when every document was stored, else 1 (2 for
// wrong arguments) after a message on err.
class BatchProfileCommand {
  public:
    static int run(const QStringList& args, QTextStream& out, QTextStream& err);
    static QString usage();
};

}  // namespace pagora
