// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/frmDOCUSHARE30Core.h"

#include <QFileInfo>
#include <limits>

#include "common/Log.h"
#include "connectors/frmCollectionBrowserCore.h"
#include "settings/SettingsStore.h"

namespace pagora {

namespace {

// Every setting this window reads or writes lives in this one section.
const QString kSection = QStringLiteral("Settings");

// This holds the window layer's runner, shared by all instances and empty until setRunner is
// called.
frmDOCUSHARE30Core::Runner& runner() {
    static frmDOCUSHARE30Core::Runner r;
    return r;
}

// One entry per custom property type. code is the number customTypeCode returns. length0 and
// length are the default lengths for row 0 and for rows 1 and 2.
struct TypeRow {
    const char* name;
    int code;
    const char* length0;  // row 0
    const char* length;   // rows 1 and 2
};
// The order of this table is the order of the type combo box. For example, "String" gives row 0 a
// length of "50" and rows 1 and 2 a length of "30".
const TypeRow kTypes[] = {
    {"Boolean", 4, "0", "0"},  {"Float", 6, "10", "10"}, {"Integer", 5, "10", "10"},
    {"String", 1, "50", "30"}, {"URL", 3, "80", "80"},
};

// The match is exact and case-sensitive; any other text gives nullptr.
const TypeRow* typeRow(const QString& type) {
    for (const TypeRow& t : kTypes)
        if (type == QLatin1String(t.name))
            return &t;
    return nullptr;
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The value box's limit: the length box as a whole number (0 when it is not one).
int lengthLimit(const QString& length) {
    bool ok = false;
    const int n = length.trimmed().toInt(&ok);
    // Text that is empty, negative or not a number gives 0. For example, "  30 " gives 30 and
    // "abc" gives 0.
    return ok && n > 0 ? n : 0;
}

}  // namespace

// The server address and CA file are trimmed. Plain HTTP stays off unless the setting turns it on.
WebDavSite repositorySiteFromSettings(const SettingsStore& store) {
    WebDavSite site;
    site.url = store
                   .get(kSection, QStringLiteral("DOCUSHAREServerUrl"),
                        QStringLiteral("http://docushare.example:8080/docushare/"))
                   .trimmed();
    site.login = store.get(kSection, QStringLiteral("DOCUSHARELogin"), QStringLiteral("your_login_name"));
    site.password = store.get(kSection, QStringLiteral("DOCUSHAREPasswd"));
    site.caFile = store.get(kSection, QStringLiteral("DocushareCAFile")).trimmed();
    site.allowPlainHttp = store.getFlag(kSection, QStringLiteral("DocushareAllowPlainHttp"), false);
    return site;
}

// The names are indexed by the Field value, and they also build the setting keys and widget names.
QString frmDOCUSHARE30Core::fieldName(Field f) {
    static const char* names[] = {"Collection", "Title", "Summary", "Description", "Keywords", "Author"};
    return QString::fromLatin1(names[f]);
}

// The list is built once from kTypes and keeps the same order.
const QStringList& frmDOCUSHARE30Core::customTypes() {
    static const QStringList types = [] {
        QStringList t;
        for (const TypeRow& r : kTypes)
            t << QString::fromLatin1(r.name);
        return t;
    }();
    return types;
}

// An unknown type gives 0.
int frmDOCUSHARE30Core::customTypeCode(const QString& type) {
    const TypeRow* t = typeRow(type);
    return t ? t->code : 0;
}

frmDOCUSHARE30Core::frmDOCUSHARE30Core(SettingsStore& store)
    : m_store(store), m_client(std::make_unique<WebDavClient>(repositorySiteFromSettings(store))) {}

void frmDOCUSHARE30Core::setRunner(Runner r) {
    runner() = std::move(r);
}

// With no runner, the settings answer in place of a window, and logon failures come back as a
// failed hand-over.
int frmDOCUSHARE30Core::execWidget(QWidget* parent) {
    if (runner())
        return runner()(*this, parent);
    // Without a window layer the answers come from the settings.
    return answerFromSettings(ui());
}

// One process-wide text, so a collection picked once is offered again to the next document even
// without Reuse.
QString& frmDOCUSHARE30Core::rememberedCollection() {
    static QString text;
    return text;
}

QString frmDOCUSHARE30Core::setting(const QString& key, const QString& fallback) const {
    return m_store.get(kSection, key, fallback);
}

bool frmDOCUSHARE30Core::flagSetting(const QString& key) const {
    return m_store.getFlag(kSection, key, false);
}

// The result is reset so that closing() can tell an untouched window from a decided one. Title
// starts as the file path and Author as the login; reused settings below may overwrite both.
bool frmDOCUSHARE30Core::open(UserInterface& ui) {
    m_result = kNoResult;
    m_frameEnabled = false;
    m_securityWarning.clear();
    ui.setBusy(true);
    fields[Title] = filePath;
    fields[Author] = m_client->site().login;

    // The logon: the server's own collection must answer with the login given.
    const QString siteProblem = m_client->checkSite();
    // A site problem such as an unusable address skips the server call; otherwise the server's
    // properties of the site root must succeed and describe a collection.
    QString why = siteProblem;
    if (why.isEmpty()) {
        // A plain HTTP connection is allowed to go on, but it is logged and its warning is kept
        // for the window.
        if (m_client->isPlainHttp()) {
            m_securityWarning = WebDavClient::plainHttpWarning(m_client->site().url);
            logLine(LogKind::Warning, m_securityWarning);
        }
        WebDavEntry root;
        const WebDavReply reply = m_client->properties(QUrl(m_client->site().url), &root);
        if (!reply.ok)
            why = reply.error;
        else if (!root.collection)
            why = QStringLiteral("%1 is not a collection of the repository.").arg(m_client->site().url);
    }
    if (!why.isEmpty()) {
        // The error names the file when there is one, for whoever reads m_error after the run.
        m_error = filePath.isEmpty() ? why : QStringLiteral("%1 was not uploaded: %2").arg(filePath, why);
        ui.setBusy(false);
        ui.message(QStringLiteral("Unable to connect to the server") + QStringLiteral("\n\n") + why, MsgIcon::None);
        return false;
    }

    // The frame is enabled only after a good logon; showCore and profile both check this.
    m_frameEnabled = true;
    fields[Collection] = rememberedCollection();
    // Each field's Reuse flag is read from the settings. Its saved value replaces the default only
    // when the flag is set, and a reused collection also becomes the remembered one.
    for (int f = Collection; f < FieldCount; ++f) {
        const QString name = fieldName(Field(f));
        reuse[f] = flagSetting(QStringLiteral("ReuseDocushare") + name);
        if (!reuse[f])
            continue;
        fields[f] = setting(QStringLiteral("Docushare") + name);
        if (f == Collection)
            rememberedCollection() = fields[f];
    }
    for (int i = 0; i < kCustomRows; ++i) {
        CustomRow& row = custom[size_t(i)];
        const QString n = QString::number(i);
        row.name = setting(QStringLiteral("DocushareCustomName") + n);
        // setCustomType clears the value and sets a default length, so it runs before the saved
        // length and value are applied. Otherwise the default would overwrite them.
        setCustomType(i, setting(QStringLiteral("DocushareCustomType") + n, QStringLiteral("String")));
        row.length = setting(QStringLiteral("DocushareCustomLength") + n, QStringLiteral("0"));
        row.reuse = flagSetting(QStringLiteral("ReuseDocushareCustomField") + n);
        // A reused Boolean value is read as a flag, with false when it is not one. Other types
        // keep the saved text.
        if (row.reuse) {
            const QString value = setting(QStringLiteral("DocushareCustomValue") + n);
            if (row.booleanShown)
                row.trueSelected = parseFlag(value).value_or(false);
            else
                row.value = value;
        }
    }
    ui.setBusy(false);
    return true;
}

// For example, a title "Reports" and a handle "/r/" give "Reports", the blanks, then "- /r/".
QString frmDOCUSHARE30Core::collectionText(const QString& title, const QString& handle) {
    return title + QString(kCollectionBlanks, QLatin1Char(' ')) + QStringLiteral("- ") + handle;
}

// The search uses the last " - ", so a title that itself contains " - " still yields the handle.
// For example, "A - B   - /r/" gives "/r/". Text with no " - " is returned whole, trimmed.
QString frmDOCUSHARE30Core::handleOf(const QString& text) {
    const qsizetype p = text.lastIndexOf(QStringLiteral(" - "));
    // The characters after the last " - ": a blank and the handle; the blank is not part of it.
    return (p < 0 ? text : text.mid(p + 2)).trimmed();
}

// The choice also becomes the remembered collection for the next window.
void frmDOCUSHARE30Core::chooseCollection(const QString& title, const QString& handle) {
    fields[Collection] = collectionText(title, handle);
    rememberedCollection() = fields[Collection];
}

// The browser starts at the site root. A choice is taken only when the modal run and the browser
// both report 1.
void frmDOCUSHARE30Core::browse(UserInterface& ui) {
    frmCollectionBrowserCore browser(*m_client, QUrl(m_client->site().url));
    if (ui.showModal(browser) != 1 || browser.result() != 1)
        return;
    chooseCollection(browser.chosen().displayName, browser.chosen().path);
}

// Rows outside 0 to kCustomRows-1 are ignored.
void frmDOCUSHARE30Core::setCustomType(int row, const QString& type) {
    if (row < 0 || row >= kCustomRows)
        return;
    CustomRow& r = custom[size_t(row)];
    const TypeRow* t = typeRow(type);
    // An unknown type falls back to String, and the table entry is then looked up again for
    // String, so t is set when the lengths are read below.
    r.type = t ? QString::fromLatin1(t->name) : QStringLiteral("String");
    if (!t)
        t = typeRow(r.type);
    // Any type change drops the old value, which may not suit the new type.
    r.value.clear();
    // Boolean has no length, so its box is disabled and the True/False pair starts on False.
    if (r.type == QLatin1String("Boolean")) {
        r.booleanShown = true;
        r.length = QStringLiteral("0");
        r.lengthEnabled = false;
        r.trueSelected = false;
    } else {
        r.booleanShown = false;
        r.length = QString::fromLatin1(row == 0 ? t->length0 : t->length);
        r.lengthEnabled = true;
    }
}

// Plain fields refuse only the double quote, with a beep.
frmDOCUSHARE30Core::Key frmDOCUSHARE30Core::textKey(QChar key) {
    return key == QLatin1Char('"') ? Key::RefuseWithBeep : Key::Accept;
}

// Rows outside the range refuse every key.
frmDOCUSHARE30Core::Key frmDOCUSHARE30Core::customValueKey(int row, QChar key) const {
    if (row < 0 || row >= kCustomRows)
        return Key::Refuse;
    const CustomRow& r = custom[size_t(row)];
    return customValueKey(r.type, r.length, r.value, key);
}

frmDOCUSHARE30Core::Key frmDOCUSHARE30Core::customValueKey(const QString& type,
                                                           const QString& length,
                                                           const QString& text,
                                                           QChar key) {
    // The check is made against the text before the key. With length "30" and 30 characters typed,
    // only Backspace is accepted and any other key beeps. A length of "", "0" or text that is not
    // a number gives a limit of 0, so every key but Backspace beeps for String, URL, Integer and
    // Float.
    const bool atLimit = text.size() >= lengthLimit(length);
    const bool backspace = key == kBackspace;
    if (type == QLatin1String("Boolean"))
        return Key::Accept;
    if (type == QLatin1String("String") || type == QLatin1String("URL")) {
        if (atLimit)
            return backspace ? Key::Accept : Key::RefuseWithBeep;
        // In String and URL values a double quote is dropped without a beep, unlike in the plain
        // fields.
        return key == QLatin1Char('"') ? Key::Refuse : Key::Accept;
    }
    const bool sign = key == QLatin1Char('+') || key == QLatin1Char('-');
    if (type == QLatin1String("Integer")) {
        if (atLimit)
            return backspace ? Key::Accept : Key::RefuseWithBeep;
        if (isDigit(key) || backspace)
            return Key::Accept;
        // A sign is allowed only as the first character: "" plus '-' is accepted, while "5" plus
        // '-' beeps.
        if (sign)
            return text.isEmpty() ? Key::Accept : Key::RefuseWithBeep;
        return Key::RefuseWithBeep;
    }
    if (type == QLatin1String("Float")) {
        if (atLimit)
            return backspace ? Key::Accept : Key::RefuseWithBeep;
        // A point after the first character (a leading one does not count).
        const qsizetype point = text.indexOf(QLatin1Char('.'), 1);
        if (isDigit(key)) {
            // A digit is refused once two decimals follow the point. For example, "12.3" has its
            // point at 2, and 4 - 3 = 1, so a digit is accepted; "12.34" has its point at 2, and 5
            // - 3 = 2, so a further digit beeps.
            const bool twoDecimals = point >= 1 && point == text.size() - 3;
            return twoDecimals ? Key::RefuseWithBeep : Key::Accept;
        }
        if (backspace)
            return Key::Accept;
        if (sign)
            return text.isEmpty() ? Key::Accept : Key::RefuseWithBeep;
        // A point needs some text before it and no point already past the first character. "12"
        // accepts it, while "" and "1.2" beep.
        if (key == QLatin1Char('.'))
            return !text.isEmpty() && point < 1 ? Key::Accept : Key::RefuseWithBeep;
        // Any other key in a Float value is dropped silently; an unknown type refuses every key.
        return Key::Refuse;
    }
    return Key::Refuse;
}

// Builds the custom properties in row order. The first bad row shows a message, sets ok to false
// and returns an empty list, so profile stops before any upload.
QList<WebDavProperty> frmDOCUSHARE30Core::customProperties(UserInterface& ui, bool* ok) const {
    QList<WebDavProperty> props;
    *ok = true;
    for (int i = 0; i < kCustomRows; ++i) {
        const CustomRow& r = custom[size_t(i)];
        const QString name = r.name.trimmed();
        // A row with no name is left out whatever its value.
        if (name.isEmpty())
            continue;
        if (!WebDavClient::isPropertyName(name)) {
            ui.message(QStringLiteral("The custom field name \"%1\" cannot be used: it may hold letters, digits, "
                                      "\"-\", \"_\" and \".\" and must begin with a letter.")
                           .arg(name),
                       MsgIcon::Exclamation);
            *ok = false;
            return {};
        }
        // A named Boolean row is always sent, as "true" or "false".
        if (r.type == QLatin1String("Boolean")) {
            props.append(
                {repository::kCustom, name, r.trueSelected ? QStringLiteral("true") : QStringLiteral("false")});
            continue;
        }
        // An empty non-Boolean value sends no property.
        if (r.value.isEmpty())
            continue;
        QString value = r.value;
        bool good = true;
        if (r.type == QLatin1String("Integer")) {
            const qlonglong n = r.value.toLongLong(&good);
            // The value must fit in 32 bits and is rewritten in plain form. For example, "+007" is
            // sent as "7", and "3000000000" is rejected.
            good = good && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
            value = QString::number(n);
        } else if (r.type == QLatin1String("Float")) {
            const double d = r.value.toDouble(&good);
            // A Float is rewritten with 15 significant digits, so "1.50" is sent as "1.5".
            value = QString::number(d, 'g', 15);
        }
        if (!good) {
            ui.message(
                QStringLiteral("The value of the custom field \"%1\" is not a %2: %3")
                    .arg(name,
                         r.type == QLatin1String("Integer") ? QStringLiteral("whole number") : QStringLiteral("number"),
                         r.value),
                MsgIcon::Exclamation);
            *ok = false;
            return {};
        }
        props.append({repository::kCustom, name, value});
    }
    return props;
}

// On failure, the error and the reply's code are kept. m_failure is shown in the failure message.
bool frmDOCUSHARE30Core::uploadOne(const QString& file,
                                   const QUrl& target,
                                   const QList<WebDavProperty>& props,
                                   QString* error) {
    WebDavReply reply = m_client->upload(file, target);
    if (!reply.ok) {
        *error = reply.error;
        m_failure = reply.code();
        return false;
    }
    reply = m_client->setProperties(target, props);
    if (!reply.ok) {
        *error = reply.error;
        m_failure = reply.code();
        // An item without its profile is not filed: take it back so that a new attempt finds the place free.
        m_client->remove(target);
        return false;
    }
    return true;
}

// Returns false when the user can still correct the input: the window stays open and nothing is
// uploaded. Returns true once an upload has been tried, with the outcome in m_result.
bool frmDOCUSHARE30Core::profile(UserInterface& ui) {
    if (!m_frameEnabled)
        return false;
    // Only the collection is required; every other field may be empty.
    if (fields[Collection].trimmed().isEmpty()) {
        ui.message(QStringLiteral("Please choose the collection you are saving into"), MsgIcon::Exclamation);
        return false;
    }
    bool customOk = true;
    const QList<WebDavProperty> customProps = customProperties(ui, &customOk);
    if (!customOk)
        return false;

    const QUrl collection = QUrl(m_client->site().url).resolved(QUrl(handleOf(fields[Collection])));
    QList<WebDavProperty> props = {
        {repository::kDublinCore, QStringLiteral("title"), fields[Title]},
        {repository::kDublinCore, QStringLiteral("creator"), fields[Author]},
        {repository::kDcTerms, QStringLiteral("abstract"), fields[Summary].left(kSummaryMax)},
        {repository::kDublinCore, QStringLiteral("description"), fields[Description]},
        {repository::kDublinCore, QStringLiteral("subject"), fields[Keywords]},
    };
    props += customProps;

    ui.setBusy(true);
    m_failure = 0;
    // The document is named after the local file, inside the chosen collection.
    const QUrl target = WebDavClient::member(collection, QFileInfo(filePath).fileName());
    QString error;
    bool done = uploadOne(filePath, target, props, &error);
    // The OCR text goes beside the document, pointing to it.
    if (done && !ocrTextFile.isEmpty() && QFileInfo::exists(ocrTextFile)) {
        const QUrl text = WebDavClient::member(collection, QFileInfo(ocrTextFile).fileName());
        const QList<WebDavProperty> textProps = {
            {repository::kDublinCore, QStringLiteral("title"), fields[Title] + QStringLiteral(" (OCR text)")},
            {repository::kDublinCore, QStringLiteral("creator"), fields[Author]},
            {repository::kDublinCore, QStringLiteral("relation"), target.toString(QUrl::RemoveUserInfo)},
        };
        // If the OCR text cannot be filed, the document is taken back as well, so either both are
        // filed or neither is.
        if (!uploadOne(ocrTextFile, text, textProps, &error)) {
            m_client->remove(target);
            done = false;
        }
    }
    ui.setBusy(false);
    // A failed upload still returns true, so the window closes, and the result tells the caller
    // that the hand-over failed.
    if (!done) {
        m_error = QStringLiteral("%1 was not uploaded: %2").arg(filePath, error);
        ui.message(QStringLiteral("objFileItem.DSUpload failed with result: ") + QString::number(m_failure) +
                       QStringLiteral("\n\n") + m_error,
                   MsgIcon::None);
        m_result = kHandOverFailed;
        return true;
    }
    // m_uploaded is set only on success, and the error is cleared.
    m_uploaded = target;
    m_error.clear();
    logLine(LogKind::Info, QStringLiteral("%1 uploaded to %2").arg(filePath, target.toString(QUrl::RemoveUserInfo)));
    m_result = kHandedOver;
    return true;
}

// A window closed without profiling counts as cancelled. A result already set, whether handed over
// or failed, is kept.
void frmDOCUSHARE30Core::closing() {
    if (m_result == kNoResult)
        m_result = kHandOverCancelled;
    // Reuse flags are always saved, but a field's value is saved only when it is reused, so a
    // cleared flag keeps the last saved value.
    for (int f = Collection; f < FieldCount; ++f) {
        const QString name = fieldName(Field(f));
        m_store.save(kSection, QStringLiteral("ReuseDocushare") + name, flagText(reuse[f]));
        if (reuse[f])
            m_store.save(kSection, QStringLiteral("Docushare") + name, fields[f]);
    }
    // Each custom row's name, type and length are saved whether or not Reuse is checked. A reused
    // Boolean value is saved as a flag.
    for (int i = 0; i < kCustomRows; ++i) {
        const CustomRow& row = custom[size_t(i)];
        const QString n = QString::number(i);
        m_store.save(kSection, QStringLiteral("DocushareCustomName") + n, row.name);
        m_store.save(kSection, QStringLiteral("DocushareCustomType") + n, row.type);
        m_store.save(kSection, QStringLiteral("DocushareCustomLength") + n, row.length);
        m_store.save(kSection, QStringLiteral("ReuseDocushareCustomField") + n, flagText(row.reuse));
        if (row.reuse)
            m_store.save(kSection, QStringLiteral("DocushareCustomValue") + n,
                         row.booleanShown ? flagText(row.trueSelected) : row.value);
    }
}

// The collection argument wins, then the remembered or reused collection that open set, then the
// separate collection setting.
int frmDOCUSHARE30Core::answerFromSettings(UserInterface& ui, const QString& collection) {
    // Without a window nobody can put a failed logon or a missing collection right: the
    // attempt failed, and the run keeps the document and says so.
    if (!open(ui)) {
        // open has already shown its message.
        m_result = kHandOverFailed;
        return m_result;
    }
    if (!collection.trimmed().isEmpty())
        fields[Collection] = collection.trimmed();
    if (fields[Collection].trimmed().isEmpty())
        fields[Collection] = setting(QStringLiteral("DocushareCollection"));
    // A false from profile means the input was wrong, such as a missing collection or a bad custom
    // value. Without a window nobody can correct it, so the hand-over fails.
    if (!profile(ui))
        m_result = kHandOverFailed;
    return m_result;
}

}  // namespace pagora
