// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/RecordsDialogWindows.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/UserInterface.h"
#include "connectors/RecordsDialogCores.h"

namespace pagora {

namespace {

// OK is the default button, so Enter triggers it. Only "rejected" is wired here: each caller
// connects "accepted" itself, so it can refuse to close, for example when no row is selected.
QDialogButtonBox* okCancel(QDialog* d) {
    auto* buttons = new QDialogButtonBox(d);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

// Lists the type names in the same order as core.types, so a row number is also an index into
// types. Returns 1 when accepted and 2 otherwise, as the cores promise.
int runTypes(frmRecordTypesCore& core, QWidget* parent) {
    QDialog d(parent);
    d.setObjectName(core.windowName());
    d.setWindowTitle(frmRecordTypesCore::title());
    auto* list = new QListWidget(&d);
    list->setObjectName(QStringLiteral("lstTypes"));
    for (const RecordTypeInfo& t : core.types)
        list->addItem(t.name);
    // Preselects the first row, so that OK on an unchanged list picks the first type. With an
    // empty list there is no row and OK does nothing.
    if (!core.types.empty())
        list->setCurrentRow(0);
    auto* buttons = okCancel(&d);
    // The lambdas capture the stack dialog and the core by reference; this works because they can
    // only fire inside d.exec() below.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        core.chosen = list->currentRow();
        if (core.chosen >= 0)
            d.accept();
    });
    // A double click accepts at once, without the row check that the OK path makes.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &d, [&] {
        core.chosen = list->currentRow();
        d.accept();
    });
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(QStringLiteral("Record types of the records store:"), &d));
    layout->addWidget(list);
    layout->addWidget(buttons);
    d.resize(320, 300);
    return d.exec() == QDialog::Accepted ? 1 : 2;
}

// Shows one of two layouts, chosen by core.picking: a text field for the search text, or a list of
// the results to pick one from. Returns 1 on OK and 2 otherwise.
int runSearch(frmRecordSearchCore& core, QWidget* parent) {
    QDialog d(parent);
    d.setObjectName(core.windowName());
    d.setWindowTitle(frmRecordSearchCore::title());
    auto* layout = new QVBoxLayout(&d);
    auto* buttons = okCancel(&d);
    if (!core.picking) {
        auto* text = new QLineEdit(core.text, &d);
        text->setObjectName(QStringLiteral("txtSearch"));
        text->setPlaceholderText(QStringLiteral("Title or record number (empty: every record)"));
        layout->addWidget(new QLabel(QStringLiteral("Find records whose title or number holds:"), &d));
        layout->addWidget(text);
        // The typed text is copied back only on OK, so cancelling leaves core.text as it was.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
            core.text = text->text();
            d.accept();
        });
        d.resize(380, 110);
    } else {
        // No row is preselected here, so OK keeps the dialog open until the user selects a result.
        auto* list = new QListWidget(&d);
        list->setObjectName(QStringLiteral("lstFound"));
        for (const RecordInfo& r : core.results)
            list->addItem(frmRecordSearchCore::line(r));
        layout->addWidget(new QLabel(QStringLiteral("Pick one record:"), &d));
        layout->addWidget(list);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
            core.chosen = list->currentRow();
            if (core.chosen >= 0)
                d.accept();
        });
        d.resize(420, 320);
    }
    layout->addWidget(buttons);
    return d.exec() == QDialog::Accepted ? 1 : 2;
}

// Only the title can be edited; the type, date and notes are shown read-only.
int runProperties(frmRecordPropertiesCore& core, QWidget* parent) {
    QDialog d(parent);
    d.setObjectName(core.windowName());
    d.setWindowTitle(frmRecordPropertiesCore::title());
    auto* title = new QLineEdit(core.draft.title, &d);
    title->setObjectName(QStringLiteral("txtTitle"));
    auto* type = new QLineEdit(core.typeName, &d);
    type->setReadOnly(true);
    auto* date = new QLineEdit(core.draft.date, &d);
    date->setReadOnly(true);
    // The notes carry what the program wrote: shown, not edited.
    auto* notes =
        new QPlainTextEdit(QString(core.draft.notes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), &d);
    notes->setObjectName(QStringLiteral("txtNotes"));
    notes->setReadOnly(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Document:"), new QLabel(QFileInfo(core.file).fileName(), &d));
    form->addRow(QStringLiteral("Record type:"), type);
    form->addRow(QStringLiteral("&Title:"), title);
    form->addRow(QStringLiteral("Date:"), date);
    form->addRow(QStringLiteral("&Notes:"), notes);
    auto* buttons = okCancel(&d);
    // The typed title is stored first, then core.ok() trims and checks it. When the title is
    // blank, ok() warns the user and the dialog stays open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        core.draft.title = title->text();
        if (core.ok(ui()))
            d.accept();
    });
    auto* layout = new QVBoxLayout(&d);
    layout->addLayout(form);
    layout->addWidget(buttons);
    d.resize(460, 320);
    return d.exec() == QDialog::Accepted ? 1 : 2;
}

}  // namespace

// Until this runs, every core's execWidget returns 2, which counts as cancelled.
void registerRecordsDialogWindows() {
    frmRecordTypesCore::setRunner(runTypes);
    frmRecordSearchCore::setRunner(runSearch);
    frmRecordPropertiesCore::setRunner(runProperties);
}

}  // namespace pagora
