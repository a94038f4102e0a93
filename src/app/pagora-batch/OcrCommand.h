// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

// pagora-batch ocr FILE [--pages RANGE] [--text OUT.txt] [--pdf OUT.pdf] [--zones ZONES]: the
// pages of a TIFF read by OCR on every core; the text (UTF-8, CR LF) and a searchable PDF.
int runOcrCommand(const QStringList& args);
