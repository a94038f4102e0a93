// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "common/UserInterface.h"
#include "connectors/RecordsDialogs.h"
#include "connectors/RecordsSystem.h"
#include "connectors/TrimTexts.h"

namespace pagora {

// The records windows' settings (section "Settings" of the settings store; the
// password comes from the keyring through the store and is never shown or logged).
struct TrimSettings {
    QString database = QStringLiteral("DEMODB");
    QString login = QStringLiteral("demo");
    QString password;
    QString notesAttribute = QStringLiteral("Notes");
    bool useOcrFile = false;
    bool overwriteOcrText = false;
    bool removeCrLf = false;
    bool confirm = true;
    QString recordType, recordTypeUri, container, containerUri;
    static TrimSettings load();
};

// What the two records windows share: the hand-over (gcTRIMFile, gnTRIMResult), the
// controls' state, the search and its list, the attach checks, the OCR text, Cancel.
// frmTRIMCore and frmTRIM50Core add their own opening, Profile and Attach.
class TrimWindowCore : public ModalWindow {
  public:
    TrimWindowCore(RecordsSystem& system, RecordsDialogs& dialogs, UserInterface& ui, TrimSettings settings);

    int execWidget(QWidget* parent) override;
    virtual QString caption() const = 0;
    virtual bool context() const = 0;  // the TRIM Context window

    // Opening: false when the window unloads at once (result 2, the reason shown).
    virtual bool load() = 0;
    // Profile: the window unloads afterwards, whatever the outcome.
    virtual void profile() = 0;
    // Attach: true when the window unloads (attached); false keeps it open.
    bool attach();
    void search();
    void cancel();

    // The hand-over.
    QString gcTRIMFile;
    int gnTRIMResult = 9999;
    QString ocrTextFile;  // the OCR text file of the handed-over file

    // Controls.
    QString txtFilePath;
    bool confirmCheck = true;
    bool controlsEnabled = false;
    QStringList lstResults;
    std::vector<int> lstResultsNos;
    int selectedLine = -1;
    bool attachEnabled = false;
    struct LogRow {
        QString file;
        QString status;
    };
    std::vector<LogRow> lstLog;

    bool unloaded() const { return m_unloaded; }
    // The number (or title) of the record filed or attached to.
    QString filedRecord() const { return m_filed; }
    const TrimSettings& settings() const { return m_settings; }

    // The most entries the result list takes.
    static constexpr int kMaxResults = 32736;
    static QString tooManyResultsText() {
        return QStringLiteral("Only the first 32,736 results are being dizplayed, some results have been discarded!");
    }

    using Runner = std::function<int(TrimWindowCore&, QWidget*)>;
    static void setRunner(Runner runner);

  protected:
    // The steps of Attach once the record is known and not checked out.
    virtual bool attachTo(RecordInfo& record) = 0;
    virtual MsgIcon checkedOutIcon() const = 0;

    bool ocrReady() const;
    trim::OcrCase ocrCase() const;
    QString target() const { return m_settings.notesAttribute; }
    QString today() const;
    void unload() { m_unloaded = true; }
    void logRow(const QString& file);
    void setStatus(const QString& status);
    void filed(const QString& record);  // result 1, flags cleared
    void saveSetting(const QString& key, const QString& value);
    // The value of the record's target field (its notes, or the attribute).
    QString fieldText(const RecordInfo& record);
    // Writes text into the target field of a draft or an update.
    void writeTarget(RecordDraft& draft, const QString& text) const;
    void writeTarget(RecordUpdate& update, const QString& text) const;

    RecordsSystem& m_system;
    RecordsDialogs& m_dialogs;
    UserInterface& m_ui;
    TrimSettings m_settings;
    std::vector<RecordInfo> m_results;  // the last search

  private:
    bool m_unloaded = false;
    QString m_filed;
};

}  // namespace pagora
