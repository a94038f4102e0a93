// SPDX-License-Identifier: GPL-3.0-or-later
// The reports' lines and totals from a reply, the statement run once, the criteria windows'
// rules, and the band painter's PDF: the same bytes twice, 50,000 lines paginated with the
// headers on every page, the text PDF read like the painter's, and its fallback.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "reports/BandPainter.h"
#include "reports/ReportContent.h"
#include "reports/ReportText.h"
#include "reports/frmAuditCriteriaCore.h"
#include "reports/frmStatisticsCore.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"

using namespace pagora;
using namespace pagora::test;

namespace {

using Rows = QVector<QStringList>;

// A statement runner that answers with fixed rows (or fails) and counts its calls.
struct FakeDatabase {
    Rows rows;
    bool fails = false;
    int calls = 0;
    QString lastSql;
    StatementRunner runner() {
        return [this](const QString& sql, SqlGrid& grid, int& r, int& c, QString* error) {
            ++calls;
            lastSql = sql;
            if (fails) {
                grid.clear();
                r = c = -1;
                if (error)
                    *error = QStringLiteral("ERROR: no such table pa_audit");
                return false;
            }
            r = int(rows.size());
            c = rows.isEmpty() ? 6 : int(rows.first().size());
            grid.resize(r + 1, c + 1);
            for (int i = 0; i < r; ++i)
                for (int j = 0; j < c; ++j)
                    grid.setCell(i, j, rows[i][j]);
            return true;
        };
    }
};

QStringList lineOf(const StatisticsReport& report, int row) {
    QStringList cells;
    for (int c = 0; c <= StatisticsReport::kCounted; ++c)
        cells << report.cell(row, c);
    return cells;
}

TEST(StatisticsReport, CountsTheActionsOfEachUser) {
    struct Case {
        const char* name;
        Rows reply;
        QVector<QStringList> lines;  // name, Created, Modified, QA'D, Profiled, Changed, Unlocked, Deleted
        QStringList totals;
    };
    const Case cases[] = {
        {"code 1 three times, 3 twice, 8 once: the 8 counts nowhere",
         {{"Sam Scan", "3", "1"}, {"Sam Scan", "2", "3"}, {"Sam Scan", "1", "8"}},
         {{"Sam Scan", "0", "3", "2", "0", "0", "0", "0"}},
         {"TOTAL", "0", "3", "2", "0", "0", "0", "0"}},
        {"every counted column, 6 skipped",
         {{"Ann", "1", "0"},
          {"Ann", "2", "1"},
          {"Ann", "3", "2"},
          {"Ann", "4", "3"},
          {"Ann", "5", "4"},
          {"Ann", "6", "5"},
          {"Ann", "7", "6"},
          {"Ann", "8", "7"}},
         {{"Ann", "1", "2", "4", "5", "6", "8", "3"}},
         {"TOTAL", "1", "2", "4", "5", "6", "8", "3"}},
        {"a user's rows apart in the reply make one line; lines by name",
         {{"Zed", "1", "0"}, {"Amy", "4", "4"}, {"Zed", "2", "1"}},
         {{"Amy", "0", "0", "0", "4", "0", "0", "0"}, {"Zed", "1", "2", "0", "0", "0", "0", "0"}},
         {"TOTAL", "1", "2", "0", "4", "0", "0", "0"}},
        {"an empty reply", {}, {}, {"TOTAL", "0", "0", "0", "0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        FakeDatabase db;
        db.rows = c.reply;
        StatisticsReport report({}, false);
        ASSERT_TRUE(report.load(db.runner())) << c.name;
        ASSERT_EQ(report.rowCount(), c.lines.size()) << c.name;
        for (int i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(lineOf(report, i), c.lines[i]) << c.name;
        EXPECT_EQ(report.totals(), c.totals) << c.name;
        EXPECT_TRUE(report.failure().isEmpty());
    }
}

TEST(StatisticsReport, RunsItsStatementOnceAndCountsOnce) {
    FakeDatabase db;
    db.rows = {{"Sam Scan", "3", "1"}};
    StatisticsReport report({}, false);
    ASSERT_TRUE(report.load(db.runner()));
    ASSERT_TRUE(report.load(db.runner()));
    EXPECT_EQ(db.calls, 1);
    // The preview draws its pages more than once.
    QTemporaryDir dir;
    BandPainter painter(report);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            painter.writePdf(dir.filePath(QStringLiteral("s%1.pdf").arg(i)), QDateTime::currentDateTime(), nullptr));
    EXPECT_EQ(report.totals(), (QStringList{"TOTAL", "0", "3", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(db.calls, 1);
}

TEST(Reports, AFailedStatementSaysSo) {
    FakeDatabase db;
    db.fails = true;
    StatisticsReport stats({}, false);
    EXPECT_FALSE(stats.load(db.runner()));
    EXPECT_EQ(stats.rowCount(), 0);
    EXPECT_EQ(stats.totals(), (QStringList{"TOTAL", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_TRUE(stats.failure().contains("no such table")) << qPrintable(stats.failure());

    AuditReport audit({}, false);
    EXPECT_FALSE(audit.load(db.runner()));
    EXPECT_TRUE(audit.failure().contains("no such table"));

    // A reply the client could not read (rows -1) counts as failed even when the flag is true.
    StatementRunner unreadable = [](const QString&, SqlGrid& g, int& r, int& c, QString*) {
        g.clear();
        r = c = -1;
        return true;
    };
    AuditReport unread({}, false);
    EXPECT_FALSE(unread.load(unreadable));
    EXPECT_FALSE(unread.failure().isEmpty());
}

TEST(AuditReport, LinesAndHeader) {
    FakeDatabase db;
    db.rows = {{"05/03/2006", "10:00:00", "INV1", "3", "INV1 has been QA'd.", "SCAN1"},
               {"07/03/2006", "18:30:00", "INV1", "8", "released", "QA1"}};
    AuditCriteria c;
    c.useDates = true;
    c.startDate = QDate(2006, 3, 5);
    c.endDate = QDate(2006, 3, 7);
    c.batchName = QStringLiteral("inv1");
    c.userId = QStringLiteral(" ");
    AuditReport report(c, false, QDate(2006, 3, 8));
    ASSERT_TRUE(report.load(db.runner()));
    EXPECT_TRUE(db.lastSql.contains("batch_id = 'INV1'")) << "searched in capitals";
    ASSERT_EQ(report.rowCount(), 2);
    QStringList first, second;
    for (int col = 0; col < 6; ++col) {
        first << report.cell(0, col);
        second << report.cell(1, col);
    }
    EXPECT_EQ(first, (QStringList{"05/03/2006", "10:00:00", "INV1", "SCAN1", "QA'D BATCH", "INV1 has been QA'd."}));
    EXPECT_EQ(second[4], "RELEASED BATCH");
    const auto header = report.headerFields();
    const QVector<QPair<QString, QString>> expected{
        {"Date Generated:", "08/03/2006"}, {"Start Date:", "05/03/2006"}, {"End Date:", "07/03/2006"},
        {"Batch Name:", "inv1"},           {"User ID:", "ALL"},           {"Action:", "ALL"}};
    EXPECT_EQ(header, expected) << "the batch name as typed, blanks as ALL";

    FakeDatabase empty;
    AuditReport none({}, false);
    ASSERT_TRUE(none.load(empty.runner()));
    EXPECT_EQ(none.rowCount(), 1) << "one empty line";
    EXPECT_EQ(none.cell(0, 0), "");
    EXPECT_EQ(none.headerFields()[1].second, "") << "no range: empty start date";
}

// --- the criteria windows' rules ---------------------------------------------------------------

TEST(ReportCriteria, DateRangeRefusesAnEndBeforeTheStart) {
    ScopedFakeUi ui;
    const QDate today(2006, 3, 10);
    ReportDates dates(today);
    EXPECT_TRUE(dates.changed(ReportDates::Picker::Start, QDate(2006, 3, 20))) << "not checked while off";
    dates.setUseDates(true);
    EXPECT_TRUE(dates.changed(ReportDates::Picker::Start, QDate(2006, 3, 5)));
    EXPECT_EQ(dates.endMinimum(), QDate(2006, 3, 5));
    EXPECT_TRUE(dates.changed(ReportDates::Picker::End, QDate(2006, 3, 7)));
    EXPECT_EQ(dates.startMaximum(), QDate(2006, 3, 7));
    EXPECT_FALSE(dates.changed(ReportDates::Picker::End, QDate(2006, 3, 1)));
    EXPECT_EQ(ui->last(), "End Date cannot be earlier than Start Date!");
    EXPECT_EQ(ui->messages.back().icon, MsgIcon::Exclamation);
    EXPECT_EQ(dates.end(), today) << "the changed picker goes back to today";
    EXPECT_EQ(dates.start(), QDate(2006, 3, 5));
}

TEST(ReportCriteria, GenerateShowsTheReportOrSaysWhyNot) {
    ScopedFakeUi ui;
    g().gbOracle = false;
    QStringList shown;
    setReportPreview(
        [&](ReportContent& r) { shown << r.reportName() + QLatin1Char(':') + QString::number(r.rowCount()); });

    FakeDatabase db;
    db.rows = {{"05/03/2006", "10:00:00", "B1", "1", "m", "SCAN1"}};
    frmAuditCriteriaCore audit({QStringLiteral("QA1"), QStringLiteral("SCAN1")});
    EXPECT_EQ(audit.userList(), (QStringList{" ", "QA1", "SCAN1"}));
    EXPECT_EQ(frmAuditCriteriaCore::actionList().first(), "");
    EXPECT_EQ(frmAuditCriteriaCore::actionList().size(), 8);
    audit.runner = db.runner();
    audit.batchName = QStringLiteral("b1");
    audit.actionText = QStringLiteral("MODIFIED BATCH");
    EXPECT_TRUE(audit.generate());
    EXPECT_TRUE(audit.lastStatement().contains(" and batch_id = 'B1'  and action = 1 order by"))
        << qPrintable(audit.lastStatement());
    EXPECT_EQ(shown, QStringList{"Audit Report:1"});
    EXPECT_EQ(ui->busyDepth, 0);

    frmStatisticsCore stats({QStringLiteral("SCAN1")});
    EXPECT_EQ(stats.userList(), (QStringList{"", "SCAN1"}));
    db.fails = true;
    stats.runner = db.runner();
    EXPECT_FALSE(stats.generate());
    EXPECT_EQ(shown.size(), 1) << "no preview of a report that could not be read";
    EXPECT_EQ(ui->messages.back().icon, MsgIcon::Critical);
    EXPECT_TRUE(ui->last().startsWith("The statistics report could not be read from the database."));
    EXPECT_TRUE(ui->last().contains("no such table"));
    setReportPreview({});
}

// --- the band painter ------------------------------------------------------------------------

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(240000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(BandPainter, LongTextsTakeTheLinesTheyNeed) {
    FakeDatabase db;
    const QString twoLines =
        QStringLiteral("6 pages have been profiled.  18 pages remaining.  Document number is:  4713, released");
    db.rows = {{"05/03/2006", "10:00:00", "B1", "4", "short", "PAT"},
               {"05/03/2006", "10:00:00", "B1", "4", twoLines, "PAT"},
               {"05/03/2006", "10:00:00", "B1", "4", twoLines.repeated(40), "PAT"},
               {"05/03/2006", "10:00:00", "B1", "4", QString(400, QLatin1Char('x')), "PAT"}};
    AuditReport report({}, false);
    ASSERT_TRUE(report.load(db.runner()));
    BandPainter painter(report);
    const double width = BandPainter::pageLayout().paintRect(QPageLayout::Point).width();
    EXPECT_EQ(painter.rowLines(0, width), 1);
    EXPECT_EQ(painter.rowLines(1, width), 2);
    EXPECT_EQ(painter.rowLines(2, width), 8) << "cut after eight lines";
    EXPECT_GE(painter.rowLines(3, width), 5) << "a word longer than the column is broken inside";
}

TEST(BandPainter, OneReportWrittenTwiceGivesTheSameFile) {
    FakeDatabase db;
    for (int i = 0; i < 120; ++i)
        db.rows << QStringList{"05/03/2006", "10:00:00", QStringLiteral("B%1").arg(i), "4", "12 pages", "PROF1"};
    AuditReport report({}, false, QDate(2006, 3, 8));
    ASSERT_TRUE(report.load(db.runner()));
    QTemporaryDir dir;
    const QDateTime when(QDate(2006, 3, 8), QTime(9, 30));
    BandPainter first(report), second(report);
    const QString a = dir.filePath("a.pdf"), b = dir.filePath("b.pdf");
    ASSERT_TRUE(first.writePdf(a, when, nullptr));
    ASSERT_TRUE(second.writePdf(b, when, nullptr));
    QFile fa(a), fb(b);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    const QByteArray bytesA = fa.readAll(), bytesB = fb.readAll();
    EXPECT_GT(bytesA.size(), 1000);
    EXPECT_TRUE(bytesA == bytesB) << "the two files differ";
    EXPECT_TRUE(bytesA.contains("/CreationDate (D:20060308093000")) << "the creation date given";
}

TEST(BandPainter, FiftyThousandLinesWithTheHeadersOnEveryPage) {
    FakeDatabase db;
    const int rows = 50000;
    db.rows.reserve(rows);
    const QString longMessage =
        QStringLiteral("12 pages have been profiled.  3 pages remaining.  Document number is:  ") +
        QStringLiteral("4711, with a note long enough to need a second line in the message column of the report");
    for (int i = 0; i < rows; ++i)
        db.rows << QStringList{"05/03/2006",
                               "10:00:00",
                               QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')),
                               QString::number(i % 8),
                               i % 97 == 0 ? longMessage : QStringLiteral("short note"),
                               "SCAN1"};
    AuditReport report({}, false, QDate(2006, 3, 8));
    ASSERT_TRUE(report.load(db.runner()));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("big.pdf");
    BandPainter painter(report);
    ASSERT_TRUE(painter.writePdf(pdf, QDateTime(QDate(2006, 3, 8), QTime(9, 0)), nullptr));
    const int pages = painter.pagesPainted();
    ASSERT_GT(pages, 100);

    QStringList pageTexts = pdfText(pdf).split(QLatin1Char('\f'));
    if (!pageTexts.isEmpty() && pageTexts.last().trimmed().isEmpty())
        pageTexts.removeLast();
    ASSERT_EQ(pageTexts.size(), pages);
    const QRegularExpression line(QStringLiteral("^\\s*05/03/2006\\s+10:00:00\\s+B(\\d{6})"),
                                  QRegularExpression::MultilineOption);
    int seen = 0;
    int expectedNext = 0;
    for (int p = 0; p < pages; ++p) {
        const QString& t = pageTexts[p];
        for (const char* title : {"Date", "Time", "Batch Name", "UserID", "Action", "Message:"})
            ASSERT_TRUE(t.contains(QLatin1String(title))) << "page " << p + 1 << " lacks " << title;
        ASSERT_TRUE(t.contains(QRegularExpression(QStringLiteral("Page:\\s+%1\\s*$").arg(p + 1))))
            << "page " << p + 1 << ", ending: " << t.right(300).toStdString();
        auto it = line.globalMatch(t);
        while (it.hasNext()) {
            const int n = it.next().captured(1).toInt();
            ASSERT_EQ(n, expectedNext) << "lines in the reply's order, none lost or repeated (page " << p + 1 << ")";
            ++expectedNext;
            ++seen;
        }
    }
    EXPECT_EQ(seen, rows);
    EXPECT_TRUE(pageTexts.first().contains("Date Generated:"));
    EXPECT_FALSE(pageTexts[1].contains("Date Generated:")) << "the report header is on the first page only";
    EXPECT_TRUE(pageTexts.last().contains("*** END OF REPORT ***"));
}

int runTool(const QString& tool, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The preview's font measures every WinAnsi character as the PDF's Helvetica widths say, so
// the lines the layout breaks fit the same on the screen, on paper and in the PDF.
TEST(BandPainter, PreviewFontHasTheWidthsOfThePdfFont) {
    for (const bool bold : {false, true}) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(2048);
        font.setBold(bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_EQ(raw.familyName(), QStringLiteral("Liberation Sans"));
        // Every character with a WinAnsi byte has a width, and the font's own.
        for (char16_t u = 32; u < 0x2200; ++u) {
            const int b = reporttext::winAnsi(u);
            if (b < 0)
                continue;
            const int width = reporttext::advance((unsigned char)b, bold);
            ASSERT_GE(width, 0) << "U+" << std::hex << int(u);
            const QChar c(u);
            quint32 glyph = 0;
            int count = 1;
            ASSERT_TRUE(raw.glyphIndexesForChars(&c, 1, &glyph, &count) && glyph != 0) << "U+" << std::hex << int(u);
            QPointF advance;
            raw.advancesForGlyphIndexes(&glyph, &advance, 1, QRawFont::UseDesignMetrics);
            EXPECT_EQ(qRound(advance.x() * 1000 / 2048), width) << "U+" << std::hex << int(u) << (bold ? " bold" : "");
        }
    }
    EXPECT_EQ(reporttext::winAnsi(0x20AC), 0x80);  // the euro sign
    EXPECT_EQ(reporttext::winAnsi(0x2026), 0x85);  // the ellipsis of cut texts
    EXPECT_EQ(reporttext::winAnsi(0x0141), -1);    // Ł
    EXPECT_EQ(reporttext::winAnsi(0x0085), -1);    // a control character, not the ellipsis
}

// The text PDF against the same report drawn through QPdfWriter: a valid file (qpdf), the
// same pages, the same text line for line; brackets and backslashes escaped, Latin letters
// in WinAnsi, long texts wrapped and cut the same way.
TEST(BandPainter, TextPdfReadsLikeThePaintedPdf) {
    FakeDatabase auditDb;
    for (int i = 0; i < 70; ++i)
        auditDb.rows << QStringList{
            "05/03/2006",
            "10:00:00",
            i % 9 == 0 ? QStringLiteral("BATCHNAMETOOLONGFORITSCOLUMN%1").arg(i) : QStringLiteral("B(%1)").arg(i),
            QString::number(i % 8),
            i % 5 == 0 ? QStringLiteral("Müller (QA) moved C:\\scan\\%1 to 100% done; "
                                        "a note long enough to need a second line in "
                                        "the message column of the report, and more")
                             .arg(i)
                       : QStringLiteral("€ %1 pages\tprofiled").arg(i),
            "SCAN1"};
    AuditReport audit({}, false, QDate(2006, 3, 8));
    ASSERT_TRUE(audit.load(auditDb.runner()));
    FakeDatabase statsDb;
    statsDb.rows = {{"Zoë Brontë", "12", "1"}, {"Person (Two)", "3", "4"}, {"Person (Two)", "5", "6"}};
    StatisticsReport stats({}, false, QDate(2006, 3, 8));
    ASSERT_TRUE(stats.load(statsDb.runner()));

    const QDateTime when(QDate(2006, 3, 8), QTime(9, 30));
    for (ReportContent* report : {static_cast<ReportContent*>(&audit), static_cast<ReportContent*>(&stats)}) {
        SCOPED_TRACE(report->reportName().toStdString());
        QTemporaryDir dir;
        const QString own = dir.filePath("own.pdf"), painted = dir.filePath("painted.pdf");
        BandPainter a(*report), b(*report);
        ASSERT_TRUE(a.writePdf(own, when, nullptr));
        EXPECT_TRUE(a.lastPdfWasText());
        ASSERT_TRUE(b.writeQtPdf(painted, when, nullptr));
        EXPECT_EQ(a.pagesPainted(), b.pagesPainted());
        QString check;
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), own}, &check), 0) << qPrintable(check);
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("/BaseFont /Helvetica /Encoding /WinAnsiEncoding"));

        // Line for line; the columns pdftotext pads to may move by a space, as the painter's
        // origin is rounded to its device pixels.
        const QStringList ownLines = pdfText(own).split(QLatin1Char('\n'));
        const QStringList paintedLines = pdfText(painted).split(QLatin1Char('\n'));
        ASSERT_GT(ownLines.size(), 10);
        ASSERT_EQ(ownLines.size(), paintedLines.size());
        for (int i = 0; i < ownLines.size(); ++i)
            ASSERT_EQ(ownLines[i].simplified().toStdString(), paintedLines[i].simplified().toStdString())
                << "line " << i + 1;
    }
}

// A character WinAnsi has no byte for: the report goes through QPdfWriter, with its pages.
TEST(BandPainter, ReportWithCharactersOutsideWinAnsiIsPainted) {
    FakeDatabase db;
    for (int i = 0; i < 60; ++i)
        db.rows << QStringList{"05/03/2006",
                               "10:00:00",
                               "B1",
                               "4",
                               i == 45 ? QStringLiteral("Łukasz Żółć scanned 東京") : QStringLiteral("short"),
                               "PAT"};
    AuditReport report({}, false, QDate(2006, 3, 8));
    ASSERT_TRUE(report.load(db.runner()));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("fallback.pdf");
    BandPainter painter(report);
    QString error;
    ASSERT_TRUE(painter.writePdf(pdf, QDateTime(QDate(2006, 3, 8), QTime(9, 30)), &error)) << qPrintable(error);
    EXPECT_FALSE(painter.lastPdfWasText());
    EXPECT_EQ(painter.pagesPainted(),
              painter.pageCount(BandPainter::pageLayout().paintRect(QPageLayout::Point).size()));
    EXPECT_EQ(painter.pagesPainted(), 2);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Łukasz Żółć"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Page:\\s+2"))));
    QString check;
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &check), 0) << qPrintable(check);
}

}  // namespace
