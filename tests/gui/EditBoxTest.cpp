// The edit box: one table of key sequences (caret, selection, filters, modes,
// the range check, the clipboard), the caret hit test, the scroll rule, the
// pointer, and the caret blink on the test clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/Clipboard.h"
#include "blit/BlitType.h"
#include "gui/controls/EditBox.h"
#include "gui/input/KeyCodes.h"
#include "platform/Platform.h"
#include "tests/gui/TextControlsSupport.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {
namespace {

// One row's settings for the box, each handed to its setter before the keys run. Rows fill it with
// designated initialisers, which C++ accepts only in declaration order: {.rejected = "A", .upper =
// true} stops compiling if the two fields change places here.
struct Options {
  bool digitsOnly = false;
  const char* rejected = "";
  // Zero sets no maximum: rows that leave it at zero still take typed characters.
  uint8_t maxLength = 0;
  // Both zero turns the range check off, which is why rows with letters or with numbers such as
  // "12" pass without a restore.
  float rangeMin = 0, rangeMax = 0;
  bool upper = false;
  bool clipboard = true;
  bool editable = true;
};

struct KeyCase {
  const char* name;
  const char* text;
  // Equal values mean no selection. The caret may stand on either side of the anchor: on "hello"
  // both 4, 1 and 1, 4 select "ell".
  int caret, anchor;
  Options options;
  bool insertMode;
  const char* clipboard;  // put on the clipboard first; null: the clipboard emptied
  const char* keys;       // characters, and {Token}s (see RunKeys)
  // Expected:
  const char* result;
  int resultCaret, resultAnchor;
  // Notices are not one per key. A typed character gives one and a Backspace that removes
  // something gives two. Pasting "ab" over a selection gives three: one for the deletion and one
  // for each character.
  int notices, errorSounds;
  const char* answers;       // one digit per key: 1 handled / applies, 0 not
  bool insertModeAfter;
  const char* clipboardAfter;  // null: not checked
};

class EditBoxTest : public WindowTest {
 protected:
  // The insert mode is shared by the boxes rather than kept in one, so a test that leaves
  // overwrite on would change how typing works in the next. It is put back to insert here,
  // whatever the test did.
  void TearDown() override {
    ql::SetEditInsertMode(true);
    WindowTest::TearDown();
  }

  // Runs the keys; answers one digit per key.
  std::string RunKeys(ql::CJEditBox* box, const char* keys) {
    std::string answers;
    // The loop header has no step because each branch moves k itself: by one for a plain
    // character, past the closing brace for a token.
    for (const char* k = keys; *k;) {
      if (*k != '{') {
        // The cast keeps a byte above 127 from reaching the box as a negative number where char is
        // signed.
        answers += box->OnKey(static_cast<uint8_t>(*k++)) ? '1' : '0';
        continue;
      }
      // Each opening brace in a row needs its closing one, since the token is the text between
      // them. "{S-Left}" gives "S-Left", and k then stands on whatever follows the brace.
      const char* end = std::strchr(k, '}');
      std::string token(k + 1, end);
      k = end + 1;
      bool shift = false, ctrl = false;
      // Searching from position 0 makes this a prefix test. Shift is stripped before Ctrl, so a
      // token with both must be written S-C-; with C-S- the S- would stay in the name and the
      // token would be reported as unknown.
      if (token.rfind("S-", 0) == 0) shift = true, token = token.substr(2);
      if (token.rfind("C-", 0) == 0) ctrl = true, token = token.substr(2);
      // OnKey receives only a key code, so a modifier is put in the keyboard state before the call
      // and taken out after it. Left Shift and right Ctrl are used here; the pointer test uses
      // right Shift.
      if (shift) Keys().KeyDown(ql::kScanLeftShift);
      if (ctrl) Keys().KeyDown(ql::kScanRightCtrl);
      // {Focus} returns nothing to record, so it keeps this default and counts as a 1 in the
      // expected answers.
      bool answer = true;
      // Token names with the codes sent to OnKey. {A} is code 1, the control character that Ctrl+A
      // produces, so no modifier is held for it.
      static const std::pair<const char*, uint8_t> codes[] = {
          {"Home", ql::kKeyHome}, {"End", ql::kKeyEnd},     {"Left", ql::kKeyLeft},    {"Right", ql::kKeyRight},
          {"PgUp", ql::kKeyPageUp}, {"PgDn", ql::kKeyPageDown}, {"BS", ql::kKeyBackspace}, {"Del", ql::kKeyDelete},
          {"Ins", ql::kKeyInsert},  {"Tab", ql::kKeyTab},     {"Enter", ql::kKeyEnter},  {"Esc", ql::kKeyEscape},
          {"A", 1}};
      bool found = false;
      for (const auto& [name, code] : codes)
        if (token == name) answer = box->OnKey(code), found = true;
      // The remaining tokens call the box directly instead of going through OnKey. Passing true
      // carries the command out; the forms with a question mark pass false and only ask whether it
      // would apply, so their rows expect unchanged text and no notices. A misspelt token fails
      // the test rather than being skipped.
      if (!found) {
        if (token == "Focus") box->SetFocus(true);
        else if (token == "Copy") answer = box->Copy(true);
        else if (token == "Cut") answer = box->Cut(true);
        else if (token == "Paste") answer = box->Paste(true);
        else if (token == "?Copy") answer = box->Copy(false);
        else if (token == "?Cut") answer = box->Cut(false);
        else if (token == "?Paste") answer = box->Paste(false);
        else if (token == "?Delete") answer = box->Delete(false);
        else ADD_FAILURE() << "unknown key token " << token;
      }
      // Released before the next key is read, so that in "{S-Left}{S-Left}{Left}" the last key
      // moves without extending the selection.
      if (shift) Keys().KeyUp(ql::kScanLeftShift);
      if (ctrl) Keys().KeyUp(ql::kScanRightCtrl);
      answers += answer ? '1' : '0';
    }
    return answers;
  }
};

// Thirty characters, enough to see a full page step of 20 (25 to 5) and one cut short at the end
// (5 to 25, then 30). The table stores c_str() pointers into these strings, so they must be
// defined above it and stay unchanged.
const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";
const std::string k300Sevens(300, '7');

// In "Backspace out of range restores", "15" loses its 5, the remaining 1 is below 10, and the old
// text returns wholly selected: caret 2, anchor 0, one notice, one error sound. A refused
// character is answered in two ways. The filters answer 0, so "3a-.x" with digits only gives 10110
// and two sounds; a full box answers 1, so "de" at a maximum of 4 gives 11 although only the d
// fits.
const KeyCase kKeyCases[] = {
    // name, text, caret, anchor, options, insert, clipboard, keys -> text, caret, anchor, notices, sounds, answers, insert after, clipboard
    {"focus selects all, the first key replaces it", "hello", 2, 2, {}, true, nullptr, "{Focus}x", "x", 1, 1, 1, 0, "11", true, nullptr},
    {"typing inserts at the caret", "ac", 1, 1, {}, true, nullptr, "b", "abc", 2, 2, 1, 0, "1", true, nullptr},
    {"a selection is replaced by the character", "hello", 4, 1, {}, true, nullptr, "Y", "hYo", 2, 2, 1, 0, "1", true, nullptr},
    {"Backspace at 0 does nothing", "abc", 0, 0, {}, true, nullptr, "{BS}", "abc", 0, 0, 0, 0, "1", true, nullptr},
    {"Backspace at 0 keeps a selection", "abc", 0, 2, {}, true, nullptr, "{BS}", "abc", 0, 2, 0, 0, "1", true, nullptr},
    {"Backspace removes the character before", "abc", 2, 2, {}, true, nullptr, "{BS}", "ac", 1, 1, 2, 0, "1", true, nullptr},
    {"Backspace removes a selection only", "abcd", 3, 1, {}, true, nullptr, "{BS}", "ad", 1, 1, 2, 0, "1", true, nullptr},
    {"Delete at the end removes nothing but notifies", "abc", 3, 3, {}, true, nullptr, "{Del}", "abc", 3, 3, 1, 0, "1", true, nullptr},
    {"Delete removes the character at the caret", "abc", 1, 1, {}, true, nullptr, "{Del}", "ac", 1, 1, 2, 0, "1", true, nullptr},
    {"Home, End and Right at the end", "abc", 1, 1, {}, true, nullptr, "{End}{Right}{Home}", "abc", 0, 0, 0, 0, "111", true, nullptr},
    {"Shift+Home extends from the anchor", "abcdef", 4, 4, {}, true, nullptr, "{S-Home}", "abcdef", 0, 4, 0, 0, "1", true, nullptr},
    {"Shift+End extends", "abcdef", 2, 2, {}, true, nullptr, "{S-End}", "abcdef", 6, 2, 0, 0, "1", true, nullptr},
    {"Shift+Left grows, Left drops the selection", "abcdef", 3, 3, {}, true, nullptr, "{S-Left}{S-Left}{Left}", "abcdef", 0, 0, 0, 0, "111", true, nullptr},
    {"Left at 0 stays", "abc", 0, 0, {}, true, nullptr, "{Left}", "abc", 0, 0, 0, 0, "1", true, nullptr},
    {"Page Up moves 20 left", k30.c_str(), 25, 25, {}, true, nullptr, "{PgUp}", k30.c_str(), 5, 5, 0, 0, "1", true, nullptr},
    {"Page Down moves 20 right, held at the end", k30.c_str(), 5, 5, {}, true, nullptr, "{PgDn}{PgDn}", k30.c_str(), 30, 30, 0, 0, "11", true, nullptr},
    {"Shift+Page Down selects 20", k30.c_str(), 2, 2, {}, true, nullptr, "{S-PgDn}", k30.c_str(), 22, 2, 0, 0, "1", true, nullptr},
    {"Ctrl+A selects all", "abc", 1, 1, {}, true, nullptr, "{A}", "abc", 3, 0, 0, 0, "1", true, nullptr},
    {"overwrite replaces at the caret", "abcd", 1, 1, {}, false, nullptr, "XY", "aXYd", 3, 3, 2, 0, "11", false, nullptr},
    {"overwrite appends at the end up to the limit", "abc", 3, 3, {.maxLength = 4}, false, nullptr, "de", "abcd", 4, 4, 2, 1, "11", false, nullptr},
    {"insert at the maximum length beeps and changes nothing", "abc", 1, 1, {.maxLength = 3}, true, nullptr, "x", "abc", 1, 1, 1, 1, "1", true, nullptr},
    {"Insert flips the shared mode", "ab", 1, 1, {}, true, nullptr, "{Ins}X", "aX", 2, 2, 1, 0, "11", false, nullptr},
    {"Insert twice flips it back", "ab", 1, 1, {}, true, nullptr, "{Ins}{Ins}X", "aXb", 2, 2, 1, 0, "111", true, nullptr},
    {"Shift+Insert and Ctrl+Insert are left to the screen", "ab", 1, 1, {}, true, nullptr, "{S-Ins}{C-Ins}", "ab", 1, 1, 0, 0, "00", true, nullptr},
    {"Shift+Insert in a read-only box is taken", "ab", 1, 1, {.editable = false}, true, nullptr, "{S-Ins}", "ab", 1, 1, 0, 0, "1", true, nullptr},
    {"digits only takes - . and digits", "12", 2, 2, {.digitsOnly = true}, true, nullptr, "3a-.x", "123-.", 5, 5, 3, 2, "10110", true, nullptr},
    {"rejected characters beep and are not taken", "a", 1, 1, {.rejected = "<>"}, true, nullptr, "b<c>", "abc", 3, 3, 2, 2, "1010", true, nullptr},
    {"upper case", "", 0, 0, {.upper = true}, true, nullptr, "aZ1", "AZ1", 3, 3, 3, 0, "111", true, nullptr},
    {"upper case before the filter", "", 0, 0, {.rejected = "A", .upper = true}, true, nullptr, "ab", "B", 1, 1, 1, 1, "01", true, nullptr},
    {"out of range restores the whole text, selected", "50", 2, 2, {.rangeMin = 1, .rangeMax = 100}, true, nullptr, "0", "50", 2, 0, 0, 1, "1", true, nullptr},
    {"in range notifies", "5", 1, 1, {.rangeMin = 1, .rangeMax = 100}, true, nullptr, "0", "50", 2, 2, 1, 0, "1", true, nullptr},
    {"an empty text is valid", "5", 1, 1, {.rangeMin = 1, .rangeMax = 100}, true, nullptr, "{BS}", "", 0, 0, 2, 0, "1", true, nullptr},
    {"Backspace out of range restores", "15", 2, 2, {.rangeMin = 10, .rangeMax = 100}, true, nullptr, "{BS}", "15", 2, 0, 1, 1, "1", true, nullptr},
    {"the restore keeps a text past 255 characters", k300Sevens.c_str(), 300, 300, {.rangeMin = 1, .rangeMax = 2}, true, nullptr, "{BS}", k300Sevens.c_str(), 300, 0, 1, 1, "1", true, nullptr},
    {"read-only: typing swallowed, deleting does nothing", "abc", 1, 1, {.editable = false}, true, nullptr, "x{BS}{Del}", "abc", 0, 0, 2, 0, "111", true, nullptr},
    {"read-only: a selection collapses", "abc", 3, 1, {.editable = false}, true, nullptr, "{Del}", "abc", 1, 1, 2, 0, "1", true, nullptr},
    {"Tab, Enter and Esc are left to the tree", "abc", 1, 1, {}, true, nullptr, "{Tab}{Enter}{Esc}", "abc", 1, 1, 0, 0, "000", true, nullptr},
    {"query mode with a selection and no clipboard text", "abc", 3, 0, {}, true, nullptr, "{?Copy}{?Cut}{?Paste}{?Delete}", "abc", 3, 0, 0, 0, "1101", true, nullptr},
    {"query mode without a selection", "abc", 3, 3, {}, true, "zz", "{?Copy}{?Cut}{?Paste}{?Delete}", "abc", 3, 3, 0, 0, "0011", true, nullptr},
    {"query mode without the clipboard flag", "abc", 3, 0, {.clipboard = false}, true, "zz", "{?Copy}{?Cut}{?Paste}{?Delete}", "abc", 3, 0, 0, 0, "0001", true, nullptr},
    {"copy puts the selection on the clipboard", "hello", 4, 1, {}, true, nullptr, "{Copy}", "hello", 4, 1, 0, 0, "1", true, "ell"},
    {"cut copies and deletes", "hello", 1, 4, {}, true, nullptr, "{Cut}", "ho", 1, 1, 1, 0, "1", true, "ell"},
    {"cut without a selection leaves the clipboard", "hello", 1, 1, {}, true, "keep", "{Cut}", "hello", 1, 1, 0, 0, "0", true, "keep"},
    {"paste over a selection", "xy", 2, 0, {}, true, "ab", "{Paste}", "ab", 2, 2, 3, 0, "1", true, nullptr},
    {"paste skips control bytes and filters a rejected one", "xy", 2, 0, {.rejected = "<"}, true, "a<b\bc\x01\x7f\x05" "d", "{Paste}", "abc\x7f" "d", 5, 5, 6, 1, "1", true, nullptr},
    {"paste stops at the maximum length", "ab", 2, 2, {.maxLength = 5}, true, "123456789", "{Paste}", "ab123", 5, 5, 3, 0, "1", true, nullptr},
    {"paste into a read-only box changes nothing", "ab", 1, 1, {.editable = false}, true, "zz", "{Paste}", "ab", 1, 1, 0, 0, "1", true, nullptr},
    {"paste with nothing on the clipboard", "ab", 1, 1, {}, true, nullptr, "{Paste}", "ab", 1, 1, 0, 0, "0", true, nullptr},
};

// Every row gets its own parent, sound listener and box, while the insert mode and the clipboard
// are shared and must be set again for each row.
TEST_F(EditBoxTest, KeyTable) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    NoticeParent parent(ql::CRect{0, 0, 600, 400});
    SoundListener sounds;
    ql::SetEditInsertMode(c.insertMode);
    // An earlier row may have left text on the clipboard, such as the "ell" from copy. Without the
    // clearing branch, the rows that expect an empty clipboard would depend on the order of the
    // table.
    if (c.clipboard) ql::GetClipboard().PutText(c.clipboard);
    else qlp::ClipboardClear();
    auto* box = new ql::CJEditBox(&parent, c.text);
    parent.AddChild(box, ql::PlaceTopLeft, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    box->SetDigitsOnly(c.options.digitsOnly);
    box->SetRejectedCharacters(c.options.rejected);
    box->SetMaxLength(c.options.maxLength);
    box->SetRange(c.options.rangeMin, c.options.rangeMax);
    box->SetUpperCase(c.options.upper);
    box->SetClipboardEnabled(c.options.clipboard);
    box->SetEditable(c.options.editable);
    // Mode 1 places caret and anchor together and mode 2 moves the caret alone, so the anchor has
    // to go first. For caret 4 and anchor 1 this gives 1, 1 and then 4, 1; in the other order the
    // second call would collapse the selection.
    box->SetCaret(c.anchor, 1);
    box->SetCaret(c.caret, 2);
    // Drops notices raised while the box was being set up, so that the count covers the keys
    // alone.
    parent.notices.clear();

    const std::string answers = RunKeys(box, c.keys);
    EXPECT_STREQ(c.result, box->GetText());
    EXPECT_EQ(c.resultCaret, box->GetCaret());
    EXPECT_EQ(c.resultAnchor, box->GetAnchor());
    EXPECT_EQ(c.notices, ChangedNotices(parent));
    EXPECT_EQ(c.errorSounds, ErrorSounds(sounds));
    EXPECT_EQ(c.answers, answers);
    EXPECT_EQ(c.insertModeAfter, ql::IsEditInsertMode());
    if (c.clipboardAfter) {
      const char* now = ql::GetClipboard().GetText();
      // A failed ASSERT leaves the whole test, so the rows after this one would not run.
      ASSERT_NE(nullptr, now);
      EXPECT_STREQ(c.clipboardAfter, now);
    }
  }
}

// The source text of 5000 characters is longer than the limit, so the paste must cut it, and the
// caret must end behind the last character taken.
TEST_F(EditBoxTest, PasteWithoutMaximumStopsAt4096) {
  NoticeParent parent(ql::CRect{0, 0, 600, 400});
  auto* box = new ql::CJEditBox(&parent, "");
  parent.AddChild(box, ql::PlaceTopLeft, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  ql::GetClipboard().PutText(std::string(5000, 'q').c_str());
  EXPECT_TRUE(box->Paste(true));
  EXPECT_EQ(ql::kEditPasteLimit, box->GetTextString().GetLength());
  EXPECT_EQ(ql::kEditPasteLimit, box->GetCaret());
}

TEST_F(EditBoxTest, ConstructionSizesAndSelects) {
  // The inset is read from a plain window so that the expected sizes follow it instead of fixing a
  // number. The lambda destroys the probe before the first box is built.
  const int inset = [] {
    ql::CJWindow probe(nullptr, "");
    return probe.GetInset();
  }();
  // Widths count 10 pixels per glyph. "&Open" is measured as the four letters of "Open", 40
  // pixels, because the mark is removed before the text is sized.
  struct Case {
    const char* text;
    int width;
  } cases[] = {
      {"", 120},                      // "XXXXXXXXXXXX"
      {"abc", 30 + inset + 40 + 1},   // text + inset + "XXXX" + 1
      {"&Open", 40 + inset + 40 + 1}, // the first text's shortcut mark is taken out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ql::CJEditBox box(nullptr, c.text);
    EXPECT_EQ(c.width, box.GetWidth());
    EXPECT_EQ(font_.GetLineHeight() + 2 * inset + 2, box.GetHeight());
    // Drops only a leading ampersand, which is the one place the cases have it.
    const std::string shown = c.text[0] == '&' ? c.text + 1 : c.text;
    EXPECT_EQ(shown, box.GetText());
    // Caret at the end with the anchor at 0 means a new box starts with its whole text selected.
    EXPECT_EQ(int(shown.size()), box.GetCaret());
    EXPECT_EQ(0, box.GetAnchor());
    EXPECT_TRUE(box.IsTabStop());
  }
  // A later text keeps its ampersand too, scrolls back and is selected whole.
  ql::CJEditBox box(nullptr, "x");
  // A scroll other than zero is set first, so that the 0 expected below can only come from
  // SetText.
  box.SetScroll(40);
  box.SetText("Save &as");
  EXPECT_STREQ("Save &as", box.GetText());
  EXPECT_EQ(0, box.GetScroll());
  // "Save &as" has eight characters with the ampersand counted; were the mark removed here too,
  // this would be 7.
  EXPECT_EQ(8, box.GetCaret());
  EXPECT_EQ(0, box.GetAnchor());
  // A null text is accepted and leaves the box empty.
  box.SetText(nullptr);
  EXPECT_STREQ("", box.GetText());
}

TEST_F(EditBoxTest, HitTestCaret) {
  // Every glyph of the test font is 10 pixels wide.
  ql::CJEditBox box(nullptr, "abc");
  // Three glyphs (30), the inset, four X (40) and 1. The last two cases below depend on this
  // width.
  ASSERT_EQ(71 + box.GetInset(), box.GetWidth());
  // The scroll is added to x before glyphs are counted, and the position steps up at 9, 19 and 29,
  // one pixel before each glyph's right edge. Scroll 10 with x 19 is text position 29 and gives 3;
  // scroll -10 with x 19 is 9 and gives 1.
  struct Case {
    int scroll, x, caret;
  } cases[] = {
      {0, -1, 0}, {0, 0, 0},  {0, 8, 0},  {0, 9, 1},   {0, 18, 1}, {0, 19, 2}, {0, 28, 2},
      {0, 29, 3}, {0, 60, 3}, {10, 0, 1}, {10, 19, 3}, {-10, 19, 1},
      {0, box.GetWidth() - 1, 3}, {0, box.GetWidth(), 0},  // at or past the width: 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scroll " << c.scroll << " x " << c.x);
    box.SetScroll(c.scroll);
    EXPECT_EQ(c.caret, box.HitTestCaret(c.x));
  }
  // Glyphs narrower than 2 pixels never count.
  ql::CJEditBox empty(nullptr, "");
  EXPECT_EQ(0, empty.HitTestCaret(5));
}

// Two sums explain the changed results. A caret past the right edge gives caret right - client +
// 1: 121 - 100 + 1 = 22. A text that ends inside a scrolled view gives text width - client: 120 -
// 100 = 20, and 60 - 100 = -40. The last two cases fix the edge: a caret right equal to the client
// width already scrolls by 1, one pixel less does not.
TEST_F(EditBoxTest, AdjustScroll) {
  struct Case {
    int scroll, caretLeft, caretRight, client, text, result;
  } cases[] = {
      {0, 5, 6, 100, 50, 0},        // caret shown: unchanged
      {0, 120, 121, 100, 150, 22},  // caret past the right: just shown at the edge
      {30, 10, 11, 100, 200, 10},   // caret left of the view
      {50, 80, 81, 100, 120, 20},   // text end inside the view: scrolled back to fill it
      {50, 10, 11, 100, 60, -40},   // a short text moves right of the client start
      {0, 0, 300, 100, 10, 201},    // the text width is raised to the caret right
      {0, 99, 100, 100, 100, 1},
      {0, 98, 99, 100, 100, 0},
  };
  ql::CJEditBox box(nullptr, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scroll << " " << c.caretLeft << " " << c.caretRight << " " << c.text);
    box.SetScroll(c.scroll);
    box.AdjustScroll(c.caretLeft, c.caretRight, c.client, c.text);
    EXPECT_EQ(c.result, box.GetScroll());
  }
}

TEST_F(EditBoxTest, PressPlacesTheCaretAndDragSelects) {
  ql::CFrame surface;
  surface.Create(640, 480, 32);
  ql::CScreenWindow screen(&surface, nullptr);
  auto* box = new ql::CJEditBox(&screen, "abcdef");
  // Placed away from the screen's corner, so that mixing up screen and box coordinates would show.
  // The points below are screen positions built from the box's absolute rectangle.
  screen.AddChild(box, ql::PlaceTopLeft, nullptr, 40, 20, ql::kPlacePixelOffsets);
  const ql::CRect& a = box->GetAbsoluteRect();
  const int y = a.top + 3;
  // Press between "ab" and "cd", drag right to between "d" and "e", release.
  EXPECT_TRUE(screen.MouseDown(0, ql::CPoint{a.left + 21, y}));
  // 21 pixels into the box is past two 10-pixel glyphs; the press puts the anchor there as well,
  // ready for a drag.
  EXPECT_EQ(2, box->GetCaret());
  EXPECT_EQ(2, box->GetAnchor());
  // The box holds the button from press to release, and the count of 0 after MouseUp checks that
  // it lets go.
  EXPECT_EQ(1, box->GetCapturedButtons());
  ql::CSequence* cursor = nullptr;
  // The move goes straight to the box, not through the screen. Only the caret follows the pointer;
  // the anchor stays where the press put it.
  EXPECT_TRUE(box->MouseMove(ql::CPoint{a.left + 41, y}, ql::CPoint{20, 0}, &cursor));
  EXPECT_EQ(4, box->GetCaret());
  EXPECT_EQ(2, box->GetAnchor());
  EXPECT_TRUE(screen.MouseUp(0, ql::CPoint{a.left + 41, y}));
  EXPECT_EQ(0, box->GetCapturedButtons());
  // Shift+press extends from the anchor; the right button is not taken.
  Keys().KeyDown(ql::kScanRightShift);
  EXPECT_TRUE(screen.MouseDown(0, ql::CPoint{a.left + 55, y}));
  Keys().KeyUp(ql::kScanRightShift);
  // 55 pixels is past five glyphs. The anchor is still the 2 left by the drag, since a press with
  // Shift held does not move it.
  EXPECT_EQ(5, box->GetCaret());
  EXPECT_EQ(2, box->GetAnchor());
  screen.MouseUp(0, ql::CPoint{a.left + 55, y});
  // At 5 pixels a press that was taken would put the caret at 0, so the unchanged 5 below shows
  // that this one was ignored.
  EXPECT_FALSE(box->MouseDown(1, ql::CPoint{a.left + 5, y}));
  EXPECT_EQ(5, box->GetCaret());
}

TEST_F(EditBoxTest, CursorIsTheTextPointerWhileEnabled) {
  // These two values are not real sequences. They only need to differ, because the test compares
  // the pointers and does not read through them.
  ql::CSequence* text = reinterpret_cast<ql::CSequence*>(0x71);
  ql::CSequence* normal = reinterpret_cast<ql::CSequence*>(0x70);
  ql::SetCursorTableEntry(ql::kCursorNormal, normal);
  ql::SetCursorTableEntry(ql::kCursorText, text);
  ql::CJEditBox box(nullptr, "a");
  EXPECT_EQ(text, box.GetCursor(ql::CPoint{}));
  box.SetEnabled(false);
  EXPECT_EQ(normal, box.GetCursor(ql::CPoint{}));
}

// The caret column of a focused box drawn at a tick count.
class EditBoxDrawTest : public EditBoxTest {
 protected:
  // True when the column at x (box coordinates) holds the caret colour halfway
  // down after a frame at that time (the update takes the blink, Draw shows it).
  bool CaretDrawnAt(ql::CJEditBox* box, uint32_t ticks, int x) {
    // The clock must be set before Update, which takes the blink state from it, and Update must
    // run before Draw. The elapsed time passed is zero because the blink follows the clock, not
    // the time added up between frames.
    qlp::SetTestClock(ticks);
    box->Update(0.0f);
    DrawTarget target(box->GetWidth(), box->GetHeight());
    box->Draw(&target.proxy);
    return target.Is(x, box->GetHeight() / 2, box->GetShortcutHighlightColor());
  }
};

TEST_F(EditBoxDrawTest, CaretBlinksOnBit8OfTheClock) {
  ql::CJEditBox box(nullptr, "ab");
  box.SetRect(ql::CRect{0, 0, 100, 24});
  box.SetFocus(true);
  // Comes after SetFocus, because gaining focus selects the whole text; mode 1 drops that
  // selection.
  box.SetCaret(2, 1);
  // Client left 1, caret after two 10-pixel glyphs.
  const int x = 1 + 20;
  // Bit 8 is worth 256, so the caret is off for 0 to 255, on for 256 to 511, and off again from
  // 512. The two large values check a clock near its 32-bit end: 0xFFFFFF00 has the bit set,
  // 0xFFFFFEFF has it clear.
  struct Case {
    uint32_t ticks;
    bool on;
  } cases[] = {{0, false}, {255, false}, {256, true}, {511, true}, {512, false}, {768, true}, {0xFFFFFF00u, true},
               {0xFFFFFEFFu, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_EQ(c.on, CaretDrawnAt(&box, c.ticks, x));
  }
  // Not focused, or disabled: no caret.
  box.SetFocus(false);
  // Both negative checks use tick 256, when a focused, enabled box shows its caret, so the blink
  // cannot be the reason it is absent.
  EXPECT_FALSE(CaretDrawnAt(&box, 256, x));
  box.SetFocus(true);
  box.SetCaret(2, 1);
  box.SetEnabled(false);
  EXPECT_FALSE(CaretDrawnAt(&box, 256, x));
}

TEST_F(EditBoxDrawTest, OverwriteCaretIsABlockOverTheCharacter) {
  // Set for all boxes; the fixture's TearDown turns insert mode back on.
  ql::SetEditInsertMode(false);
  ql::CJEditBox box(nullptr, "abc");
  box.SetRect(ql::CRect{0, 0, 100, 24});
  box.SetFocus(true);
  box.SetCaret(1, 1);
  // The block covers the second glyph (x 11 to 20); a line would touch only x 11.
  EXPECT_TRUE(CaretDrawnAt(&box, 256, 11));
  EXPECT_TRUE(CaretDrawnAt(&box, 256, 20));
  // Column 21 is where the third glyph begins, so the block is exactly one glyph wide.
  EXPECT_FALSE(CaretDrawnAt(&box, 256, 21));
  // The block blinks like the line: at tick 0 its middle column is not drawn.
  EXPECT_FALSE(CaretDrawnAt(&box, 0, 15));
  // At the end the line is drawn again.
  box.SetCaret(3, 1);
  // There is no character behind the end to cover. Three glyphs plus the client's left of 1 give
  // column 31, and the clear column 32 shows the line is one pixel wide.
  EXPECT_TRUE(CaretDrawnAt(&box, 256, 31));
  EXPECT_FALSE(CaretDrawnAt(&box, 256, 32));
}

TEST_F(EditBoxDrawTest, CaretScrollsIntoViewAndSelectionIsFilled) {
  ql::CJEditBox box(nullptr, "abcdefghjk");  // 100 pixels of text
  box.SetRect(ql::CRect{0, 0, 52, 24});      // client 1 to 51
  box.SetFocus(true);
  // The caret goes behind the last glyph, so its left is at 100 and its right at 101 in the text,
  // well outside the 50-pixel client.
  box.SetCaret(10, 1);
  qlp::SetTestClock(256);
  box.Update(0.0f);  // the frame's update scrolls the caret into view
  // The caret's right (101) just inside the client width of 50.
  EXPECT_EQ(101 - 50 + 1, box.GetScroll());
  DrawTarget first(52, 24);
  box.Draw(&first.proxy);
  // Client left 1 plus caret 100 less scroll 52 is column 49, inside the client; 12 is half the
  // box's height.
  EXPECT_TRUE(first.Is(1 + 100 - 52, 12, box.GetShortcutHighlightColor()));
  // Drawing changes nothing: the next frame draws the same.
  DrawTarget second(52, 24);
  box.Draw(&second.proxy);
  EXPECT_EQ(52, box.GetScroll());
  // Compares the whole frame at four bytes per pixel, so a change anywhere in the second drawing
  // would be caught.
  EXPECT_EQ(0, std::memcmp(first.frame.Pixels(), second.frame.Pixels(), size_t(52 * 24 * 4)));

  // A selection is filled with the select colour between its ends, the
  // client's full height (checked above the glyphs).
  box.SetText("a  d");  // glyph edges at 10, 15, 20, 30
  box.SetFocus(true);
  // The selection runs from position 1 to 3, the two spaces. Their edges at 10 and 20 move by the
  // client's left of 1, so columns 11 to 20 are filled and 10 and 21 are not.
  box.SetCaret(1, 1);
  box.SetCaret(3, 2);
  // Tick 0 keeps the caret dark; it would otherwise be drawn at column 21, right beside the
  // selection being checked.
  qlp::SetTestClock(0);
  box.Update(0.0f);
  DrawTarget third(52, 24, ql::CColor(255, 255, 255, 255));
  box.Draw(&third.proxy);
  for (int x = 11; x < 21; ++x) EXPECT_TRUE(third.Is(x, 2, box.GetSelectColor())) << x;
  EXPECT_FALSE(third.Is(10, 2, box.GetSelectColor()));
  EXPECT_FALSE(third.Is(21, 2, box.GetSelectColor()));
  // Without focus no selection is shown.
  box.SetFocus(false);
  DrawTarget fourth(52, 24, ql::CColor(255, 255, 255, 255));
  box.Draw(&fourth.proxy);
  EXPECT_FALSE(fourth.Is(15, 2, box.GetSelectColor()));
}

TEST_F(EditBoxDrawTest, DisabledDrawingRestoresEachAlpha) {
  ql::CBlitTypeRegistry& registry = ql::CBlitTypeRegistry::GetInstance();
  const int maskIndex = registry.FindNameText("Transparent Mask", -1);
  // Stops before the alpha is touched, so leaving early here needs no restoring.
  ASSERT_GE(maskIndex, 0);
  ql::CBlitType* mask = registry.GetBlitType(maskIndex);
  // The blit type belongs to a registry that outlives this test, so its alpha is kept and put back
  // at the end.
  const float saved = mask->GetAlpha();
  // A value other than 1, so that drawing code which resets the alpha to a fixed 1 instead of the
  // earlier value would fail.
  mask->SetAlpha(0.75f);
  ql::CJEditBox box(nullptr, "abc");
  box.SetEnabled(false);
  DrawTarget target(box.GetWidth(), box.GetHeight());
  box.Draw(&target.proxy);
  EXPECT_FLOAT_EQ(0.75f, mask->GetAlpha());
  const int biasIndex = registry.FindNameText("Blend Black Bias", -1);
  // This blit type may be missing from the registry, and its check is then skipped. The checks
  // from here on are EXPECTs, so a failure still reaches the line that restores the mask's alpha.
  if (biasIndex >= 0) {
    EXPECT_FLOAT_EQ(1.0f, registry.GetBlitType(biasIndex)->GetAlpha());
  }
  mask->SetAlpha(saved);
}

}  // namespace
}  // namespace qlgui
