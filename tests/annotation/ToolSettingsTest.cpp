// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "annotation/ToolSettings.h"
#include "settings/SettingsStore.h"
#include "support/TestHome.h"

using namespace pagora;
using pagora::test::TestHome;

namespace {

// Each row names one key and the string expected when the key is missing, once for each of the
// three SettingsPlace values, because a key's default depends on where it is read:
// Highlight_PenColour gives 255 in the viewer, 65280 when the palette opens and 65535 once a
// palette entry is chosen.
struct DefaultCase {
    const char* key;
    const char* viewer;
    const char* paletteOpening;
    const char* paletteChosen;
};

}  // namespace

// Every key with its default where the key is missing, at each place that reads it.
TEST(ToolSettings, DefaultsOfEveryKeyAtEachPlace) {
    // Most keys share one default at all three places. The differing ones are Highlight_PenColour,
    // TextTool_TextColour, TextTool_FontSize, Sticky_PenColour and Sticky_FontSize, and the loop
    // below checks those at each place.
    const DefaultCase cases[] = {
        {"Highlight_PenSize", "40", "40", "40"},
        {"Highlight_PenColour", "255", "65280", "65535"},
        {"Highlight_PenFillStyle", "9", "9", "9"},
        {"Freehand_PenSize", "1", "1", "1"},
        {"Freehand_PenColour", "255", "255", "255"},
        {"Freehand_PenFillStyle", "13", "13", "13"},
        {"LineTool_PenSize", "1", "1", "1"},
        {"LineTool_PenColour", "65280", "65280", "65280"},
        {"LineTool_PenStyle", "0", "0", "0"},
        {"LineTool_PenFillStyle", "13", "13", "13"},
        {"RectangleTool_PenSize", "0", "0", "0"},
        {"RectangleTool_PenColour", "16777215", "16777215", "16777215"},
        {"RectangleTool_FillColour", "65535", "65535", "65535"},
        {"RectangleTool_BackStyle", "3", "3", "3"},
        {"TextTool_PenSize", "1", "1", "1"},
        {"TextTool_PenColour", "16777215", "16777215", "16777215"},
        {"TextTool_TextColour", "16711680", "16711680", "255"},
        {"TextTool_BackColour", "16777215", "16777215", "16777215"},
        {"TextTool_BackStyle", "3", "3", "3"},
        {"TextTool_FontName", "Arial", "Arial", "Arial"},
        {"TextTool_FontSize", "24", "24", "48"},
        {"TextTool_FontStrikethrough", "False", "False", "False"},
        {"Sticky_PenSize", "1", "1", "1"},
        {"Sticky_PenColour", "16777215", "16777215", "16711680"},
        {"Sticky_TextColour", "16711680", "16711680", "16711680"},
        {"Sticky_BackColour", "16777215", "16777215", "16777215"},
        {"Sticky_FontSize", "24", "24", "48"},
        {"Sticky_FontBold", "False", "False", "False"},
        {"StampTool_PenSize", "1", "1", "1"},
        {"StampTool_PenColour", "16776960", "16776960", "16776960"},
        {"StampTool_TextColour", "16776960", "16776960", "16776960"},
        {"StampTool_BackColour", "16777215", "16777215", "16777215"},
        {"StampTool_BackStyle", "3", "3", "3"},
        {"StampTool_FontName", "Arial", "Arial", "Arial"},
        {"StampTool_FontSize", "36", "36", "36"},
    };
    // A fresh TestHome starts with an empty store, so every read below falls back to its default.
    TestHome home;
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.key);
        // A failure names the key through SCOPED_TRACE, and the three places are checked
        // separately so a wrong column shows at once.
        EXPECT_EQ(readSetting(home.store(), c.key, SettingsPlace::Viewer), c.viewer);
        EXPECT_EQ(readSetting(home.store(), c.key, SettingsPlace::PaletteOpening), c.paletteOpening);
        EXPECT_EQ(readSetting(home.store(), c.key, SettingsPlace::PaletteChosen), c.paletteChosen);
    }
    // A stored value wins at every place, whatever the spelling of the key.
    home.store().save("Settings", "highlight_pencolour", "123");
    // The value was saved under an all-lowercase key and is read back under the mixed-case name,
    // so key lookup ignores letter case. It also overrides the palette-chosen default of 65535.
    EXPECT_EQ(readSetting(home.store(), "Highlight_PenColour", SettingsPlace::PaletteChosen), "123");
}

// The odd encodings: pen index x 10 except for sticky notes, the highlighter's own widths,
// colours as decimal BGR, font sizes stored at four times the dialog's points.
TEST(ToolSettings, StoredValuesBecomeTheDrawingToolsAttributes) {
    TestHome home;
    SettingsStore& s = home.store();
    // Every pen size except the highlighter's is stored as a menu index, here index 2.
    for (const char* key : {"Freehand_PenSize", "LineTool_PenSize", "RectangleTool_PenSize", "TextTool_PenSize",
                            "Sticky_PenSize", "StampTool_PenSize"})
        s.save("Settings", key, "2");
    // The highlighter keeps its width itself rather than an index, so 60 should come back
    // unchanged.
    s.save("Settings", "Highlight_PenSize", "60");
    // bgr() puts red in the low byte, so the decimal stored here reads back as 0x563412.
    s.save("Settings", "LineTool_PenColour", QString::number(bgr(0x12, 0x34, 0x56)));
    s.save("Settings", "LineTool_PenStyle", "3");
    s.save("Settings", "TextTool_FontSize", "48");
    // Bold is stored as "True" and italic as "1", and the text asserts below expect both spellings
    // to count as set.
    s.save("Settings", "TextTool_FontBold", "True");
    s.save("Settings", "TextTool_FontItalic", "1");

    // The lambda reads only penWidth, in the viewer, for any tool.
    const auto width = [&](AnnotationTool t) { return readToolDefaults(s, t, SettingsPlace::Viewer).penWidth; };
    // Index 2 becomes a width of 20 for the five tools that store an index.
    EXPECT_EQ(width(AnnotationTool::Freehand), 20);
    EXPECT_EQ(width(AnnotationTool::Line), 20);
    EXPECT_EQ(width(AnnotationTool::Rectangle), 20);
    EXPECT_EQ(width(AnnotationTool::Text), 20);
    EXPECT_EQ(width(AnnotationTool::RubberStamp), 20);
    // Sticky notes keep the index as the width, so 2 stays 2.
    EXPECT_EQ(width(AnnotationTool::Sticky), 2);
    EXPECT_EQ(width(AnnotationTool::Highlight), 60);

    // LineTool_PenFillStyle is left unset here, so the line tool's fill style comes from its
    // default of 13.
    const ToolDefaults line = readToolDefaults(s, AnnotationTool::Line, SettingsPlace::Viewer);
    // 0x563412 holds blue 0x56, green 0x34 and red 0x12, and colourFromBgr swaps them back into
    // Qt's RGB order.
    EXPECT_EQ(line.penColour, 0x563412u);
    EXPECT_EQ(colourFromBgr(line.penColour), qRgb(0x12, 0x34, 0x56));
    // A stored pen style of 3 is penstyle::DashDot.
    EXPECT_EQ(line.penStyle, penstyle::DashDot);
    // The default fill style 13 from the defaults table arrives as fillstyle::Opaque.
    EXPECT_EQ(line.fillStyle, fillstyle::Opaque);

    const ToolDefaults text = readToolDefaults(s, AnnotationTool::Text, SettingsPlace::Viewer);
    // The stored 48 is kept in stored units and is not divided down to dialog points.
    EXPECT_EQ(text.font.size, 48);
    EXPECT_TRUE(text.font.bold);
    EXPECT_TRUE(text.font.italic);
    EXPECT_FALSE(text.font.underline);
    // 16711680 is 0xFF0000, which puts the full intensity in the blue byte of a BGR value.
    EXPECT_EQ(text.textColour, 16711680u);  // blue
    // Only Sticky_PenSize was saved for sticky notes. The palette-chosen font size of 48 and pen
    // colour of 16711680 are therefore the defaults from that column of the table above.
    const ToolDefaults chosen = readToolDefaults(s, AnnotationTool::Sticky, SettingsPlace::PaletteChosen);
    EXPECT_EQ(chosen.font.size, 48);
    EXPECT_EQ(chosen.penColour, 16711680u);

    // The widths of the menu indexes and the font factor with its rounding.
    EXPECT_EQ(penWidthForIndex(0, false), 0);
    // Indexes 0 and 1 map to themselves, and higher indexes are multiplied by ten.
    EXPECT_EQ(penWidthForIndex(1, false), 1);
    EXPECT_EQ(penWidthForIndex(9, false), 90);
    // With the second argument true, as for sticky notes, index 9 stays 9.
    EXPECT_EQ(penWidthForIndex(9, true), 9);
    // The stored size is four times the dialog's points, so 12 points are stored as 48, and 10.5
    // points as 42.
    EXPECT_EQ(storedFontSize(12), 48);
    EXPECT_EQ(fontDialogSize(48), 12);
    EXPECT_EQ(storedFontSize(10.5), 42);
    // 50 / 4 = 12.5 rounds up to 13, while 49 / 4 = 12.25 rounds down to 12.
    EXPECT_EQ(fontDialogSize(50), 13);  // 12.5 rounds up
    EXPECT_EQ(fontDialogSize(49), 12);

    // A value that is not a number keeps the default.
    s.save("Settings", "Freehand_PenSize", "wide");
    // "wide" does not parse, so the default index 1 is used, which gives a width of 1 and not 10.
    EXPECT_EQ(width(AnnotationTool::Freehand), 1);
}

// The menus: their entries, the keys they write, and the check mark read back from the key;
// a stored value outside a menu's choices checks nothing.
TEST(ToolSettings, MenusAndTheirCheckMarks) {
    // The lambda joins the captions of a tool's menu groups in order, so one string covers both
    // the order and the count.
    const auto captions = [](AnnotationTool t) {
        QStringList c;
        for (const ToolMenuGroup& g : toolMenu(t))
            c << g.caption;
        return c.join(',');
    };
    EXPECT_EQ(captions(AnnotationTool::Highlight), "Linewidth,Colour,Style");
    EXPECT_EQ(captions(AnnotationTool::Freehand), "Pen Size,Pen Colour,Pen Fill Style");
    EXPECT_EQ(captions(AnnotationTool::Rectangle), "Pen Size,Pen Colour,Fill Colour,Back Style");
    EXPECT_EQ(captions(AnnotationTool::Text), "Pen Size,Pen Colour,Text Colour,Back Colour,Font");
    EXPECT_EQ(captions(AnnotationTool::Sticky), "Pen Size,Pen Colour,Text Colour,Back Colour,Font");
    EXPECT_EQ(captions(AnnotationTool::Line), "Pen Size,Pen Colour,Pen Style,Pen Fill Style");
    EXPECT_EQ(captions(AnnotationTool::RubberStamp),
              "Text,Pen Size,Pen Colour,Text Colour,Back Colour,Back Style,Font");
    // Select and Brand have no settings menu.
    EXPECT_TRUE(toolMenu(AnnotationTool::Select).isEmpty());
    EXPECT_TRUE(toolMenu(AnnotationTool::Brand).isEmpty());

    // The fourth text group is Back Colour. Picking one of its colours also writes
    // TextTool_BackStyle as "3", so the new back colour is drawn with that style.
    const ToolMenuGroup textBack = toolMenu(AnnotationTool::Text).at(3);
    EXPECT_EQ(textBack.key, "TextTool_BackColour");
    EXPECT_EQ(textBack.alsoKey, "TextTool_BackStyle");
    EXPECT_EQ(textBack.alsoValue, "3");
    // Sticky notes pair their back colour with Sticky_BackStyle in the same way.
    EXPECT_EQ(toolMenu(AnnotationTool::Sticky).at(3).alsoKey, "Sticky_BackStyle");
    // The stamp's fifth group, Back Colour, writes no second key because the stamp has its own
    // Back Style group.
    EXPECT_TRUE(toolMenu(AnnotationTool::RubberStamp).at(4).alsoKey.isEmpty());

    TestHome home;
    SettingsStore& s = home.store();
    // Group 0 of the highlighter is Linewidth, whose items carry widths and not indexes.
    const ToolMenuGroup width = toolMenu(AnnotationTool::Highlight).at(0);
    // With nothing stored, the default 40 matches item 1.
    EXPECT_EQ(checkedItem(width, s), 1);  // Medium: the default 40
    s.save("Settings", "Highlight_PenSize", "60");
    EXPECT_EQ(checkedItem(width, s), 2);
    s.save("Settings", "Highlight_PenSize", "50");
    // 50 matches no item, so no entry is checked. The width still reads as 50, because the check
    // mark and the drawing attributes are worked out independently.
    EXPECT_EQ(checkedItem(width, s), -1);
    EXPECT_EQ(readToolDefaults(s, AnnotationTool::Highlight, SettingsPlace::Viewer).penWidth, 50);

    // Group 3 of the line tool is Pen Fill Style, and its first entry is Opaque.
    const ToolMenuGroup lineFill = toolMenu(AnnotationTool::Line).at(3);
    EXPECT_EQ(lineFill.items.at(0).caption, "Opaque");
    s.save("Settings", "LineTool_PenFillStyle", "7");
    // A stored "7" matches the third entry, index 2.
    EXPECT_EQ(checkedItem(lineFill, s), 2);
    const ToolMenuGroup rectBack = toolMenu(AnnotationTool::Rectangle).at(3);
    // RectangleTool_BackStyle is unset, so its default "3" checks item 2.
    EXPECT_EQ(checkedItem(rectBack, s), 2);  // Translucent, 3
    const ToolMenuGroup penStyle = toolMenu(AnnotationTool::Line).at(2);
    EXPECT_EQ(penStyle.items.at(4).caption, "_.._.._.._.._");
    // The caption of a pen style entry draws its dash pattern, and its value is the index that is
    // stored.
    EXPECT_EQ(penStyle.items.at(4).value, "4");
}
