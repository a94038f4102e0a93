// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QString>
#include <QVector>

namespace pagora {

class AnnotationSession;

// The rules of the layers window frmLayers ("Annotation Layers"): the page's listed layers with
// their ticks (shown layers; in edit mode the page's record), Show All, Hide All and Show Last
// Only. The window draws the rows and passes clicks in.
class frmLayersCore : public QObject {
    Q_OBJECT
  public:
    struct Row {
        QString date;
        QString userId;
        int handle = 0;
        int number = 0;
        bool ticked = false;
    };

    explicit frmLayersCore(AnnotationSession& session, QObject* parent = nullptr);
    QString windowName() const { return QStringLiteral("frmLayers"); }

    // lxRefreshLayers: the list built again from the page's layers.
    void lxRefreshLayers(bool dontChangeFocus = false);
    const QVector<Row>& rows() const { return m_rows; }
    int tickedCount() const { return m_ticked; }
    bool showAllEnabled() const { return m_showAll; }
    bool hideAllEnabled() const { return m_hideAll; }

    // A row's check box set or cleared; a click on the row turns its tick over.
    void setTicked(int row, bool on);
    void rowClicked(int row);
    void showAll();
    void hideAll();
    // Burn-in: only the last row's layer shown.
    void showLastOnly();

  Q_SIGNALS:
    void changed();
    // The focus goes to the hidden box that holds it (txtDummy).
    void focusToDummy();

  private:
    void tick(Row& row, bool on);
    void setButtons();

    AnnotationSession& m_session;
    QVector<Row> m_rows;
    int m_ticked = 0;
    bool m_showAll = false;
    bool m_hideAll = true;
    bool m_rebuilding = false;
};

}  // namespace pagora
