// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace pagora {

// An INI file whose section and key names match without regard to case.
// The first spelling written is kept in the file. Values are stored as they
// are; a value with line breaks, or with blanks or a quote at either end, is
// written quoted with C-style escapes so that it reads back unchanged.
// Writes go to a temporary file that replaces the old one in one rename.
// When another process has changed the file since it was read, it is read
// again before a lookup or a write, so two programs on one store meet.
class IniFile {
  public:
    explicit IniFile(QString path = {});

    QString path() const { return m_path; }
    void setPath(const QString& path);

    std::optional<QString> value(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& defaultValue) const;
    // Writes through to disk; false (and errorString()) when the file could not be written.
    bool setValue(const QString& section, const QString& key, const QString& value);

    QStringList sections() const;
    QStringList keys(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;

    // Lines that are neither sections, keys nor comments, as "line N: text".
    QStringList malformedLines() const;
    QString errorString() const { return m_error; }

    // Parses text in the file format (also used for reading without a path).
    void parse(const QString& text);
    QString serialize() const;

  private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QVector<Entry> entries;
        QHash<QString, int> index;  // lower-case key -> entry
    };

    void reloadIfChanged() const;
    void load() const;
    Section* findSection(const QString& name) const;
    Section& sectionFor(const QString& name);

    QString m_path;
    mutable QVector<Section> m_sections;
    mutable QHash<QString, int> m_sectionIndex;  // lower-case name -> section
    mutable QStringList m_malformed;
    mutable QDateTime m_loadedModified;
    mutable qint64 m_loadedSize = -1;
    mutable bool m_loaded = false;
    QString m_error;
};

}  // namespace pagora
