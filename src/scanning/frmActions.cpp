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
W* frmActions::add(const QString& name, W* widget) {
    widget->setObjectName(name);
    m_widgets.insert(name, widget);
    return widget;
}

QLineEdit* frmActions::addText(const QString& name) {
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
    auto checkBox = [this](const QString& name) {
        auto* c = add(name, new QCheckBox);
        connect(c, &QCheckBox::clicked, this, [this, name](bool on) { m_core.setChecked(name, on); });
        return c;
    };
    auto option = [this](const QString& group, int index) {
        const QString name = optionName(group, index);
        auto* r = add(name, new QRadioButton);
        r->setAutoExclusive(false);  // the core decides which one is on
        connect(r, &QRadioButton::clicked, this, [this, group, index] { m_core.clickOption(group, index); });
        return r;
    };
    auto combo = [this](const QString& name) {
        auto* c = add(name, new QComboBox);
        connect(c, &QComboBox::activated, this, [this, name](int i) { m_core.selectItem(name, i); });
        return c;
    };
    auto button = [this](const QString& name) {
        auto* b = add(name, new QPushButton);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, name] { m_core.click(name); });
        return b;
    };
    auto label = [this](const QString& name) { return add(name, new QLabel); };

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
    al->addWidget(option(QStringLiteral("optOption"), 1), 0, 0);
    al->addWidget(option(QStringLiteral("optOption"), 0), 1, 0);
    al->addWidget(option(QStringLiteral("optOption"), 2), 2, 0);
    al->addWidget(option(QStringLiteral("optOption"), 3), 3, 0);
    al->addWidget(label(QStringLiteral("lblPagesToScan")), 0, 1);
    al->addWidget(addText(QStringLiteral("txtPagesToScan")), 0, 2);
    al->addWidget(label(QStringLiteral("lblStartingPage")), 1, 1);
    al->addWidget(addText(QStringLiteral("txtStartingPage")), 1, 2);
    al->addWidget(checkBox(QStringLiteral("chkCloseTwain")), 2, 1, 1, 2);
    al->addWidget(checkBox(QStringLiteral("ChkShowTWAIN")), 3, 1, 1, 2);
    top->addWidget(actions, 1);

    auto* jobTypes = new QVBoxLayout;
    jobTypes->addWidget(label(QStringLiteral("lblSettings")));
    auto* list = add(QStringLiteral("LstSettings"), new QListWidget);
    list->setMinimumHeight(90);
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_refreshing && row >= 0)
            m_core.selectItem(QStringLiteral("LstSettings"), row);
    });
    jobTypes->addWidget(list);
    auto* jtButtons = new QHBoxLayout;
    for (const char* b : {"cmdNewSetting", "cmdDeleteSetting", "cmdExport", "cmdImport"}) {
        auto* pb = button(QLatin1String(b));
        pb->setMaximumWidth(36);
        jtButtons->addWidget(pb);
    }
    jobTypes->addLayout(jtButtons);
    top->addLayout(jobTypes, 1);
    root->addLayout(top);

    // The scanner.
    auto* scannerRow = new QHBoxLayout;
    auto* scannerText = add(QStringLiteral("txtScanner"), new QLineEdit);
    scannerText->setReadOnly(true);
    scannerRow->addWidget(scannerText, 1);
    scannerRow->addWidget(button(QStringLiteral("cmdSelectScanner")));
    root->addLayout(scannerRow);

    // The job type's scanner settings.
    auto* frame = add(QStringLiteral("fraTWAIN"), new QGroupBox);
    auto* fl = new QGridLayout(frame);
    fl->addWidget(checkBox(QStringLiteral("chkUseColour")), 0, 0);
    fl->addWidget(checkBox(QStringLiteral("chkUseADF")), 0, 1);
    fl->addWidget(checkBox(QStringLiteral("chkUseDuplex")), 0, 2);
    fl->addWidget(checkBox(QStringLiteral("chkUseLandscape")), 0, 3);
    fl->addWidget(checkBox(QStringLiteral("chkUseNMFD")), 0, 4);
    fl->addWidget(label(QStringLiteral("lblDensity")), 1, 0);
    fl->addWidget(combo(QStringLiteral("lstDensity")), 1, 1);
    fl->addWidget(label(QStringLiteral("lblPaperSize")), 1, 2);
    fl->addWidget(combo(QStringLiteral("lstPaperSize")), 1, 3);
    fl->addWidget(label(QStringLiteral("lblCustom")), 2, 0, 1, 2);
    fl->addWidget(addText(QStringLiteral("txtCustomHeight")), 2, 2);
    fl->addWidget(addText(QStringLiteral("txtCustomWidth")), 2, 3);
    fl->addWidget(label(QStringLiteral("lblBrightness")), 3, 0);
    fl->addWidget(addText(QStringLiteral("txtBrightness")), 3, 1);
    fl->addWidget(label(QStringLiteral("lblContrast")), 3, 2);
    fl->addWidget(addText(QStringLiteral("txtContrast")), 3, 3);
    auto* onTheFly = new QHBoxLayout;
    for (const char* c : {"chkIERotateLeft90", "chkIERotateRight90", "chkIEDeskew", "chkIEDespeckle1",
                          "chkIEDespeckle3", "chkIEDeleteBlankPages"})
        onTheFly->addWidget(checkBox(QLatin1String(c)));
    fl->addLayout(onTheFly, 4, 0, 1, 5);
    fl->addWidget(label(QStringLiteral("lblKFI")), 5, 0, 1, 2);
    fl->addWidget(combo(QStringLiteral("lstKFI")), 5, 2, 1, 3);
    root->addWidget(frame);

    // Batch scanning and separation.
    auto* batch = new QGroupBox;
    auto* bl = new QGridLayout(batch);
    bl->addWidget(checkBox(QStringLiteral("ChkUseBatchScanning")), 0, 0, 1, 2);
    auto* sep = add(QStringLiteral("fraBatchScanning"), new QWidget);
    auto* sl = new QGridLayout(sep);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(option(QStringLiteral("optSeparator"), 1), 0, 0);
    sl->addWidget(option(QStringLiteral("optSeparator"), 0), 0, 1);
    sl->addWidget(addText(QStringLiteral("txtFixedPageCount")), 0, 2);
    sl->addWidget(option(QStringLiteral("optSeparator"), 2), 0, 3);
    sl->addWidget(checkBox(QStringLiteral("chkUseBarcodeAsFilename")), 1, 0);
    sl->addWidget(combo(QStringLiteral("lstBarcodes")), 1, 1, 1, 2);
    auto* loc = new QHBoxLayout;
    for (int i = 0; i < 4; ++i)
        loc->addWidget(option(QStringLiteral("optBarcodeLocation"), i));
    sl->addLayout(loc, 1, 3);
    bl->addWidget(sep, 1, 0, 1, 2);
    root->addWidget(batch);
    root->addStretch(1);
    scroll->setWidget(m_content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("cmdSaveSettings")));
    buttons->addStretch(1);
    auto* scan = button(QStringLiteral("cmdScanDelete"));
    scan->setDefault(true);
    buttons->addWidget(scan);
    buttons->addWidget(button(QStringLiteral("cmdExit")));
    outer->addLayout(buttons);
}

QSize frmActions::sizeHint() const {
    // Everything in view without scrolling; placing the window makes it smaller
    // where the screen is smaller.
    const QSize content = m_content->sizeHint();
    const QMargins m = layout()->contentsMargins();
    const QWidget* scan = m_widgets.value(QStringLiteral("cmdScanDelete"));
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
    const QString focus = m_core.focusControl();
    if (!focus.isEmpty() && focus != m_lastFocus) {
        m_lastFocus = focus;
        if (QWidget* w = m_widgets.value(focus))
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
        if (e && text.size() == 1 && text[0].isPrint()) {
            switch (frmActionsCore::filterKey(e->objectName(), text[0], e->text())) {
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
        if (auto* pages = qobject_cast<QLineEdit*>(m_widgets.value(QStringLiteral("txtPagesToScan"))))
            pages->selectAll();
        if (QWidget* scan = m_widgets.value(QStringLiteral("cmdScanDelete")))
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
    m_core.click(QStringLiteral("cmdExit"));
    QDialog::reject();
}

}  // namespace pagora
