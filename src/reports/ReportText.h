// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

namespace pagora {

// The reports' text in one measure for every output: the widths of Liberation Sans (the
// preview's and the printer's font), which are also the widths the report's own PDF gives its
// standard Helvetica. Lines are broken and cut here, never by the font engine of a device, so
// the preview, a printer and a PDF file get the same lines on the same pages.
namespace reporttext {

// Ascent, descent and line spacing of the font, in parts of its size.
constexpr double kAscent = 1854.0 / 2048;
constexpr double kDescent = 434.0 / 2048;
constexpr double kLineSpacing = (1854.0 + 434.0 + 67.0) / 2048;

// The byte of a character in WinAnsiEncoding, or -1 when it has none.
int winAnsi(char16_t c);
// The advance of a WinAnsi byte in thousandths of the size (-1: no glyph).
int advance(unsigned char byte, bool bold);
// Control characters (tabs, line ends) become spaces: a detail line is one line of text.
QString clean(QString text);

}  // namespace reporttext

}  // namespace pagora
