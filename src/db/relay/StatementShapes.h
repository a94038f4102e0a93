// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace pagora {

// The statements a secured relay accepts: the shapes of everything the workstations
// send, with the places where values go marked. A statement is compared token by
// token (names without regard to case, blanks and line breaks ignored); a value
// place takes one literal only (a quoted text, a number, or NULL), never an
// expression, so nothing can be added to a statement through its values.
//
// The shapes come from the files src/db/relay/shapes/*.txt, built into the relay;
// each area of the program keeps its own file. One shape per line:
//   # a comment
//   SELECT VALUE FROM DOCSADM.PA_CONFIG WHERE SETTING = ?
//   @PAGORA_ADMIN UPDATE DOCSADM.PA_CONFIG SET VALUE = ? WHERE SETTING = ?
//   SELECT NAME FROM DOCSADM.PA_BATCH [ WHERE NAME = ? ] ORDER BY { NAME | CREATED } [ , NAME ]*
// Marks: ?  one value;  [ ... ]  may be left out;  [ ... ]*  may come any number of
// times;  { a | b }  one of the choices;  a backslash at the end of a line  the shape goes
// on in the next line;  @GROUP words in front  only members of one of those groups may
// send the statement (the others get an error reply).
class StatementShapes {
  public:
    StatementShapes();
    ~StatementShapes();
    StatementShapes(StatementShapes&&) noexcept;
    StatementShapes& operator=(StatementShapes&&) noexcept;

    // The shapes built into the relay (every file under :/relay/shapes).
    static const StatementShapes& builtIn();

    // Adds the shapes of one file; false and "area:line: reason" for a shape that cannot be read.
    bool addFile(const QString& area, const QString& text, QString* error);
    int count() const;

    struct Match {
        bool known = false;  // the statement has one of the shapes
        // Empty: anyone may send it; else the groups one of which the sender must be in.
        QStringList groups;
        QString shape;  // "area:line" of the shape it matched
        QString error;  // why it is not known (the text cannot be read), for the log
    };
    Match match(const QString& statement) const;

  private:
    struct Shape;
    std::vector<std::unique_ptr<Shape>> m_shapes;
};

}  // namespace pagora
