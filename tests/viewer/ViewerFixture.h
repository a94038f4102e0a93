// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <gtest/gtest.h>
#include <QStringList>
#include <memory>
#include <ostream>

#include "FakeViewerHost.h"
#include "imaging/PageImage.h"
#include "imaging/TiffFixtures.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace pagora::test {

// A stand-alone workstation with a home folder, the scripted user interface and
// a viewer over a real working file.
class ViewerFixture : public ::testing::Test {
  protected:
    ViewerFixture();
    ~ViewerFixture() override;

    QString path(const QString& name) const { return home.path(name); }
    // A file of n named bitonal pages ("note 1" ... "note n" in their annotation blocks).
    QString namedPages(const QString& name, int n, int firstSeed = 1);

    TestHome home;
    ScopedFakeUi fake;
    std::unique_ptr<FakeViewerHost> host;
};

// A bitonal page of text-like lines turned by a few degrees.
PageImage skewedTextPage(int width, int height, double degrees, const QByteArray& name = {});
// A white bitonal page with `black` black pixels.
PageImage whitePage(int width, int height, int black, const QByteArray& name = {});
// Writes images as the pages of a new file.
bool writePages(const QString& file, const std::vector<PageImage>& pages);

}  // namespace pagora::test
