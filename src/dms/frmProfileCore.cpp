// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/frmProfileCore.h"

namespace pagora {

namespace {
frmProfileCore::Runner& runner() {
    static frmProfileCore::Runner r;
    return r;
}

bool hasControl(const QString& text) {
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}
}  // namespace

void frmProfileCore::setRunner(Runner r) {
    runner() = std::move(r);
}

int frmProfileCore::execWidget(QWidget* parent) {
    // Without a window layer (a headless tool) nothing can be asked: cancelled.
    return runner() ? runner()(*this, parent) : int(kDmsCancelled);
}

const QStringList& frmProfileCore::documentTypes() {
    static const QStringList types = {QStringLiteral("DOC"),     QStringLiteral("LETTER"), QStringLiteral("FORM"),
                                      QStringLiteral("INVOICE"), QStringLiteral("REPORT"), QStringLiteral("CONTRACT")};
    return types;
}

QString frmProfileCore::check(const DmsProfileFields& f) {
    const QString name = f.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Please enter a document name.");
    if (name.size() > kMaxName)
        return QStringLiteral("The document name may have at most %1 characters.").arg(kMaxName);
    if (f.author.trimmed().isEmpty())
        return QStringLiteral("Please enter the author.");
    for (const QString* t : {&f.name, &f.author, &f.typist, &f.type, &f.application, &f.comment})
        if (hasControl(*t))
            return QStringLiteral("The profile may not contain control characters.");
    return {};
}

bool frmProfileCore::ok(UserInterface& ui) {
    fields.name = fields.name.trimmed();
    fields.author = fields.author.trimmed().toUpper();
    fields.type = fields.type.trimmed().toUpper();
    const QString wrong = check(fields);
    if (!wrong.isEmpty()) {
        ui.warn(wrong);
        return false;
    }
    m_result = kDmsFiled;
    return true;
}

}  // namespace pagora
