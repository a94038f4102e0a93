// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDate>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>

#include "db/SqlGrid.h"
#include "reports/ReportStatements.h"

namespace pagora {

// Runs one statement the way gbRunSQL does (grid, rows, columns, error text).
using StatementRunner = std::function<bool(const QString& sql, SqlGrid& grid, int& rows, int& columns, QString* error)>;
// gbRunSQL over the program's relay connection.
StatementRunner relayStatementRunner();

struct ReportColumn {
    QString title;
    double share = 1;         // part of the page width
    bool alignRight = false;  // numbers
    bool wrap = false;        // long texts go on over more lines
};

// What the band painter prints: the report header's fields, the detail lines under their
// column titles, an optional total line, and the end of the report. The content is read as
// often as the painter needs: it never changes once the report is loaded.
class ReportContent {
  public:
    virtual ~ReportContent();
    virtual QString reportName() const = 0;
    virtual QVector<QPair<QString, QString>> headerFields() const = 0;
    virtual QVector<ReportColumn> columns() const = 0;
    virtual int rowCount() const = 0;
    virtual QString cell(int row, int column) const = 0;
    // The "TOTAL" line, one text per column; empty for a report without totals.
    virtual QStringList totals() const { return {}; }
    // Set when the report's statement failed: printed in place of the detail lines.
    virtual QString failure() const = 0;
};

// The statement of a report, run once; a second load keeps the first result.
class ReportQuery {
  public:
    explicit ReportQuery(QString statement) : m_statement(std::move(statement)) {}
    // False when the statement failed (error() says why). A reply is judged by its row count.
    bool load(const StatementRunner& run);
    bool loaded() const { return m_loaded; }
    bool failed() const { return m_loaded && m_rows < 0; }
    QString error() const { return m_error; }
    const QString& statement() const { return m_statement; }
    int rows() const { return m_rows; }
    const SqlGrid& grid() const { return m_grid; }

  private:
    QString m_statement;
    SqlGrid m_grid;
    int m_rows = -1;
    bool m_loaded = false;
    QString m_error;
};

// The audit report ("Audit Report"): one line per audit record of the reply, in its order.
class AuditReport final : public ReportContent {
  public:
    AuditReport(const AuditCriteria& criteria, bool oracle, const QDate& generated = QDate::currentDate());
    bool load(const StatementRunner& run = relayStatementRunner()) { return m_query.load(run); }
    const ReportQuery& query() const { return m_query; }

    QString reportName() const override { return QStringLiteral("Audit Report"); }
    QVector<QPair<QString, QString>> headerFields() const override;
    QVector<ReportColumn> columns() const override;
    // A reply without rows (or a failed one) prints one empty line.
    int rowCount() const override;
    QString cell(int row, int column) const override;
    QString failure() const override;

  private:
    AuditCriteria m_criteria;
    QDate m_generated;
    ReportQuery m_query;
};

// The statistics report ("Statistics Report"): one line per user full name with the number
// of audit records of each counted action, and their totals.
class StatisticsReport final : public ReportContent {
  public:
    // The counted actions in the order of the columns after "User Name".
    static constexpr int kCounted = 7;
    static const std::array<int, kCounted>& countedActions();

    struct Line {
        QString name;
        std::array<qint64, kCounted> counts{};
    };

    StatisticsReport(const StatisticsCriteria& criteria, bool oracle, const QDate& generated = QDate::currentDate());
    // Runs the statement once and counts its reply once; the lines and totals are kept.
    bool load(const StatementRunner& run = relayStatementRunner());
    const ReportQuery& query() const { return m_query; }
    const QVector<Line>& lines() const { return m_lines; }
    const std::array<qint64, kCounted>& totalCounts() const { return m_totals; }

    // The reply's rows (full name, count, action) made into lines: a user's rows are joined
    // wherever they stand in the reply, the lines are in the order of the names, and actions
    // that have no column count nowhere.
    static QVector<Line> countLines(const SqlGrid& grid, int rows, std::array<qint64, kCounted>& totals);

    QString reportName() const override { return QStringLiteral("Statistics Report"); }
    QVector<QPair<QString, QString>> headerFields() const override;
    QVector<ReportColumn> columns() const override;
    int rowCount() const override { return int(m_lines.size()); }
    QString cell(int row, int column) const override;
    QStringList totals() const override;
    QString failure() const override;

  private:
    StatisticsCriteria m_criteria;
    QDate m_generated;
    ReportQuery m_query;
    QVector<Line> m_lines;
    std::array<qint64, kCounted> m_totals{};
};

}  // namespace pagora
