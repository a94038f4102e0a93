// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/frmProfile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/UserInterface.h"
#include "dms/frmProfileCore.h"

namespace pagora {

frmProfile::frmProfile(frmProfileCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmProfile"));
    setWindowTitle(frmProfileCore::title());
    auto* heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("lblLibrary"));
    heading->setText(
        QStringLiteral("Library: %1\nFile: %2")
            .arg(core.library.isEmpty() ? QStringLiteral("-") : core.library, QFileInfo(core.file).fileName()));
    m_name = new QLineEdit(core.fields.name, this);
    m_name->setObjectName(QStringLiteral("txtDocName"));
    m_name->setMaxLength(frmProfileCore::kMaxName);
    m_author = new QLineEdit(core.fields.author, this);
    m_author->setObjectName(QStringLiteral("txtAuthor"));
    auto* typist = new QLineEdit(core.fields.typist, this);
    typist->setObjectName(QStringLiteral("txtTypist"));
    typist->setReadOnly(true);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cboDocType"));
    m_type->setEditable(true);
    m_type->addItems(frmProfileCore::documentTypes());
    m_type->setCurrentText(core.fields.type);
    auto* application = new QLineEdit(core.fields.application, this);
    application->setObjectName(QStringLiteral("txtApplication"));
    application->setReadOnly(true);
    m_comment = new QPlainTextEdit(core.fields.comment, this);
    m_comment->setObjectName(QStringLiteral("txtComment"));
    m_comment->setFixedHeight(70);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Document &name:"), m_name);
    form->addRow(QStringLiteral("&Author:"), m_author);
    form->addRow(QStringLiteral("Typist:"), typist);
    form->addRow(QStringLiteral("Document &type:"), m_type);
    form->addRow(QStringLiteral("Application:"), application);
    form->addRow(QStringLiteral("&Comment:"), m_comment);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(ok, &QPushButton::clicked, this, [this] {
        m_core.fields.name = m_name->text();
        m_core.fields.author = m_author->text();
        m_core.fields.type = m_type->currentText();
        m_core.fields.comment = m_comment->toPlainText();
        if (m_core.ok(ui()))
            accept();
        else
            m_name->setFocus();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(440);
    m_name->selectAll();
}

void frmProfile::registerWindow() {
    frmProfileCore::setRunner([](frmProfileCore& core, QWidget* parent) {
        frmProfile w(core, parent);
        if (w.exec() != QDialog::Accepted)
            core.cancel();
        return core.result();
    });
}

}  // namespace pagora
