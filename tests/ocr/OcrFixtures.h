// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

#include "imaging/PageImage.h"

namespace pagora::test {

// A printed page with known text: paragraphs of words in a plain serif type at 12 pt,
// drawn with QPainter at the given resolution and made bitonal.
struct TextPage {
    PageImage image;
    std::vector<QStringList> paragraphs;  // the words of each paragraph
    std::vector<QRect> paragraphBoxes;    // where each paragraph stands, in image pixels
    QStringList words() const;            // every word, paragraph after paragraph
};

// Paragraph p of page `seed` draws its words from a vocabulary of its own, so words of one
// paragraph never appear in another. widthInches x heightInches of paper.
TextPage makeTextPage(int seed,
                      int paragraphCount,
                      int wordsPerParagraph,
                      int dpi = 300,
                      double widthInches = 8.27,
                      double heightInches = 11.69);

// Words of text split at blanks and line ends, punctuation kept.
QStringList wordsOf(const QString& text);
// The share (0..1) of `expected` found in `got` in the same order (longest common subsequence).
double shareInOrder(const QStringList& expected, const QStringList& got);

// Appends the page to a TIFF in Group 4.
bool appendG4(const QString& tiff, const PageImage& page);

}  // namespace pagora::test
