// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDate>

namespace pagora {

// The date range of both report criteria windows: "Use Date Range" and the two pickers, which
// start at today. A change that puts the end before the start is refused with
// "End Date cannot be earlier than Start Date!" and the changed picker goes back to today;
// each accepted change bounds the other picker (the start at most the end, the end at least
// the start).
class ReportDates {
  public:
    enum class Picker { Start, End };
    explicit ReportDates(const QDate& today = QDate::currentDate());

    bool useDates() const { return m_useDates; }
    void setUseDates(bool on) { m_useDates = on; }
    QDate start() const { return m_start; }
    QDate end() const { return m_end; }
    QDate startMaximum() const { return m_startMaximum; }
    QDate endMinimum() const { return m_endMinimum; }
    QDate today() const { return m_today; }

    // A picker's value changed. False when the change was refused (after the warning): the
    // picker then shows today and should get the focus.
    bool changed(Picker picker, const QDate& value);

  private:
    QDate m_today;
    bool m_useDates = false;
    QDate m_start, m_end;
    QDate m_startMaximum, m_endMinimum;
};

}  // namespace pagora
