// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/frmActions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "startup/ShellWindows.h"

namespace pagora {

frmActions::frmActions(frmActionsCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setWindowTitle(frmActionsCore::caption());
    setObjectName(QStringLiteral("frmActions"));
    build();
    m_core.changed = [this] { refresh(); };
    refresh();
}

frmActions::~frmActions() {
    m_core.changed = nullptr;
}

template <class W>
W* frmActions::add(ActCtl name, W* widget) {
    widget->setObjectName(controlName(name));
    m_widgets.insert(name, widget);
    return widget;
}

QLineEdit* frmActions::addText(ActCtl name) {
    auto* e = add(name, new QLineEdit);
    e->setMaxLength(frmActionsCore::maxLength(name));
    e->installEventFilter(this);
    connect(e, &QLineEdit::textEdited, this, [this, name](const QString& t) { m_core.setText(name, t); });
    connect(e, &QLineEdit::editingFinished, this, [this, name] {
        if (!m_refreshing)
            m_core.validate(name);
    });
    return e;
}

void frmActions::build() {
    auto checkBox = [this](ActCtl name) {
        auto* c = add(name, new QCheckBox);
        connect(c, &QCheckBox::clicked, this, [this, name](bool on) { m_core.setChecked(name, on); });
        return c;
    };
    auto option = [this](ActGroup group, int index) {
        const ActCtl name = optionControl(group, index);
        auto* r = add(name, new QRadioButton);
        r->setAutoExclusive(false);  // the core decides which one is on
        connect(r, &QRadioButton::clicked, this, [this, group, index] { m_core.clickOption(group, index); });
        return r;
    };
    auto combo = [this](ActCtl name) {
        auto* c = add(name, new QComboBox);
        connect(c, &QComboBox::activated, this, [this, name](int i) { m_core.selectItem(name, i); });
        return c;
    };
    auto button = [this](ActCtl name) {
        auto* b = add(name, new QPushButton);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, name] { m_core.click(name); });
        return b;
    };
    auto label = [this](ActCtl name) { return add(name, new QLabel); };

    // The settings scroll when the screen is too small for them (a small screen,
    // a large scale); Save, Scan and Exit stay in view below them.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrSettings"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget;
    auto* root = new QVBoxLayout(m_content);
    root->setContentsMargins(0, 0, 0, 0);

    // What the scan does.
    auto* top = new QHBoxLayout;
    auto* actions = new QGroupBox;
    auto* al = new QGridLayout(actions);
    al->addWidget(option(ActGroup::Option, 1), 0, 0);
    al->addWidget(option(ActGroup::Option, 0), 1, 0);
    al->addWidget(option(ActGroup::Option, 2), 2, 0);
    al->addWidget(option(ActGroup::Option, 3), 3, 0);
    al->addWidget(label(ActCtl::LblPagesToScan), 0, 1);
    al->addWidget(addText(ActCtl::TxtPagesToScan), 0, 2);
    al->addWidget(label(ActCtl::LblStartingPage), 1, 1);
    al->addWidget(addText(ActCtl::TxtStartingPage), 1, 2);
    al->addWidget(checkBox(ActCtl::ChkCloseTwain), 2, 1, 1, 2);
    al->addWidget(checkBox(ActCtl::ChkShowTWAIN), 3, 1, 1, 2);
    top->addWidget(actions, 1);

    auto* jobTypes = new QVBoxLayout;
    jobTypes->addWidget(label(ActCtl::LblSettings));
    auto* list = add(ActCtl::LstSettings, new QListWidget);
    list->setMinimumHeight(90);
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_refreshing && row >= 0)
            m_core.selectItem(ActCtl::LstSettings, row);
    });
    jobTypes->addWidget(list);
    auto* jtButtons = new QHBoxLayout;
    for (ActCtl b : {ActCtl::CmdNewSetting, ActCtl::CmdDeleteSetting, ActCtl::CmdExport, ActCtl::CmdImport}) {
        auto* pb = button(b);
        pb->setMaximumWidth(36);
        jtButtons->addWidget(pb);
    }
    jobTypes->addLayout(jtButtons);
    top->addLayout(jobTypes, 1);
    root->addLayout(top);

    // The scanner.
    auto* scannerRow = new QHBoxLayout;
    auto* scannerText = add(ActCtl::TxtScanner, new QLineEdit);
    scannerText->setReadOnly(true);
    scannerRow->addWidget(scannerText, 1);
    scannerRow->addWidget(button(ActCtl::CmdSelectScanner));
    root->addLayout(scannerRow);

    // The job type's scanner settings.
    auto* frame = add(ActCtl::FraTWAIN, new QGroupBox);
    auto* fl = new QGridLayout(frame);
    fl->addWidget(checkBox(ActCtl::ChkUseColour), 0, 0);
    fl->addWidget(checkBox(ActCtl::ChkUseADF), 0, 1);
    fl->addWidget(checkBox(ActCtl::ChkUseDuplex), 0, 2);
    fl->addWidget(checkBox(ActCtl::ChkUseLandscape), 0, 3);
    fl->addWidget(checkBox(ActCtl::ChkUseNMFD), 0, 4);
    fl->addWidget(label(ActCtl::LblDensity), 1, 0);
    fl->addWidget(combo(ActCtl::LstDensity), 1, 1);
    fl->addWidget(label(ActCtl::LblPaperSize), 1, 2);
    fl->addWidget(combo(ActCtl::LstPaperSize), 1, 3);
    fl->addWidget(label(ActCtl::LblCustom), 2, 0, 1, 2);
    fl->addWidget(addText(ActCtl::TxtCustomHeight), 2, 2);
    fl->addWidget(addText(ActCtl::TxtCustomWidth), 2, 3);
    fl->addWidget(label(ActCtl::LblBrightness), 3, 0);
    fl->addWidget(addText(ActCtl::TxtBrightness), 3, 1);
    fl->addWidget(label(ActCtl::LblContrast), 3, 2);
    fl->addWidget(addText(ActCtl::TxtContrast), 3, 3);
    auto* onTheFly = new QHBoxLayout;
    for (ActCtl c : {ActCtl::ChkIERotateLeft90, ActCtl::ChkIERotateRight90, ActCtl::ChkIEDeskew,
                     ActCtl::ChkIEDespeckle1, ActCtl::ChkIEDespeckle3, ActCtl::ChkIEDeleteBlankPages})
        onTheFly->addWidget(checkBox(c));
    fl->addLayout(onTheFly, 4, 0, 1, 5);
    fl->addWidget(label(ActCtl::LblKFI), 5, 0, 1, 2);
    fl->addWidget(combo(ActCtl::LstKFI), 5, 2, 1, 3);
    root->addWidget(frame);

    // Batch scanning and separation.
    auto* batch = new QGroupBox;
    auto* bl = new QGridLayout(batch);
    bl->addWidget(checkBox(ActCtl::ChkUseBatchScanning), 0, 0, 1, 2);
    auto* sep = add(ActCtl::FraBatchScanning, new QWidget);
    auto* sl = new QGridLayout(sep);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(option(ActGroup::Separator, 1), 0, 0);
    sl->addWidget(option(ActGroup::Separator, 0), 0, 1);
    sl->addWidget(addText(ActCtl::TxtFixedPageCount), 0, 2);
    sl->addWidget(option(ActGroup::Separator, 2), 0, 3);
    sl->addWidget(combo(ActCtl::LstPatchSeparator), 0, 4);
    sl->addWidget(checkBox(ActCtl::ChkUseBarcodeAsFilename), 1, 0);
    sl->addWidget(combo(ActCtl::LstBarcodes), 1, 1, 1, 2);
    auto* loc = new QHBoxLayout;
    for (int i = 0; i < 4; ++i)
        loc->addWidget(option(ActGroup::BarcodeLocation, i));
    sl->addLayout(loc, 1, 3);
    bl->addWidget(sep, 1, 0, 1, 2);
    root->addWidget(batch);
    root->addStretch(1);
    scroll->setWidget(m_content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(ActCtl::CmdSaveSettings));
    buttons->addStretch(1);
    auto* scan = button(ActCtl::CmdScanDelete);
    scan->setDefault(true);
    buttons->addWidget(scan);
    buttons->addWidget(button(ActCtl::CmdExit));
    outer->addLayout(buttons);
}

QSize frmActions::sizeHint() const {
    // Everything in view without scrolling; placing the window makes it smaller
    // where the screen is smaller.
    const QSize content = m_content->sizeHint();
    const QMargins m = layout()->contentsMargins();
    const QWidget* scan = m_widgets.value(ActCtl::CmdScanDelete);
    const int buttons = scan ? scan->sizeHint().height() : 0;
    return QSize(content.width() + m.left() + m.right(),
                 content.height() + layout()->spacing() + buttons + m.top() + m.bottom());
}

void frmActions::refresh() {
    m_refreshing = true;
    for (auto it = m_widgets.constBegin(); it != m_widgets.constEnd(); ++it) {
        const FormControl& s = m_core.control(it.key());
        QWidget* w = it.value();
        const QSignalBlocker block(w);
        w->setEnabled(s.enabled);
        w->setVisible(s.visible);
        w->setToolTip(s.toolTip);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->text() != s.text)
                e->setText(s.text);
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            c->setText(s.caption);
            c->setChecked(s.checked);
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            r->setText(s.caption);
            r->setChecked(s.checked);
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            b->setText(s.caption);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setText(s.caption);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            g->setTitle(s.caption);
        } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
            QStringList now;
            for (int i = 0; i < cb->count(); ++i)
                now << cb->itemText(i);
            if (now != s.items) {
                cb->clear();
                cb->addItems(s.items);
            }
            cb->setCurrentIndex(s.index);
        } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
            QStringList now;
            for (int i = 0; i < lw->count(); ++i)
                now << lw->item(i)->text();
            if (now != s.items) {
                lw->clear();
                lw->addItems(s.items);
            }
            lw->setCurrentRow(s.index);
        }
    }
    m_refreshing = false;
    const std::optional<ActCtl> focus = m_core.focusControl();
    if (focus && focus != m_lastFocus) {
        m_lastFocus = focus;
        if (QWidget* w = m_widgets.value(*focus))
            w->setFocus();
    }
    if (m_core.closeRequested() && isVisible())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                accept();
        });
}

bool frmActions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* e = qobject_cast<QLineEdit*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const std::optional<ActCtl> box = e ? actionsControl(e->objectName()) : std::nullopt;
        if (box && text.size() == 1 && text[0].isPrint()) {
            switch (frmActionsCore::filterKey(*box, text[0], e->text())) {
                case frmActionsCore::KeyVerdict::Accept:
                    break;
                case frmActionsCore::KeyVerdict::Beep:
                    QApplication::beep();
                    return true;
                case frmActionsCore::KeyVerdict::Drop:
                    return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmActions::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!m_placed) {
        m_placed = true;
        resize(sizeHint());  // not the two thirds of the screen a window gets by itself
        restoreWindowPlacement(this, QStringLiteral("Actions"));
    }
    QTimer::singleShot(0, this, [this] {
        m_core.activate();
        if (auto* pages = qobject_cast<QLineEdit*>(m_widgets.value(ActCtl::TxtPagesToScan)))
            pages->selectAll();
        if (QWidget* scan = m_widgets.value(ActCtl::CmdScanDelete))
            scan->setFocus();
    });
}

void frmActions::done(int result) {
    if (!m_unloaded) {
        m_unloaded = true;
        saveWindowPlacement(this, QStringLiteral("Actions"));
        m_core.unload();
    }
    QDialog::done(result);
}

void frmActions::reject() {
    // Esc and the window's close box: Exit.
    m_core.click(ActCtl::CmdExit);
    QDialog::reject();
}

}  // namespace pagora
