// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "common/Log.h"

namespace pagora {

namespace {

bool needsQuoting(const QString& v) {
    if (v.isEmpty())
        return false;
    return v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')) || v.front().isSpace() ||
           v.back().isSpace() || v.front() == QLatin1Char('"');
}

QString quote(const QString& v) {
    QString out = QStringLiteral("\"");
    for (QChar c : v) {
        switch (c.unicode()) {
            case '\\':
                out += QLatin1String("\\\\");
                break;
            case '"':
                out += QLatin1String("\\\"");
                break;
            case '\n':
                out += QLatin1String("\\n");
                break;
            case '\r':
                out += QLatin1String("\\r");
                break;
            case '\t':
                out += QLatin1String("\\t");
                break;
            default:
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString unquote(const QString& v) {
    QString out;
    for (int i = 1; i < v.size() - 1; ++i) {
        QChar c = v[i];
        if (c == QLatin1Char('\\') && i + 1 < v.size() - 1) {
            QChar n = v[++i];
            switch (n.unicode()) {
                case 'n':
                    out += QLatin1Char('\n');
                    break;
                case 'r':
                    out += QLatin1Char('\r');
                    break;
                case 't':
                    out += QLatin1Char('\t');
                    break;
                default:
                    out += n;
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

void IniFile::setPath(const QString& path) {
    m_path = path;
    m_loaded = false;
}

void IniFile::parse(const QString& text) {
    m_sections.clear();
    m_sectionIndex.clear();
    m_malformed.clear();
    Section* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            current = &sectionFor(t.mid(1, t.size() - 2).trimmed());
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || !current || line.left(eq).trimmed().isEmpty()) {
            m_malformed << QStringLiteral("line %1: %2").arg(n + 1).arg(t);
            continue;
        }
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1);
        // Only the blank after "=" and at the end are layout; a quoted value keeps its own.
        const QString tv = value.trimmed();
        if (tv.size() >= 2 && tv.startsWith(QLatin1Char('"')) && tv.endsWith(QLatin1Char('"')))
            value = unquote(tv);
        else
            value = tv;
        const QString lk = key.toLower();
        auto it = current->index.find(lk);
        if (it != current->index.end()) {
            current->entries[*it].value = value;  // the last of duplicate keys wins
        } else {
            current->index.insert(lk, current->entries.size());
            current->entries.push_back({key, value});
        }
    }
}

QString IniFile::serialize() const {
    QString out;
    for (const Section& s : m_sections) {
        out += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const Entry& e : s.entries)
            out += e.key + QLatin1Char('=') + (needsQuoting(e.value) ? quote(e.value) : e.value) + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out;
}

void IniFile::load() const {
    m_loaded = true;
    auto* self = const_cast<IniFile*>(this);
    if (m_path.isEmpty()) {
        return;
    }
    QFileInfo info(m_path);
    m_loadedModified = info.lastModified();
    m_loadedSize = info.exists() ? info.size() : -1;
    QFile f(m_path);
    if (!f.exists()) {
        self->parse(QString());
        return;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        logLine(LogKind::Error, QStringLiteral("settings: cannot read %1: %2").arg(m_path, f.errorString()));
        self->parse(QString());
        return;
    }
    self->parse(QString::fromUtf8(f.readAll()));
    for (const QString& bad : m_malformed)
        logLine(LogKind::Warning, QStringLiteral("settings: %1: ignored %2").arg(m_path, bad));
}

void IniFile::reloadIfChanged() const {
    if (!m_loaded) {
        load();
        return;
    }
    if (m_path.isEmpty())
        return;
    QFileInfo info(m_path);
    const qint64 size = info.exists() ? info.size() : -1;
    if (size != m_loadedSize || info.lastModified() != m_loadedModified)
        load();
}

IniFile::Section* IniFile::findSection(const QString& name) const {
    auto it = m_sectionIndex.constFind(name.trimmed().toLower());
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[*it];
}

IniFile::Section& IniFile::sectionFor(const QString& name) {
    if (Section* s = findSection(name))
        return *s;
    m_sectionIndex.insert(name.trimmed().toLower(), m_sections.size());
    m_sections.push_back({name.trimmed(), {}, {}});
    return m_sections.back();
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    reloadIfChanged();
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    auto it = s->index.constFind(key.trimmed().toLower());
    if (it == s->index.constEnd())
        return std::nullopt;
    return s->entries[*it].value;
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const {
    return value(section, key).value_or(defaultValue);
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return value(section, key).has_value();
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    reloadIfChanged();
    const QString k = key.trimmed();
    if (k.isEmpty() || k.contains(QLatin1Char('=')) || k.contains(QLatin1Char('\n')) ||
        section.contains(QLatin1Char(']')) || section.contains(QLatin1Char('\n'))) {
        m_error = QStringLiteral("The settings name \"%1\" in section \"%2\" cannot be stored.").arg(key, section);
        logLine(LogKind::Error, m_error);
        return false;
    }
    Section& s = sectionFor(section);
    auto it = s.index.find(k.toLower());
    if (it != s.index.end()) {
        if (s.entries[*it].value == value && !m_path.isEmpty() && QFileInfo::exists(m_path))
            return true;
        s.entries[*it].value = value;
    } else {
        s.index.insert(k.toLower(), s.entries.size());
        s.entries.push_back({k, value});
    }
    if (m_path.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(serialize().toUtf8()) < 0 || !f.commit()) {
        m_error = QStringLiteral("The settings file %1 could not be written: %2").arg(m_path, f.errorString());
        logLine(LogKind::Error, m_error);
        return false;
    }
    QFileInfo info(m_path);
    m_loadedModified = info.lastModified();
    m_loadedSize = info.size();
    return true;
}

QStringList IniFile::sections() const {
    reloadIfChanged();
    QStringList out;
    for (const Section& s : m_sections)
        out << s.name;
    return out;
}

QStringList IniFile::keys(const QString& section) const {
    reloadIfChanged();
    QStringList out;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            out << e.key;
    return out;
}

QStringList IniFile::malformedLines() const {
    reloadIfChanged();
    return m_malformed;
}

}  // namespace pagora
