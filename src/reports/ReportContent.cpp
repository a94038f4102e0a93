// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportContent.h"

#include <QHash>
#include <algorithm>

#include "db/RelayClient.h"

namespace pagora {

// The lambda captures nothing and hands every argument to gbRunSQL unchanged, so its result and
// error text are exactly gbRunSQL's.
StatementRunner relayStatementRunner() {
    return [](const QString& sql, SqlGrid& grid, int& rows, int& columns, QString* error) {
        return gbRunSQL(sql, grid, rows, columns, error);
    };
}

ReportContent::~ReportContent() = default;

bool ReportQuery::load(const StatementRunner& run) {
    if (m_loaded)
        return !failed();
    // Set before the statement runs, so a second load, even after a failure, never runs it again
    // and returns the first outcome.
    m_loaded = true;
    // Filled by the runner but not kept: the reports read their columns by fixed positions.
    int columns = -1;
    QString error;
    const bool ok = run(m_statement, m_grid, m_rows, columns, &error);
    // A negative row count is a failure even when the runner returned true; m_rows becomes -1 so
    // that failed() (loaded and rows below zero) holds from now on.
    if (!ok || m_rows < 0) {
        m_rows = -1;
        m_grid.clear();
        // A runner that fails without error text still leaves a readable reason for failure().
        m_error = error.isEmpty() ? QStringLiteral("the database gave no reply to the report's statement") : error;
        return false;
    }
    return true;
}

namespace {

// An invalid date (for example an unset one) prints as an empty field, not as a placeholder text.
QString dayText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Only blank or whitespace-only values become "ALL"; any other value comes back untrimmed.
QString orAll(const QString& value) {
    return value.trimmed().isEmpty() ? QStringLiteral("ALL") : value;
}

// Empty unless the query failed, so a report that loaded prints its detail lines rather than a
// failure text.
QString failureText(const ReportQuery& q) {
    return q.failed() ? QStringLiteral("The report could not be read from the database: ") + q.error() : QString();
}

}  // namespace

// --- the audit report --------------------------------------------------------------------------

AuditReport::AuditReport(const AuditCriteria& criteria, bool oracle, const QDate& generated)
    : m_criteria(criteria), m_generated(generated), m_query(auditStatement(criteria, oracle)) {}

QVector<QPair<QString, QString>> AuditReport::headerFields() const {
    const bool dates = m_criteria.useDates;
    // A negative action means no action was chosen, which orAll turns into "ALL".
    const QString action = m_criteria.action >= 0 ? auditActionText(m_criteria.action) : QString();
    return {
        {QStringLiteral("Date Generated:"), dayText(m_generated)},
        {QStringLiteral("Start Date:"), dates ? dayText(m_criteria.startDate) : QString()},
        {QStringLiteral("End Date:"), dates ? dayText(m_criteria.endDate) : QString()},
        {QStringLiteral("Batch Name:"), orAll(m_criteria.batchName)},
        {QStringLiteral("User ID:"), orAll(m_criteria.userId)},
        {QStringLiteral("Action:"), orAll(action)},
    };
}

// The shares add up to 1.00 (0.09 + 0.08 + 0.13 + 0.11 + 0.16 + 0.43); the UserID, Batch Name and
// Message columns wrap, none align right.
QVector<ReportColumn> AuditReport::columns() const {
    return {
        {QStringLiteral("Date"), 0.09, false, false},      {QStringLiteral("Time"), 0.08, false, false},
        {QStringLiteral("Batch Name"), 0.13, false, true}, {QStringLiteral("UserID"), 0.11, false, true},
        {QStringLiteral("Action"), 0.16, false, false},    {QStringLiteral("Message:"), 0.43, false, true},
    };
}

int AuditReport::rowCount() const {
    // Both an empty reply (0 rows) and a failed one (-1) give one line, whose cells are all empty.
    return m_query.rows() > 0 ? m_query.rows() : 1;
}

QString AuditReport::cell(int row, int column) const {
    if (m_query.rows() <= 0)
        return {};
    const SqlGrid& g = m_query.grid();
    // The reply's columns are not in the printed order: UserID comes from grid column 5, Message
    // from column 4, and Action is made from the code in column 3.
    switch (column) {
        case 0:
        case 1:
        case 2:
            return g.cell(row, column);
        case 3:
            return g.cell(row, 5);
        case 4: {
            bool number = false;
            // The code is trimmed first, so " 3 " gives auditActionText(3), while a text such as
            // "x" gives an empty Action cell.
            const int code = g.cell(row, 3).trimmed().toInt(&number);
            return number ? auditActionText(code) : QString();
        }
        case 5:
            return g.cell(row, 4);
        default:
            return {};
    }
}

QString AuditReport::failure() const {
    return failureText(m_query);
}

// --- the statistics report ---------------------------------------------------------------------

const std::array<int, StatisticsReport::kCounted>& StatisticsReport::countedActions() {
    // Created, Modified, QA'd, Profiled, Changed name, Unlocked, Deleted.
    static const std::array<int, kCounted> codes{0, 1, 3, 4, 5, 7, 2};
    // The codes follow the column order after "User Name", which is why 2 stands last; countLines
    // finds a row's column by searching this array.
    return codes;
}

StatisticsReport::StatisticsReport(const StatisticsCriteria& criteria, bool oracle, const QDate& generated)
    : m_criteria(criteria), m_generated(generated), m_query(statisticsStatement(criteria, oracle)) {}

bool StatisticsReport::load(const StatementRunner& run) {
    // A second load returns early so the reply is never counted twice into m_totals.
    if (m_query.loaded())
        return !m_query.failed();
    const bool ok = m_query.load(run);
    // Zeroed first because countLines adds into the totals rather than setting them.
    m_totals.fill(0);
    // A failed load leaves no lines, so rowCount() is 0 and only the failure text is printed.
    m_lines = ok ? countLines(m_query.grid(), m_query.rows(), m_totals) : QVector<Line>{};
    return ok;
}

QVector<StatisticsReport::Line> StatisticsReport::countLines(const SqlGrid& grid,
                                                             int rows,
                                                             std::array<qint64, kCounted>& totals) {
    QVector<Line> lines;
    // Maps each full name to its line's index in `lines`, so rows of one user far apart in the
    // reply land on one line.
    QHash<QString, qsizetype> lineOf;
    const auto& codes = countedActions();
    for (int r = 0; r < rows; ++r) {
        const QString name = grid.cell(r, 0);
        auto it = lineOf.find(name);
        // The line is made before the action is checked, so a user whose rows carry only uncounted
        // or non-numeric actions still gets a line of zeros.
        if (it == lineOf.end()) {
            it = lineOf.insert(name, lines.size());
            lines.append(Line{name, {}});
        }
        bool number = false;
        const int code = grid.cell(r, 2).trimmed().toInt(&number);
        const auto column = std::find(codes.begin(), codes.end(), code);
        if (!number || column == codes.end())
            continue;
        // A count that is not a number adds 0. Example: rows (Bo, 2, 1), (Al, 5, 0), (Bo, 3, 1)
        // give Al 5 Created and Bo 5 Modified, totals 5 and 5.
        const qint64 count = grid.cell(r, 1).trimmed().toLongLong();
        const auto index = std::size_t(column - codes.begin());
        lines[*it].counts[index] += count;
        totals[index] += count;
    }
    // Names compare by UTF-16 code units, case-sensitively, so "Zed" sorts before "bo".
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.name < b.name; });
    return lines;
}

QVector<QPair<QString, QString>> StatisticsReport::headerFields() const {
    const bool dates = m_criteria.useDates;
    return {
        {QStringLiteral("Date Generated:"), dayText(m_generated)},
        {QStringLiteral("Start Date:"), dates ? dayText(m_criteria.startDate) : QString()},
        {QStringLiteral("End Date:"), dates ? dayText(m_criteria.endDate) : QString()},
        {QStringLiteral("User ID:"), orAll(m_criteria.userId.trimmed())},
    };
}

QVector<ReportColumn> StatisticsReport::columns() const {
    // The shares add up to 1.00: 0.23 for the name plus seven counts at 0.11.
    QVector<ReportColumn> c{{QStringLiteral("User Name"), 0.23, false, true}};
    for (const char* title : {"Created Batch", "Modified Batch", "QA'D Batch", "Profiled Batch", "Changed Name",
                              "Unlocked Batch", "Deleted Batch"})
        c.append({QString::fromLatin1(title), 0.11, true, false});
    return c;
}

QString StatisticsReport::cell(int row, int column) const {
    if (row < 0 || row >= m_lines.size())
        return {};
    const Line& line = m_lines.at(row);
    if (column == 0)
        return line.name;
    // Columns past the seven counts are empty; column k (1…7) shows counts[k-1].
    if (column < 1 || column > kCounted)
        return {};
    return QString::number(line.counts[std::size_t(column - 1)]);
}

QStringList StatisticsReport::totals() const {
    // One text per column: "TOTAL" under User Name, then the seven totals in column order.
    QStringList t{QStringLiteral("TOTAL")};
    for (qint64 n : m_totals)
        t << QString::number(n);
    return t;
}

QString StatisticsReport::failure() const {
    return failureText(m_query);
}

}  // namespace pagora
