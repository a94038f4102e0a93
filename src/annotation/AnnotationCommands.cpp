// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationCommands.h"

#include <algorithm>

#include "annotation/AnnotationRenderer.h"

namespace pagora {

namespace {

// For example, {5, 2, 5} becomes {2, 5}. Delete, move and burn-in rely on ascending,
// duplicate-free indexes.
std::vector<int> sortedUnique(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// A null layer fails, while an empty index list passes.
bool allWithin(const AnnotationLayer* layer, const std::vector<int>& indexes) {
    if (!layer)
        return false;
    for (int i : indexes)
        if (i < 0 || size_t(i) >= layer->annotations.size())
            return false;
    return true;
}

// Returns nullptr for a null page, a missing layer handle or an out-of-range index.
Annotation* markAt(PageAnnotations* page, const AnnotationRef& ref) {
    AnnotationLayer* layer = page ? page->layer(ref.layer) : nullptr;
    if (!layer || ref.index < 0 || size_t(ref.index) >= layer->annotations.size())
        return nullptr;
    return &layer->annotations[size_t(ref.index)];
}

}  // namespace

AddAnnotationsCommand::AddAnnotationsCommand(PageAnnotations* page,
                                             int layer,
                                             std::vector<Annotation> marks,
                                             QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Add Annotation"), parent), m_page(page), m_layer(layer), m_marks(std::move(marks)) {}

// m_first records where the marks begin, so undo can erase exactly that range. A value of -1 means
// redo found no layer.
void AddAnnotationsCommand::redo() {
    AnnotationLayer* layer = m_page ? m_page->layer(m_layer) : nullptr;
    if (!layer) {
        m_first = -1;
        return;
    }
    m_first = int(layer->annotations.size());
    layer->annotations.insert(layer->annotations.end(), m_marks.begin(), m_marks.end());
}

void AddAnnotationsCommand::undo() {
    AnnotationLayer* layer = m_page ? m_page->layer(m_layer) : nullptr;
    // Does nothing if redo never inserted, or if the layer is now shorter than the inserted range.
    if (!layer || m_first < 0 || layer->annotations.size() < size_t(m_first) + m_marks.size())
        return;
    layer->annotations.erase(layer->annotations.begin() + m_first,
                             layer->annotations.begin() + m_first + qsizetype(m_marks.size()));
}

DeleteAnnotationsCommand::DeleteAnnotationsCommand(PageAnnotations* page,
                                                   int layer,
                                                   std::vector<int> indexes,
                                                   QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Delete Annotation"), parent),
      m_page(page),
      m_layer(layer),
      m_indexes(sortedUnique(std::move(indexes))) {}

// m_removed is rebuilt on every redo and copied in ascending order before any erase. If an index
// is out of range, the layer is left untouched and m_removed stays empty, which undo detects
// through the size check.
void DeleteAnnotationsCommand::redo() {
    m_removed.clear();
    AnnotationLayer* layer = m_page ? m_page->layer(m_layer) : nullptr;
    if (!allWithin(layer, m_indexes))
        return;
    for (int i : m_indexes)
        m_removed.push_back(layer->annotations[size_t(i)]);
    // Erasing from the highest index down keeps the lower indexes pointing at the same marks.
    for (auto it = m_indexes.rbegin(); it != m_indexes.rend(); ++it)
        layer->annotations.erase(layer->annotations.begin() + *it);
}

void DeleteAnnotationsCommand::undo() {
    AnnotationLayer* layer = m_page ? m_page->layer(m_layer) : nullptr;
    if (!layer || m_removed.size() != m_indexes.size())
        return;
    // Reinserts in ascending order, so each original position is valid again once the lower marks
    // are back. For example, deleting {1, 3} from ABCDE leaves ACE; B goes back at 1 giving ABCE,
    // then D at 3 giving ABCDE.
    for (size_t k = 0; k < m_indexes.size(); ++k) {
        // Clamped so an insert cannot go past the end if the layer has since shrunk.
        const size_t at = std::min(size_t(m_indexes[k]), layer->annotations.size());
        layer->annotations.insert(layer->annotations.begin() + qsizetype(at), m_removed[k]);
    }
    m_removed.clear();
}

MoveAnnotationsCommand::MoveAnnotationsCommand(PageAnnotations* page,
                                               int layer,
                                               std::vector<int> indexes,
                                               QPoint delta,
                                               QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Move Annotation"), parent),
      m_page(page),
      m_layer(layer),
      m_indexes(sortedUnique(std::move(indexes))),
      m_delta(delta) {}

MoveAnnotationsCommand::MoveAnnotationsCommand(PageAnnotations* page,
                                               int layer,
                                               std::vector<int> indexes,
                                               QPoint delta,
                                               int dragId,
                                               QUndoCommand* parent)
    : MoveAnnotationsCommand(page, layer, std::move(indexes), delta, parent) {
    // The default m_dragId of 0 is shared by every move built without one, so all of those moves
    // can merge.
    m_dragId = dragId;
}

void MoveAnnotationsCommand::redo() {
    AnnotationLayer* layer = m_page ? m_page->layer(m_layer) : nullptr;
    if (!allWithin(layer, m_indexes))
        return;
    for (int i : m_indexes)
        translateAnnotation(layer->annotations[size_t(i)], m_delta);
}

void MoveAnnotationsCommand::undo() {
    AnnotationLayer* layer = m_page ? m_page->layer(m_layer) : nullptr;
    if (!allWithin(layer, m_indexes))
        return;
    for (int i : m_indexes)
        translateAnnotation(layer->annotations[size_t(i)], -m_delta);
}

// QUndoStack calls this only for a command with the same id(). The page, layer, sorted indexes and
// dragId must all match. The deltas add, so one undo reverses the whole drag: (3,0) then (2,1)
// undo by (-5,-1).
bool MoveAnnotationsCommand::mergeWith(const QUndoCommand* other) {
    const auto* o = dynamic_cast<const MoveAnnotationsCommand*>(other);
    if (!o || o->m_page != m_page || o->m_layer != m_layer || o->m_indexes != m_indexes || o->m_dragId != m_dragId)
        return false;
    m_delta += o->m_delta;
    return true;
}

ResizeAnnotationCommand::ResizeAnnotationCommand(PageAnnotations* page,
                                                 AnnotationRef mark,
                                                 QRect bounds,
                                                 QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Resize Annotation"), parent), m_page(page), m_ref(mark), m_bounds(bounds) {}

void ResizeAnnotationCommand::redo() {
    // m_before is captured on each redo, so undo restores the mark as it was just before the
    // latest redo.
    Annotation* a = markAt(m_page, m_ref);
    m_done = a != nullptr;
    if (!a)
        return;
    m_before = *a;
    setAnnotationBounds(*a, m_bounds);
}

void ResizeAnnotationCommand::undo() {
    Annotation* a = markAt(m_page, m_ref);
    if (!a || !m_done)
        return;
    // The selection flag is kept as it is now rather than restored with the rest of the mark.
    const bool selected = a->selected;
    *a = m_before;
    a->selected = selected;
}

ChangeAnnotationCommand::ChangeAnnotationCommand(PageAnnotations* page,
                                                 AnnotationRef mark,
                                                 Annotation changed,
                                                 QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Change Annotation"), parent),
      m_page(page),
      m_ref(mark),
      m_after(std::move(changed)) {}

void ChangeAnnotationCommand::redo() {
    Annotation* a = markAt(m_page, m_ref);
    m_done = a != nullptr;
    if (!a)
        return;
    m_before = *a;
    // The edit replaces every attribute except the current selection flag.
    const bool selected = a->selected;
    *a = m_after;
    a->selected = selected;
}

void ChangeAnnotationCommand::undo() {
    Annotation* a = markAt(m_page, m_ref);
    if (!a || !m_done)
        return;
    const bool selected = a->selected;
    *a = m_before;
    a->selected = selected;
}

BurnInCommand::BurnInCommand(PageImage* image,
                             PageAnnotations* page,
                             int layer,
                             std::vector<int> indexes,
                             QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Burn Annotation Into Image"), parent),
      m_image(image),
      m_page(page),
      m_layer(layer),
      m_indexes(sortedUnique(std::move(indexes))) {}

// Nothing is committed until burnIn succeeds, and m_ok tells undo whether there is anything to
// reverse.
void BurnInCommand::redo() {
    m_ok = false;
    m_removed.clear();
    AnnotationLayer* layer = m_page ? m_page->layer(m_layer) : nullptr;
    if (!m_image || !layer) {
        m_error = QStringLiteral("There is no layer to burn into the image");
        return;
    }
    // An empty list is widened to every mark. The filled list is kept, so later redos use the same
    // positions.
    if (m_indexes.empty())
        for (size_t i = 0; i < layer->annotations.size(); ++i)
            m_indexes.push_back(int(i));
    if (!allWithin(layer, m_indexes)) {
        m_error = QStringLiteral("The annotations to burn in are no longer there");
        return;
    }
    std::vector<Annotation> marks;
    for (int i : m_indexes)
        marks.push_back(layer->annotations[size_t(i)]);
    // A copy of the whole image is taken first, so a failure can restore it and undo can return
    // the pixels.
    auto before = std::make_unique<PageImage>(*m_image);
    if (!AnnotationRenderer::burnIn(*m_image, marks, &m_error)) {
        *m_image = *before;
        return;
    }
    // Only after success are the old image and the marks kept, and the marks erased from the
    // highest index down.
    m_before = std::move(before);
    m_removed = std::move(marks);
    for (auto it = m_indexes.rbegin(); it != m_indexes.rend(); ++it)
        layer->annotations.erase(layer->annotations.begin() + *it);
    m_ok = true;
}

void BurnInCommand::undo() {
    if (!m_ok)
        return;
    AnnotationLayer* layer = m_page ? m_page->layer(m_layer) : nullptr;
    if (m_before && m_image) {
        // The page's annotation block travels with the image object; keep the current one.
        QByteArray block = m_image->annotations();
        *m_image = *m_before;
        m_image->setAnnotations(std::move(block));
    }
    // Reinserts in ascending order, clamped to the layer's current size, as in
    // DeleteAnnotationsCommand::undo.
    if (layer)
        for (size_t k = 0; k < m_indexes.size(); ++k) {
            const size_t at = std::min(size_t(m_indexes[k]), layer->annotations.size());
            layer->annotations.insert(layer->annotations.begin() + qsizetype(at), m_removed[k]);
        }
    m_removed.clear();
    // The old image copy is released. The next redo takes a fresh copy.
    m_before.reset();
    m_ok = false;
}

}  // namespace pagora
