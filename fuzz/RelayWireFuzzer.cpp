// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes on either side of the relay connection.
// - as a reply: the client's reading of the counts and cells must give a grid
//   that fits the bytes, or an error, and never reserve more than the bytes allow;
// - as a byte stream to the relay, cut into pieces: the statement splitter must
//   give the same statements however the bytes arrive;
// - as a cell: a cell made safe must read back as one cell.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "db/RelayWire.h"
#include "db/SqlGrid.h"

using namespace pagora;
namespace wire = pagora::relaywire;

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

QList<QByteArray> split(const QByteArray& bytes, qsizetype piece) {
    wire::StatementSplitter splitter;
    QList<QByteArray> statements;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        splitter.append(bytes.mid(at, piece));
        while (auto s = splitter.next())
            statements << *s;
    }
    return statements;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // A reply.
    SqlGrid grid;
    const wire::ParsedReply reply = wire::parseRowReply(bytes, grid);
    if (reply.ok) {
        check(reply.rows >= 0 && reply.columns >= 0);
        check(qint64(reply.rows) * reply.columns * 2 <= bytes.size());
        check(grid.rowDimension() == reply.rows + 1 && grid.columnDimension() == reply.columns + 1);
        for (int r = 0; r < reply.rows && r < 4; ++r)
            for (int c = 0; c < reply.columns && c < 4; ++c)
                check(!grid.cell(r, c).toUtf8().contains("||"));
    } else {
        check(!reply.error.isEmpty());
        check(grid.isEmpty());
    }
    (void)wire::errorText(bytes);

    // A byte stream to the relay: the same statements whole and in pieces.
    const QList<QByteArray> whole = split(bytes, qMax<qsizetype>(1, bytes.size()));
    const qsizetype piece = size > 0 ? 1 + data[0] % 13 : 1;
    check(split(bytes, piece) == whole);

    // A cell.
    const QString cell = wire::safeCell(QString::fromUtf8(bytes.left(4096)));
    const QByteArray one = QByteArray("1||1||") + cell.toUtf8() + "||EOT__EOT";
    SqlGrid cellGrid;
    const wire::ParsedReply back = wire::parseRowReply(one, cellGrid);
    check(back.ok && back.rows == 1 && back.columns == 1);
    check(!one.left(one.size() - 8).contains(wire::kTerminator));
    return 0;
}
