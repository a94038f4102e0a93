// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/frmSelectSourceCore.h"

namespace pagora {

namespace {
frmSelectSourceCore::WidgetRunner g_runner;
}

frmSelectSourceCore::frmSelectSourceCore(QVector<ScannerSourceInfo> sources, const QString& current)
    : m_sources(std::move(sources)) {
    if (!selectName(current) && !m_sources.isEmpty())
        m_selected = 0;
}

int frmSelectSourceCore::execWidget(QWidget* parent) {
    return g_runner ? g_runner(*this, parent) : Cancelled;
}

void frmSelectSourceCore::setWidgetRunner(WidgetRunner runner) {
    g_runner = std::move(runner);
}

QString frmSelectSourceCore::rowText(const ScannerSourceInfo& s) {
    QString text = s.name;
    const QString what = s.description();
    if (!what.isEmpty())
        text += QStringLiteral("  (") + what + (s.type.isEmpty() ? QString() : QStringLiteral(", ") + s.type) +
                QLatin1Char(')');
    return text;
}

void frmSelectSourceCore::select(int index) {
    m_selected = index >= 0 && index < m_sources.size() ? index : -1;
}

bool frmSelectSourceCore::selectName(const QString& name) {
    for (int i = 0; i < m_sources.size(); ++i)
        if (m_sources[i].name == name) {
            m_selected = i;
            return true;
        }
    return false;
}

QString frmSelectSourceCore::selectedName() const {
    return m_selected >= 0 ? m_sources[m_selected].name : QString();
}

bool frmSelectSourceCore::rescan(QString* error) {
    const QString keep = selectedName();
    ScannerComponent& c = scannerComponent();
    if (!c.openSourceManager(error, true))
        return false;
    m_sources = c.sources();
    m_selected = -1;
    if (!selectName(keep) && !m_sources.isEmpty())
        m_selected = 0;
    return true;
}

}  // namespace pagora
