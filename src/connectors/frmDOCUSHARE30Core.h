// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>

#include "common/UserInterface.h"
#include "connectors/WebDavClient.h"
#include "profiling/ProfilingServices.h"

namespace pagora {

class SettingsStore;

// The repository's address and login from the settings (the password from the keyring).
WebDavSite repositorySiteFromSettings(const SettingsStore& store);

// The rules of the repository window frmDOCUSHARE30 ("Pagora - Profile into DocuShare 3.0"):
// one stored document uploaded into a collection of the web repository (WebDAV) with its
// title, summary, description, keywords, author and up to three custom properties.
// The result starts at kNoResult: 1 uploaded, 0 the upload failed (the run tries again),
// 2 cancelled. A window closed by its frame counts as cancelled.
class frmDOCUSHARE30Core : public ModalWindow {
  public:
    static QString title() { return QStringLiteral("Pagora - Profile into DocuShare 3.0"); }
    QString windowName() const override { return QStringLiteral("frmDOCUSHARE30"); }
    int execWidget(QWidget* parent) override;

    // The standard fields, in the order the window shows them.
    enum Field { Collection = 0, Title, Summary, Description, Keywords, Author, FieldCount };
    static QString fieldName(Field f);  // "Collection", "Title", ... as in the setting keys
    static constexpr int kSummaryMax = 512;
    static constexpr int kCustomRows = 3;
    // The blanks between a collection's title and its handle in the collection text.
    static constexpr int kCollectionBlanks = 109;

    struct CustomRow {
        QString name;
        QString type = QStringLiteral("String");
        QString length = QStringLiteral("0");
        QString value;
        bool trueSelected = false;  // Boolean rows: the True/False pair
        bool reuse = false;
        bool lengthEnabled = true;
        bool booleanShown = false;  // the pair instead of the value box
    };
    // The custom types in the order of the type list, with their property type codes.
    static const QStringList& customTypes();
    static int customTypeCode(const QString& type);  // 0 for an unknown type

    explicit frmDOCUSHARE30Core(SettingsStore& store);

    // The file to upload (gcDocuShareFile) and its OCR text ("" or a file that may not exist).
    QString filePath;
    QString ocrTextFile;
    std::array<QString, FieldCount> fields;
    std::array<bool, FieldCount> reuse{};
    std::array<CustomRow, kCustomRows> custom;

    // Opening: the fields from the settings, then the logon. False when the window can
    // only be cancelled (the frame and Profile disabled, the reason already shown).
    bool open(UserInterface& ui);
    bool frameEnabled() const { return m_frameEnabled; }
    // Shown in the window while the site is reached over plain HTTP.
    QString securityWarning() const { return m_securityWarning; }

    // The collection text: title, the blanks, "- " and the handle (the collection's path).
    static QString collectionText(const QString& title, const QString& handle);
    // The handle at the end of a collection text (after its last " - "), trimmed; the whole
    // text when it has none.
    static QString handleOf(const QString& collectionText);
    // "Browse": the collection browser; a chosen collection becomes the collection text.
    void browse(UserInterface& ui);
    void chooseCollection(const QString& title, const QString& handle);
    // The collection last chosen in this run of the program.
    static QString& rememberedCollection();

    // Choosing a custom type for a row: the True/False pair or the value box, the length.
    void setCustomType(int row, const QString& type);

    // Typing: what happens to a key pressed in a box with this text.
    enum class Key { Accept, Refuse, RefuseWithBeep };
    static constexpr QChar kBackspace = QChar(8);
    // Title, summary, description, keywords, author: a double quote is refused with a beep.
    static Key textKey(QChar key);
    // A custom value box, by its row's type and length.
    Key customValueKey(int row, QChar key) const;
    static Key customValueKey(const QString& type, const QString& length, const QString& text, QChar key);

    // Profile: true when the window closes (uploaded: result 1; failed: result 0).
    bool profile(UserInterface& ui);
    void cancel() { m_result = kHandOverCancelled; }
    // The window is closing, however it was closed: a result never given is "cancelled";
    // the Reuse flags, remembered values and custom rows are saved.
    void closing();
    int result() const { return m_result; }

    // Where the document went, and why the last upload failed.
    QUrl uploadedUrl() const { return m_uploaded; }
    QString lastError() const { return m_error; }

    // Without a window (pagora-batch): the fields as the settings give them, the collection
    // given here or else from DocushareCollection, then Profile. Returns the result.
    int answerFromSettings(UserInterface& ui, const QString& collection = {});

    // The collection browser's client: this window's site.
    WebDavClient& client() { return *m_client; }

    using Runner = std::function<int(frmDOCUSHARE30Core&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    QString setting(const QString& key, const QString& fallback = {}) const;
    bool flagSetting(const QString& key) const;
    QList<WebDavProperty> customProperties(UserInterface& ui, bool* ok) const;
    bool uploadOne(const QString& file, const QUrl& target, const QList<WebDavProperty>& props, QString* error);

    SettingsStore& m_store;
    std::unique_ptr<WebDavClient> m_client;
    bool m_frameEnabled = false;
    QString m_securityWarning;
    int m_result = kNoResult;
    QUrl m_uploaded;
    QString m_error;
    int m_failure = 0;  // the failed request's HTTP status or transfer error code
};

// Namespaces of the properties the window sets.
namespace repository {
inline const QString kDublinCore = QStringLiteral("http://purl.org/dc/elements/1.1/");
inline const QString kDcTerms = QStringLiteral("http://purl.org/dc/terms/");
inline const QString kCustom = QStringLiteral("urn:x-pagora:custom");
}  // namespace repository

}  // namespace pagora
