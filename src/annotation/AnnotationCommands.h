// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPoint>
#include <QRect>
#include <QUndoCommand>
#include <memory>
#include <vector>

#include "annotation/Annotation.h"
#include "imaging/PageImage.h"

namespace pagora {

// Undoable edits of a page's marks for a QUndoStack. Each command holds a pointer to the page's
// PageAnnotations (and for burn-in the PageImage), which must outlive it: clear the stack when
// the page is left. Marks are named by layer handle and position; a command whose layer or
// position no longer exists does nothing (the stack stays usable). QUndoStack::indexChanged
// tells the view to draw again.
//
// Ids for merging: successive moves of the same marks merge into one step (a drag).

// Adds marks at the end of a layer (a new mark, a paste). Text: "Add Annotation".
class AddAnnotationsCommand : public QUndoCommand {
  public:
    AddAnnotationsCommand(PageAnnotations* page,
                          int layer,
                          std::vector<Annotation> marks,
                          QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

  private:
    PageAnnotations* m_page;
    int m_layer;
    std::vector<Annotation> m_marks;
    int m_first = -1;
};

// Deletes marks of a layer (the selected ones, given by position). Text: "Delete Annotation".
class DeleteAnnotationsCommand : public QUndoCommand {
  public:
    DeleteAnnotationsCommand(PageAnnotations* page,
                             int layer,
                             std::vector<int> indexes,
                             QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

  private:
    PageAnnotations* m_page;
    int m_layer;
    std::vector<int> m_indexes;  // ascending
    std::vector<Annotation> m_removed;
};

// Moves marks of a layer by delta. Text: "Move Annotation".
class MoveAnnotationsCommand : public QUndoCommand {
  public:
    static constexpr int kId = 0x414e01;
    MoveAnnotationsCommand(PageAnnotations* page,
                           int layer,
                           std::vector<int> indexes,
                           QPoint delta,
                           QUndoCommand* parent = nullptr);
    // Moves of one drag: only moves with the same dragId merge, so two drags of the same marks
    // stay two steps (give each press a new number). The constructor without it merges every
    // successive move of the same marks.
    MoveAnnotationsCommand(PageAnnotations* page,
                           int layer,
                           std::vector<int> indexes,
                           QPoint delta,
                           int dragId,
                           QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return kId; }
    bool mergeWith(const QUndoCommand* other) override;

  private:
    PageAnnotations* m_page;
    int m_layer;
    std::vector<int> m_indexes;
    QPoint m_delta;
    int m_dragId = 0;
};

// Fits one mark to new bounds (setAnnotationBounds). Text: "Resize Annotation".
class ResizeAnnotationCommand : public QUndoCommand {
  public:
    ResizeAnnotationCommand(PageAnnotations* page, AnnotationRef mark, QRect bounds, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

  private:
    PageAnnotations* m_page;
    AnnotationRef m_ref;
    QRect m_bounds;
    Annotation m_before;
    bool m_done = false;
};

// Replaces one mark's attributes (colour, width, styles, text, font, ...) with those of
// `changed`. Text: "Change Annotation".
class ChangeAnnotationCommand : public QUndoCommand {
  public:
    ChangeAnnotationCommand(PageAnnotations* page,
                            AnnotationRef mark,
                            Annotation changed,
                            QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

  private:
    PageAnnotations* m_page;
    AnnotationRef m_ref;
    Annotation m_after;
    Annotation m_before;
    bool m_done = false;
};

// Burns marks of a layer into the page image and deletes them from the layer; undo puts the
// page's pixels and the marks back. `indexes` empty: every mark of the layer. Text:
// "Burn Annotation Into Image". ok() tells whether the burn-in worked (after the first redo).
class BurnInCommand : public QUndoCommand {
  public:
    BurnInCommand(PageImage* image,
                  PageAnnotations* page,
                  int layer,
                  std::vector<int> indexes = {},
                  QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }

  private:
    PageImage* m_image;
    PageAnnotations* m_page;
    int m_layer;
    std::vector<int> m_indexes;
    std::unique_ptr<PageImage> m_before;
    std::vector<Annotation> m_removed;
    bool m_ok = false;
    QString m_error;
};

}  // namespace pagora
