// SPDX-License-Identifier: GPL-3.0-or-later
// Writes sample batches for screenshots and trials:
//   pagora-sample-batch FILE.tif            six pages at 200 dpi, one landscape, one 204 x 98 dpi fax page
//   pagora-sample-batch FILE.tif --pages N  N pages of A4 at 300 dpi, G4
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

#include "support/SampleTiff.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // fonts for the page text
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0].startsWith(QLatin1Char('-'))) {
        std::fputs("usage: pagora-sample-batch FILE.tif [--pages N]\n", stderr);
        return 2;
    }
    QString error;
    bool ok;
    if (args.size() >= 3 && args[1] == QLatin1String("--pages"))
        ok = pagora::test::writeLargeBatch(args[0], args[2].toInt(), &error);
    else
        ok = pagora::test::writeSampleTiff(args[0], pagora::test::mixedSixPages(200), &error);
    if (!ok) {
        std::fprintf(stderr, "pagora-sample-batch: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
