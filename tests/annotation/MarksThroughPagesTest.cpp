// SPDX-License-Identifier: GPL-3.0-or-later
// A page's marks go wherever the page goes: through the page store's edits, the operations
// on one page and on all pages, write-back, Undo All and saving, and they move with the page
// where its geometry changes. Copy shows them drawn in.
#include <allheaders.h>
#include <gtest/gtest.h>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>

#include "annotation/AnnotationBlock.h"
#include "common/Paths.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/TiffFixtures.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"
#include "viewer/PageCleanup.h"
#include "viewer/PageEdits.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerSaving.h"

using namespace pagora;
using namespace pagora::test;

namespace {

const QString kLayer = QStringLiteral("<13/12/2026 10:00:00> [1] 13/12/26 | 10:00:00");

// A layer with a rectangle over `box` and a line along its diagonal, as the viewer draws them.
PageAnnotations marksOver(const QRect& box, const QString& text = {}) {
    PageAnnotations marks;
    const int layer = marks.addLayer(kLayer);
    Annotation rect;
    rect.kind = AnnotationKind::Rectangle;
    rect.rect = box;
    rect.penColour = qRgb(255, 0, 0);
    rect.fillColour = qRgb(255, 0, 0);
    rect.backStyle = backstyle::Opaque;
    rect.text = text;
    Annotation line;
    line.kind = AnnotationKind::Line;
    line.points = {box.topLeft(), box.bottomRight()};
    line.penWidth = 3;
    marks.layer(layer)->annotations = {rect, line};
    return marks;
}

QByteArray blockOf(const PageImage& page) {
    return page.annotations();
}

PageAnnotations marksOf(const PageImage& page) {
    PageAnnotations marks;
    QString error;
    EXPECT_TRUE(AnnotationBlock::read(page, &marks, &error)) << error.toStdString();
    return marks;
}

QList<QByteArray> blocksOf(const QString& file) {
    QList<QByteArray> out;
    const int n = ImagingControl::pageCount(file);
    for (int p = 1; p <= n; ++p) {
        RawPage raw;
        QString error;
        EXPECT_TRUE(ImagingControl::rawPage(file, p, &raw, &error)) << error.toStdString();
        out << raw.annotations();
    }
    return out;
}

// The bounding box of the biggest black blob of a bitonal page (by pixels).
QRect biggestBlob(const PageImage& page) {
    PIXA* pixa = nullptr;
    BOXA* boxa = pixConnComp(page.pix(), &pixa, 8);
    QRect best;
    l_int32 most = -1;
    for (l_int32 i = 0; boxa && i < boxaGetCount(boxa); ++i) {
        PIX* blob = pixaGetPix(pixa, i, L_CLONE);
        l_int32 count = 0;
        pixCountPixels(blob, &count, nullptr);
        pixDestroy(&blob);
        if (count > most) {
            l_int32 x, y, w, h;
            boxaGetBoxGeometry(boxa, i, &x, &y, &w, &h);
            best = QRect(x, y, w, h);
            most = count;
        }
    }
    boxaDestroy(&boxa);
    pixaDestroy(&pixa);
    return best;
}

// A bitonal page with a solid block; with `lines`, rows of "words" that deskew can measure.
PageImage blockPage(int width, int height, const QRect& block, bool lines = false) {
    PIX* pix = pixCreate(width, height, 1);
    if (lines)  // above the block
        for (int y = height / 10; y < block.top() - 30; y += 24)
            for (int x = width / 10; x < width * 9 / 10;) {
                const int word = 20 + (x * 7 + y) % 50;
                pixRasterop(pix, x, y, std::min(word, width * 9 / 10 - x), 10, PIX_SET, nullptr, 0, 0);
                x += word + 12;
            }
    pixRasterop(pix, block.x(), block.y(), block.width(), block.height(), PIX_SET, nullptr, 0, 0);
    return PageImage(PixPtr(pix), 300, 300);
}

QPointF centre(const QRect& r) {
    return QRectF(r).center();
}

}  // namespace

// --- geometry ---------------------------------------------------------------------------

struct GeometryCase {
    const char* name;
    CleanupRequest request;
    bool quarterTurn;
};

class MarksFollowGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The marks are laid over a black block; after the operation they are still over it (the
// block found again in the new pixels), on one page and through the operation on all pages.
TEST_P(MarksFollowGeometry, MarksStayOnWhatTheyWereDrawnOn) {
    const GeometryCase& c = GetParam();
    const bool deskew = c.request.operation == CleanupOperation::Deskew;
    PageImage page =
        deskew ? blockPage(1200, 800, QRect(700, 600, 120, 80), true) : blockPage(600, 400, QRect(380, 90, 60, 40));
    if (deskew) {
        ASSERT_TRUE(page.rotate(2.5));  // a page scanned askew
    }
    const QRect block = biggestBlob(page);
    AnnotationBlock::write(page, marksOver(block));

    PageImage one = page;
    ASSERT_TRUE(PageCleanup::apply(one, c.request));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pages.tif"));
    ASSERT_TRUE(ImagingControl::appendPage(file, page, 3).ok());
    ASSERT_TRUE(PageCleanup::applyToAllPages(file, c.request).ok());
    PageImage all;
    QString error;
    ASSERT_TRUE(ImagingControl::loadPage(file, 1, &all, &error)) << error.toStdString();

    for (const PageImage* turned : {&one, &all}) {
        SCOPED_TRACE(turned == &one ? "one page" : "all pages");
        const QRect now = biggestBlob(*turned);
        const PageAnnotations marks = marksOf(*turned);
        ASSERT_EQ(marks.layerCount(), 1);
        ASSERT_EQ(marks.layers()[0].annotations.size(), 2u);
        const Annotation& rect = marks.layers()[0].annotations[0];
        const Annotation& line = marks.layers()[0].annotations[1];
        EXPECT_NEAR(centre(rect.rect).x(), centre(now).x(), 2.0);
        EXPECT_NEAR(centre(rect.rect).y(), centre(now).y(), 2.0);
        ASSERT_EQ(line.points.size(), 2);
        const QPointF middle = (QPointF(line.points[0]) + QPointF(line.points[1])) / 2;
        EXPECT_NEAR(middle.x(), centre(now).x(), 2.0);
        EXPECT_NEAR(middle.y(), centre(now).y(), 2.0);
        if (c.quarterTurn) {
            // A turned box is the turned block exactly.
            EXPECT_NEAR(rect.rect.width(), now.width(), 1);
            EXPECT_NEAR(rect.rect.height(), now.height(), 1);
        }
        EXPECT_EQ(marks.layers()[0].name, kLayer);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations,
                         MarksFollowGeometry,
                         ::testing::Values(GeometryCase{"left", {CleanupOperation::RotateLeft, 0, 0}, true},
                                           GeometryCase{"right", {CleanupOperation::RotateRight, 0, 0}, true},
                                           GeometryCase{"half", {CleanupOperation::Rotate180, 0, 0}, true},
                                           GeometryCase{"otherPlus", {CleanupOperation::RotateOther, 0, 4}, false},
                                           GeometryCase{"otherMinus", {CleanupOperation::RotateOther, 0, -5}, false},
                                           GeometryCase{"border", {CleanupOperation::RemoveBorder, 37, 0}, true},
                                           GeometryCase{"deskew", {CleanupOperation::Deskew, 0, 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pages without marks come through an operation without a block, and pages the operation
// leaves alone stay byte for byte as stored.
TEST(MarksThroughPages, PagesWithoutMarksStayAsTheyWere) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pages.tif"));
    PageImage marked = blockPage(300, 200, QRect(40, 40, 30, 30));
    AnnotationBlock::write(marked, marksOver(QRect(40, 40, 30, 30)));
    const PageImage plain = blockPage(300, 200, QRect(100, 50, 30, 30));
    ASSERT_TRUE(ImagingControl::appendPage(file, marked, 3).ok());
    ASSERT_TRUE(ImagingControl::appendPage(file, plain, 3).ok());
    const QByteArray plainStored = storedBytes(file, 2);
    const QByteArray markedStored = storedBytes(file, 1);

    // Nothing to take away: both pages as stored, the marks with them.
    ASSERT_TRUE(PageCleanup::applyToAllPages(file, {CleanupOperation::DespeckleFine, 0, 0}).ok());
    EXPECT_EQ(storedBytes(file, 1), markedStored);
    EXPECT_EQ(storedBytes(file, 2), plainStored);

    ASSERT_TRUE(PageCleanup::applyToAllPages(file, {CleanupOperation::RotateRight, 0, 0}).ok());
    const QList<QByteArray> blocks = blocksOf(file);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_FALSE(blocks[0].isEmpty());
    EXPECT_TRUE(blocks[1].isEmpty()) << "a page without marks gets no block";
}

// A fax page is shown with its rows stretched; turned on screen and written back at its own
// pixel size, its marks are scaled with it and stay on the block.
TEST(MarksThroughPages, WriteBackAtTheOriginalSizeScalesTheMarks) {
    TestHome home;
    ScopedFakeUi ui;
    g().gcCacheFolder = home.path(QStringLiteral("Cache"));
    g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    g().gbStandAlone = true;
    QDir().mkpath(g().gcCacheFolder);
    PageImage fax = blockPage(400, 200, QRect(250, 40, 60, 30));
    fax.setResolution(204, 98);
    AnnotationBlock::write(fax, marksOver(biggestBlob(fax)));
    const QString file = home.path(QStringLiteral("fax.tif"));
    ASSERT_TRUE(ImagingControl::appendPage(file, fax, 3).ok());

    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(file, {}, 1));
    store.resizeDisplayGeometry(1);
    ASSERT_TRUE(store.recordPageGeometry(1, 400, 200, 204, 98));
    ASSERT_TRUE(store.showPage(1));
    PageImage shown = store.viewedImage();
    ASSERT_TRUE(PageCleanup::apply(shown, {CleanupOperation::RotateLeft, 0, 0}));
    store.setViewedImage(shown);
    ASSERT_TRUE(store.lxSaveChanges());

    PageImage saved;
    QString error;
    ASSERT_TRUE(ImagingControl::loadPage(g().gcWorkFile, 1, &saved, &error)) << error.toStdString();
    ASSERT_EQ(QSize(saved.width(), saved.height()), QSize(400, 200));
    const QRect block = biggestBlob(saved);
    const PageAnnotations marks = marksOf(saved);
    ASSERT_EQ(marks.layerCount(), 1);
    const QRect mark = marks.layers()[0].annotations[0].rect;
    EXPECT_NEAR(centre(mark).x(), centre(block).x(), 3.0);
    EXPECT_NEAR(centre(mark).y(), centre(block).y(), 3.0);
    EXPECT_NEAR(mark.width(), block.width(), 3);
    EXPECT_NEAR(mark.height(), block.height(), 3);
}

// --- travel -------------------------------------------------------------------------------

// Every page carries its own marks; whatever the store does to the page order, each page
// arrives with its block byte for byte.
TEST(MarksThroughPages, TravelWithTheirPageThroughTheStore) {
    TestHome home;
    ScopedFakeUi ui;
    Globals& G = g();
    G.gcCacheFolder = home.path(QStringLiteral("Cache"));
    G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    G.gbStandAlone = true;
    QDir().mkpath(G.gcCacheFolder);
    auto pagesWithMarks = [&](const QString& name, int first, int n) {
        QList<QByteArray> blocks;
        const QString file = home.path(name);
        for (int i = 0; i < n; ++i) {
            PageImage page = blockPage(240, 160, QRect(10 + 10 * i, 20, 30, 30));
            AnnotationBlock::write(page, marksOver(QRect(10 + 10 * i, 20, 30, 30), QString::number(first + i)));
            blocks << blockOf(page);
            EXPECT_TRUE(ImagingControl::appendPage(file, page, 3).ok());
        }
        return std::make_pair(file, blocks);
    };
    const auto [five, b] = pagesWithMarks(QStringLiteral("five.tif"), 1, 5);
    const auto [three, n] = pagesWithMarks(QStringLiteral("three.tif"), 11, 3);
    auto want = [&](std::initializer_list<int> order) {
        QList<QByteArray> out;
        for (int p : order)
            out << (p > 10 ? n[p - 11] : b[p - 1]);
        return out;
    };

    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(five, {}, 1));
    const QString work = G.gcWorkFile;
    EXPECT_EQ(blocksOf(work), want({1, 2, 3, 4, 5})) << "open";

    // Import before page 2, then move pages 5-6 before page 1, then delete page 3.
    PagePlan plan = PagePlan::keepAll(5);
    plan.insertFile(2, three, 3);
    ASSERT_TRUE(store.applyPlan(plan, {}, true).ok());
    EXPECT_EQ(blocksOf(work), want({1, 11, 12, 13, 2, 3, 4, 5})) << "import";
    const auto move = PageEdits::movePlan(8, 5, 2, 1, nullptr);
    ASSERT_TRUE(move);
    ASSERT_TRUE(store.applyPlan(*move, {}, true).ok());
    EXPECT_EQ(blocksOf(work), want({2, 3, 1, 11, 12, 13, 4, 5})) << "move";
    ASSERT_TRUE(store.applyPlan(PageEdits::withoutPages(8, {3}), {}, true).ok());
    EXPECT_EQ(blocksOf(work), want({2, 3, 11, 12, 13, 4, 5})) << "delete";
    ASSERT_TRUE(store.compactWorkFile().ok());
    EXPECT_EQ(blocksOf(work), want({2, 3, 11, 12, 13, 4, 5})) << "compact";

    // The page on view, edited and written back.
    store.gxLoadImage(work, 2);
    ASSERT_TRUE(store.showPage(2));
    PageImage shown = store.viewedImage();
    ASSERT_TRUE(shown.negate());
    store.setViewedImage(shown);
    ASSERT_TRUE(store.lxSaveChanges());
    EXPECT_EQ(blocksOf(work), want({2, 3, 11, 12, 13, 4, 5})) << "write-back";

    // Every page rewritten, then Undo All: the snapshot has them too.
    ASSERT_EQ(store.runOnAllPages(QStringLiteral("Inverting"), [](PageImage& p) { return p.negate(); }), 1);
    EXPECT_EQ(blocksOf(work), want({2, 3, 11, 12, 13, 4, 5})) << "all pages";
    ASSERT_TRUE(store.applyPlan(PageEdits::withoutPages(7, {1, 2, 3}), {}, true).ok());
    ASSERT_TRUE(store.undoAll());
    EXPECT_EQ(blocksOf(work), want({2, 3, 11, 12, 13, 4, 5})) << "undo all";

    // Save and Save As write the pages out with their marks.
    const QString saved = home.path(QStringLiteral("saved.tif"));
    ASSERT_TRUE(ViewerSaving::writeCopy(work, saved).ok());
    EXPECT_EQ(blocksOf(saved), want({2, 3, 11, 12, 13, 4, 5})) << "save";
    const QString exported = home.path(QStringLiteral("exported.tif"));
    ASSERT_TRUE(store.exportTo(exported).ok());
    EXPECT_EQ(blocksOf(exported), want({2, 3, 11, 12, 13, 4, 5})) << "export";
}

// --- Copy ----------------------------------------------------------------------------------

// Copy puts the visible part on the clipboard with the page's marks drawn in, at the zoom shown.
TEST(MarksThroughPages, CopyHasTheMarksDrawnIn) {
    TestHome home;
    ScopedFakeUi ui;
    g().gcCacheFolder = home.path(QStringLiteral("Cache"));
    g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    g().gbStandAlone = true;
    PageImage page(PixPtr(pixCreate(400, 300, 1)), 300, 300);
    AnnotationBlock::write(page, marksOver(QRect(200, 100, 80, 60)));
    const QString file = home.path(QStringLiteral("marked.tif"));
    ASSERT_TRUE(ImagingControl::appendPage(file, page, 3).ok());

    PageStore store;
    ViewerCommands commands;
    ViewerCore core(store, commands);
    core.setViewport(QSize(400, 300));
    core.load();
    ASSERT_TRUE(core.gxLoadImageFile(file, {}, 1));
    core.zoomPreset(ZoomEntry::Z100);
    core.trigger(Ctl::PopCopy);
    ASSERT_EQ(ui->last(), QStringLiteral("Image copied to clipboard"));
    QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.size(), QSize(400, 300));
    EXPECT_EQ(copied.pixel(240, 120), qRgb(255, 0, 0)) << "inside the rectangle";
    EXPECT_EQ(copied.pixel(150, 50), qRgb(255, 255, 255)) << "the page beside it";

    core.trigger(Ctl::Zoom25);
    core.trigger(Ctl::PopCopy);
    copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.size(), QSize(100, 75));
    EXPECT_EQ(copied.pixel(60, 30), qRgb(255, 0, 0)) << "the rectangle at a quarter";
    EXPECT_EQ(copied.pixel(20, 20), qRgb(255, 255, 255));
}
