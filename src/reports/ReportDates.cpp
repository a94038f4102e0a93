// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportDates.h"

#include "common/UserInterface.h"

namespace pagora {

ReportDates::ReportDates(const QDate& today) : m_today(today), m_start(today), m_end(today) {}

// The value is stored before the check, so the comparison sees the new date; on refusal only that
// picker goes back to today and both bounds keep their old values.
bool ReportDates::changed(Picker picker, const QDate& value) {
    QDate& date = picker == Picker::Start ? m_start : m_end;
    date = value;
    if (m_useDates && m_end < m_start) {
        ui().warn(QStringLiteral("End Date cannot be earlier than Start Date!"));
        date = m_today;
        return false;
    }
    if (picker == Picker::End)
        m_startMaximum = m_end;
    else
        m_endMinimum = m_start;
    return true;
}

}  // namespace pagora
