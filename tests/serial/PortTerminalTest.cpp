// The terminal control: cells, caret, wrap and scrolling, escape codes carried
// out, keys, painting, and its settings dialog.
#include "platform/ExceptionDisplay.h"
#include "platform/Modal.h"
#include "serial/PortTermSetup.h"
#include "serial/PortTerminal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Row y as text, columns 1..n, an empty cell as ".".
std::string RowText(TCustomComTerminal& t, int y, int n = 0)
{
    std::string s;
    if (n == 0)
        n = t.Buffer().Columns();
    for (int x = 1; x <= n; ++x) {
        const char c = t.Buffer().GetChar(x, y).Ch;
        s += c == 0 ? '.' : c;
    }
    return s;
}

std::string Saved(TCustomComTerminal& t)
{
    std::ostringstream out;
    t.SaveToStream(out);
    return out.str();
}

QPoint At(int x, int y)
{
    return QPoint(x, y);
}

} // namespace

// Default stops sit at 1, 9, 17 … 73. NextTab returns the stop at or after its argument, so 1
// gives 1 and 2 gives 9. From 74 no stop lies within the 80 columns, and 0 means none.
TEST(TermBuffer, TabsEveryEightColumnsAndLineLengths)
{
    TComTerminal t;
    TComTermBuffer& b = t.Buffer();
    EXPECT_EQ(b.Columns(), 80);
    EXPECT_EQ(b.Rows(), 24);
    EXPECT_EQ(b.NextTab(1), 1);
    EXPECT_EQ(b.NextTab(2), 9);
    EXPECT_EQ(b.NextTab(74), 0) << "none up to the last column";
    EXPECT_TRUE(b.GetTab(73));
    // The added stop at 5 comes before 9, so the search from 2 finds it first.
    b.SetTab(5, true);
    EXPECT_EQ(b.NextTab(2), 5);
    // A stop at the very last column is found from 74, so the search includes column 80.
    b.SetTab(80, true);
    EXPECT_EQ(b.NextTab(74), 80) << "the last column";
    b.ClearAllTabs();
    EXPECT_EQ(b.NextTab(1), 0);

    EXPECT_EQ(b.GetLastLine(), 0);
    // One character at column 7 makes row 3's length 7, its rightmost written column, and row 3
    // the last used line.
    b.SetChar(7, 3, TComTermChar {'x'});
    EXPECT_EQ(b.GetLineLength(3), 7);
    EXPECT_EQ(b.GetLastLine(), 3);
    // Outside the grid nothing is written and an empty cell is read.
    for (QPoint p : {At(0, 1), At(81, 1), At(1, 0), At(1, 25), At(-5, -5), At(INT_MAX, INT_MAX)}) {
        b.SetChar(p.x(), p.y(), TComTermChar {'!'});
        EXPECT_EQ(b.GetChar(p.x(), p.y()).Ch, 0);
    }
    // None of the rejected writes counts as a used line, and rows outside 1..24 report length 0.
    EXPECT_EQ(b.GetLastLine(), 3);
    EXPECT_EQ(b.GetLineLength(0), 0);
    EXPECT_EQ(b.GetLineLength(25), 0);
}

TEST(Terminal, DefaultsAndLimits)
{
    TComTerminal t;
    EXPECT_EQ(t.Columns(), 80);
    EXPECT_EQ(t.Rows(), 24);
    EXPECT_EQ(t.AltColor(), 10921638u);
    EXPECT_EQ(t.Color(), clBlack);
    EXPECT_EQ(t.FontColor(), clWhite);
    EXPECT_EQ(t.Emulation(), teVT100orANSI);
    EXPECT_NE(dynamic_cast<TEscapeCodesVT100*>(t.EscapeCodes()), nullptr);
    EXPECT_EQ(t.Caret(), tcBlock);
    EXPECT_EQ(t.size(), QSize(400, 250));
    EXPECT_TRUE(QFontInfo(t.TermFont()).fixedPitch()) << "the system's fixed-pitch font stands for Fixedsys";
    EXPECT_EQ(t.TermFont().pointSize(), 9);

    // Each pair is an input and its result: columns are held within 2..256. So 1 and -5 become 2,
    // 300 and INT_MAX become 256, 132 is kept, and the buffer follows the terminal's width.
    const std::pair<int, int> columns[] = {{1, 2}, {300, 256}, {132, 132}, {-5, 2}, {INT_MAX, 256}};
    for (auto [in, out] : columns) {
        t.SetColumns(in);
        EXPECT_EQ(t.Columns(), out);
        EXPECT_EQ(t.Buffer().Columns(), out);
    }
    // Rows are held within 2..100 in the same way.
    t.SetRows(500);
    EXPECT_EQ(t.Rows(), 100);
    t.SetRows(0);
    EXPECT_EQ(t.Rows(), 2);
}

TEST(Terminal, WrapOffOverwritesTheLastColumnWrapOnContinuesAndScrolls)
{
    TComTerminal t;
    t.SetColumns(4);
    t.SetRows(2);
    // With wrap off every character past column 4 lands in column 4. So d, e and f overwrite each
    // other, the row reads abcf and the caret stays at column 4.
    t.WriteStr("abcdef");
    EXPECT_EQ(RowText(t, 1), "abcf");
    EXPECT_EQ(t.CaretPos(), At(4, 1));

    t.ClearScreen();
    t.WrapLines = true;
    // On 4 by 2 cells, abcd fills row 1 and efgh fills row 2. Writing h into the last cell of the
    // last row scrolls straight away, moving efgh up to row 1.
    t.WriteStr("abcdefgh");
    // Writing the last cell scrolls at once; the caret waits in column 1.
    EXPECT_EQ(RowText(t, 1), "efgh");
    EXPECT_EQ(RowText(t, 2), "....");
    EXPECT_EQ(t.CaretPos(), At(1, 2));
    // The waiting caret puts the next character in column 1 of the emptied last row.
    t.WriteStr("i");
    EXPECT_EQ(RowText(t, 2), "i...");
}

TEST(Terminal, ControlCharactersMoveTheCaret)
{
    TComTerminal t;
    t.SetRows(3);
    // Trace: ab leaves the caret at 3, and the tab goes to 9. c is written at 9, backspace returns
    // to 9 and d overwrites it. CR LF starts row 2 with e, FF moves to row 3 at column 2, f goes
    // there, 0x01 is skipped and g lands at 3. The literal is split after \x0c so that f is not
    // read as another hex digit.
    t.WriteStr("ab\tc\bd\r\ne\x0c" "f\x01g");
    EXPECT_EQ(RowText(t, 1, 10), "ab......d.");
    EXPECT_EQ(RowText(t, 2, 3), "e..");
    EXPECT_EQ(RowText(t, 3, 4), ".fg.") << "FF feeds a line, other controls do nothing";
    // A line feed on the last of 3 rows scrolls up and keeps the caret's column, 4.
    t.WriteStr("\n");
    EXPECT_EQ(RowText(t, 2, 3), ".fg") << "a line feed on the last row scrolls";
    EXPECT_EQ(RowText(t, 3, 3), "...");
    EXPECT_EQ(t.CaretPos(), At(4, 3));
    // CR goes to column 1, and both backspaces stop there.
    t.WriteStr("\r\b\b");
    EXPECT_EQ(t.CaretPos(), At(1, 3)) << "never left of column 1";
    // A tab from column 1 reaches 9 even though NextTab(1) is 1, so a tab on a stop moves past it.
    t.WriteStr("\t\t");
    EXPECT_EQ(t.CaretPos(), At(17, 3)) << "from a stop to the next one";
    // A tab with no stop ahead stays.
    t.Buffer().ClearAllTabs();
    t.WriteStr("\r\t");
    EXPECT_EQ(t.CaretPos(), At(1, 3));
}

TEST(Terminal, EscapeCodesCarriedOut)
{
    TComTerminal t;
    // Row comes first and column second: row 5, column 10.
    t.WriteStr("\x1b[5;10HX");
    EXPECT_EQ(t.Buffer().GetChar(10, 5).Ch, 'X');
    // After X the caret is at (11,5). Up 2 gives row 3, and left 3 gives column 8.
    t.WriteStr("\x1b[2A\x1b[3DY");
    EXPECT_EQ(t.Buffer().GetChar(8, 3).Ch, 'Y');
    t.WriteStr("\x1b[H");
    EXPECT_EQ(t.CaretPos(), At(1, 1));
    // The first parameter is empty, and the test expects the caret at home, not at column 5 of row
    // 1.
    t.WriteStr("\x1b[;5H");
    EXPECT_EQ(t.CaretPos(), At(1, 1)) << "the joined parameter is not a number";
    // f positions like H, at row 3, column 4. B then moves down one row and C right one column,
    // giving (5,4).
    t.WriteStr("\x1b[3;4f\x1b[B\x1b[C");
    EXPECT_EQ(t.CaretPos(), At(5, 4));

    // Huge counts saturate and clamp; a count too large for 32 bits reads as 1.
    const std::pair<const char*, QPoint> moves[] = {
        {"\x1b[2147483647C", At(80, 4)}, {"\x1b[2147483647D", At(1, 4)}, {"\x1b[2147483647B", At(1, 24)},
        {"\x1b[2147483647A", At(1, 1)},  {"\x1b[-2147483648A", At(1, 24)}, {"\x1b[99999999999A", At(1, 23)},
        {"\x1b[-2147483648;-2147483648H", At(1, 1)}, {"\x1b[999;999H", At(80, 24)}};
    // The moves run in order, each starting where the last ended, beginning at (5,4). The negative
    // upward count from row 1 lands on row 24, and the too-large count then moves up one, to row
    // 23.
    for (const auto& [text, where] : moves) {
        t.WriteStr(text);
        EXPECT_EQ(t.CaretPos(), where) << testing::PrintToString(std::string(text));
    }

    t.ClearScreen();
    // Three rows of ten characters. ESC [ K at (4,2) erases from the caret to the end of the row,
    // so abc remains.
    t.WriteStr("0123456789\r\nabcdefghij\r\nABCDEFGHIJ\x1b[2;4H\x1b[K");
    EXPECT_EQ(RowText(t, 2, 10), "abc.......");
    // ESC [ J at (5,1) erases from the caret to the end of the screen: row 1 keeps 0123, and row 3
    // is emptied.
    t.WriteStr("\x1b[1;5H\x1b[J");
    EXPECT_EQ(RowText(t, 1, 10), "0123......");
    EXPECT_EQ(RowText(t, 3, 10), "..........");
    // ESC [ 2 K empties all of row 1, and the caret is expected at column 1, not column 3.
    t.WriteStr("\x1b[1;3H\x1b[2K");
    EXPECT_EQ(RowText(t, 1, 10), "..........");
    EXPECT_EQ(t.CaretPos(), At(1, 1));
    // ESC [ 2 J leaves no used line and homes the caret.
    t.WriteStr("zz\x1b[2J");
    EXPECT_EQ(t.Buffer().GetLastLine(), 0);
    EXPECT_EQ(t.CaretPos(), At(1, 1));

    // Tabs, save and restore, the screen test.
    t.WriteStr("\x1b[3g\x1b[1;5H\x1bH\r\t");
    EXPECT_EQ(t.CaretPos(), At(5, 1));
    // ESC [ g clears the stop at the caret, which is column 5 after the tab.
    t.WriteStr("\x1b[g\r\t");
    EXPECT_EQ(t.CaretPos(), At(1, 1)) << "the only stop was cleared";
    // ESC [ s saves (3,3), and ESC [ u brings it back after the move home.
    t.WriteStr("\x1b[3;3H\x1b[s\x1b[H\x1b[u");
    EXPECT_EQ(t.CaretPos(), At(3, 3));
    // ESC # 8 fills every cell with E, drawn in the font colour.
    t.WriteStr("\x1b#8");
    EXPECT_EQ(RowText(t, 24), std::string(80, 'E'));
    EXPECT_EQ(t.Buffer().GetChar(80, 24).FrontColor, clWhite);

    // A reverse line feed on the first row scrolls the screen down.
    t.ClearScreen();
    t.SetEmulation(teVT52);
    t.WriteStr("top\x1bI");
    EXPECT_EQ(RowText(t, 1, 4), "....");
    EXPECT_EQ(RowText(t, 2, 4), "top.");
    EXPECT_EQ(t.CaretPos(), At(4, 1));
    t.WriteStr("\x1b" "B\x1bI");
    EXPECT_EQ(RowText(t, 2, 4), "top.") << "below it only the caret moves";
}

TEST(Terminal, AttributesGiveTheCellColours)
{
    TComTerminal t;
    // a is plain and 1m makes b bold. 7m adds reverse for c. 21m ends bold, so d is only reversed.
    // 4m adds underline for e, and 24;27m drops both for f. 0m after 1;4;7m resets g, and an empty
    // m resets h after 7m.
    t.WriteStr("a\x1b[1mb\x1b[7mc\x1b[21md\x1b[4me\x1b[24;27mf\x1b[1;4;7m\x1b[0mg\x1b[7m\x1b[mh");
    const TColor font = clWhite, back = clBlack, alt = 10921638;
    // Bold draws the foreground in AltColor, and reverse swaps the two colours in the way the
    // table lists.
    const struct {
        TColor front, back;
        bool underline;
    } cells[] = {{font, back, false}, {alt, back, false},  {alt, font, false}, {back, font, false},
                 {back, font, true},  {font, back, false}, {font, back, false}, {font, back, false}};
    for (int x = 1; x <= 8; ++x) {
        const TComTermChar c = t.Buffer().GetChar(x, 1);
        EXPECT_EQ(c.Ch, "abcdefgh"[x - 1]);
        EXPECT_EQ(c.FrontColor, cells[x - 1].front) << x;
        EXPECT_EQ(c.BackColor, cells[x - 1].back) << x;
        EXPECT_EQ(c.Underline, cells[x - 1].underline) << x;
    }
    // ESC 7 and ESC 8 keep the attributes with the caret; ESC c resets them.
    t.WriteStr("\x1b[2;2H\x1b[7m\x1b" "7\x1b[0m\x1b[H\x1b" "8i\x1b" "cj");
    EXPECT_EQ(t.Buffer().GetChar(2, 2).BackColor, font);
    EXPECT_EQ(t.Buffer().GetChar(3, 2).BackColor, back);
}

TEST(Terminal, ModesSwitchColumnsWrapAndCursorKeysAndKeepTheCaretsInside)
{
    TComTerminal t;
    // ESC [ ? 3 h selects 132 columns and clears the screen.
    t.WriteStr("text\x1b[?3h");
    EXPECT_EQ(t.Columns(), 132);
    EXPECT_EQ(t.Buffer().GetLastLine(), 0) << "cleared";
    // Both the caret at 130 and the caret saved at 120 lie past 80 once ESC [ ? 3 l narrows the
    // screen. The X then written at column 80 shows the caret was clamped.
    t.WriteStr("\x1b[5;120H\x1b[s\x1b[5;130H\x1b[?3l");
    EXPECT_EQ(t.Columns(), 80);
    EXPECT_EQ(t.CaretPos(), At(80, 5)) << "the caret stays inside the new width";
    t.WriteStr("X\x1b[u");
    EXPECT_EQ(t.Buffer().GetChar(80, 5).Ch, 'X');
    EXPECT_EQ(t.CaretPos(), At(80, 5)) << "and so does the saved caret";

    // SetRows(10) clamps the caret and the caret saved by ESC 7 from row 24 to row 10. ESC 8
    // therefore restores (1,10), where Y lands.
    t.WriteStr("\x1b[24;1H\x1b" "7");
    t.SetRows(10);
    EXPECT_EQ(t.CaretPos(), At(1, 10));
    t.WriteStr("\x1b[H\x1b" "8Y");
    EXPECT_EQ(t.Buffer().GetChar(1, 10).Ch, 'Y');

    // ESC [ 7 h and l switch wrapping on and off, and ESC [ ? 1 h and l switch application cursor
    // keys.
    t.WriteStr("\x1b[7h");
    EXPECT_TRUE(t.WrapLines);
    t.WriteStr("\x1b[7l\x1b[?1h");
    EXPECT_FALSE(t.WrapLines);
    EXPECT_TRUE(t.AppCursorKeys());
    // Neither ESC [ h with no number nor the private mode 9 changes the column count.
    t.WriteStr("\x1b[?1l\x1b[h\x1b[?9h");
    EXPECT_FALSE(t.AppCursorKeys());
    EXPECT_EQ(t.Columns(), 80);
}

TEST(Terminal, ReceivedTextPassesThroughTheOptionsAndEvents)
{
    TComTerminal t;
    std::string chars;
    std::vector<std::pair<TEscapeCode, std::string>> unhandled;
    // OnChar receives the characters that remain after escape sequences are taken out, with the
    // terminal as sender.
    t.OnChar = [&](QObject* sender, char c) {
        EXPECT_EQ(sender, &t);
        chars += c;
    };
    t.OnUnhandledCode = [&](QObject*, TEscapeCode code, const std::string& data) { unhandled.emplace_back(code, data); };
    // The screen does not carry out ESC [ 5 z (unknown), ESC O D (application cursor left) or ESC
    // [ 24;1 R (cursor report). Each reaches OnUnhandledCode with its code and the text after ESC.
    t.WriteStr("a\r\x1b[5zb\x1bOD\x1b[24;1R");
    EXPECT_EQ(chars, "a\rb") << "every character, controls too";
    ASSERT_EQ(unhandled.size(), 3u);
    EXPECT_EQ(unhandled[0], std::make_pair(ecUnknown, std::string("[5z")));
    EXPECT_EQ(unhandled[1], std::make_pair(ecAppCursorLeft, std::string("OD")));
    EXPECT_EQ(unhandled[2], std::make_pair(ecReportCursorPos, std::string("[24;1R")));
    EXPECT_TRUE(t.EscapeCodes()->Params.empty()) << "cleared after each code";

    // teNone leaves no parser at all.
    t.SetEmulation(teNone);
    EXPECT_EQ(t.EscapeCodes(), nullptr);
    t.ClearScreen();
    t.WriteStr("\x1b[A");
    EXPECT_EQ(RowText(t, 1, 3), "[A.") << "no emulation: ESC is a control that does nothing";
    // A parser of the program's own.
    t.OnGetEscapeCodes = [](QObject*, std::unique_ptr<TEscapeCodes>& codes) {
        if (!codes)
            codes = std::make_unique<TEscapeCodesVT52>();
    };
    // After both switches the parser in place is the handler's VT52 one. The handler fills an
    // empty pointer only, so even teNone keeps a parser supplied by the program.
    t.SetEmulation(teVT100orANSI);
    t.SetEmulation(teNone);
    EXPECT_NE(dynamic_cast<TEscapeCodesVT52*>(t.EscapeCodes()), nullptr);

    // A handler set after construction is asked for the first emulation too.
    TComTerminal fresh;
    int asked = 0;
    fresh.OnGetEscapeCodes = [&](QObject*, std::unique_ptr<TEscapeCodes>& codes) {
        ++asked;
        codes = std::make_unique<TEscapeCodesVT52>();
    };
    // ESC Y takes row and column as characters offset by 32. '%' (37) gives row 6 and '*' (42)
    // gives column 11, where V is written.
    fresh.WriteStr("\x1bY%*V");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fresh.Buffer().GetChar(11, 6).Ch, 'V');
}

TEST(Terminal, InputSplitAtEveryByteGivesTheSameScreen)
{
    // Text, CSI codes with parameters, ESC #, a width change and ESC 7 all appear, so the
    // byte-by-byte split cuts every kind of sequence at every point.
    const std::string input = "ab\x1b[3;5Hxy\x1b[1mz\x1b[2K\r\ncd\x1b[2Aq\x1b#8\x1b[2J\x1b[10;10fend\x1b[?3hw\x1b" "7";
    TComTerminal whole;
    whole.WriteStr(input);
    // k runs up to input.size() inclusive, covering an empty first part and an empty second part.
    for (size_t k = 0; k <= input.size(); ++k) {
        TComTerminal split;
        split.WriteStr(input.substr(0, k));
        split.WriteStr(input.substr(k));
        // Width is compared first, because ESC [ ? 3 h changes it and the rows would otherwise not
        // line up.
        ASSERT_EQ(split.Columns(), whole.Columns()) << k;
        ASSERT_EQ(split.CaretPos(), whole.CaretPos()) << k;
        for (int y = 1; y <= whole.Rows(); ++y)
            ASSERT_EQ(RowText(split, y), RowText(whole, y)) << "split at " << k << ", row " << y;
    }
}

TEST(Terminal, SaveAndLoadStreams)
{
    TComTerminal t;
    // An empty screen saves no text, not even a line break.
    EXPECT_EQ(Saved(t), "");
    std::istringstream in("ab\r\n\r\n   x\x1b" "A\tz");
    t.LoadFromStream(in);
    // x ends at column 4. ESC adds nothing, so A follows at 5, and the tab from 6 to 9 leaves
    // three blanks before z. Rows end in CR LF, and the empty second row is just a line break.
    EXPECT_EQ(Saved(t), "ab\r\n\r\n   xA   z") << "ESC is a control that shows nothing; no trailing empties";
    t.ClearScreen();
    t.WriteStr("\x1b[2;3Hq");
    // The empty first row gives only a line break, and the two empty cells before q come out as
    // spaces.
    EXPECT_EQ(Saved(t), "\r\n  q") << "an empty cell inside a row is a blank";
}

// What the port's link hands over, as the port does.
struct ReceivingTerminal : TComTerminal {
    using TCustomComTerminal::RxBuf;
};

TEST(Terminal, ReceivedBytesTakeAppendLFForce7BitAndTheStringEvent)
{
    ReceivingTerminal t;
    t.AppendLF = true;
    // With AppendLF a received CR also feeds a line, so c starts row 2.
    t.RxBuf("ab\rc", 4);
    EXPECT_EQ(RowText(t, 1, 3), "ab.");
    EXPECT_EQ(RowText(t, 2, 3), "c..") << "a CR ends in column 1 of the next row";

    t.ClearScreen();
    t.AppendLF = false;
    t.Force7Bit = true;
    // Force7Bit clears the top bit of each byte: 0xC1 becomes 0x41, which is 'A', and 0xE2 becomes
    // 0x62, which is 'b'.
    t.RxBuf("\xc1\xe2", 2);
    EXPECT_EQ(RowText(t, 1, 2), "Ab");
    t.Force7Bit = false;
    std::vector<std::string> seen;
    // The handler sees the received bytes before they are written and may replace them. Its
    // replacement is what reaches the screen.
    t.OnStrRecieved = [&](QObject*, std::string& s) {
        seen.push_back(s);
        s = "<" + s + ">";
    };
    t.RxBuf("\xc1", 1);
    EXPECT_EQ(seen, std::vector<std::string> {"\xc1"});
    // With Force7Bit off, 0xC1 reaches the screen unchanged inside the handler's brackets, after
    // Ab.
    EXPECT_EQ(RowText(t, 1, 5), "Ab<\xc1>");
    // A null pointer or a zero length writes nothing and does not raise the event.
    t.RxBuf(nullptr, 5);
    t.RxBuf("x", 0);
    EXPECT_EQ(seen.size(), 1u);
}

// ------------------------------------------------------------------ keys, caret, painting

namespace {

// A window with the terminal and one more control to move the focus to.
struct Window {
    // The line edit sits below the 250-pixel terminal. The window is activated, the terminal is
    // focused, and events are processed so that focus and caret creation settle before a test
    // reads them.
    Window()
    {
        terminal = new TComTerminal(&top);
        terminal->move(0, 0);
        other = new QLineEdit(&top);
        other->move(0, 260);
        top.resize(420, 300);
        top.show();
        QApplication::setActiveWindow(&top);
        terminal->setFocus();
        QApplication::processEvents();
    }
    QWidget top;
    TComTerminal* terminal;
    QLineEdit* other;
};

QColor Pixel(TCustomComTerminal& t, QPoint at)
{
    // Grabbing the viewport renders the current cells and caret into an image, so a pixel shows
    // what was painted.
    return t.viewport()->grab().toImage().pixelColor(at);
}

} // namespace

TEST(TerminalKeys, WithoutAPortTypingShowsNothingAndArrowsMoveOnlyAsWindowsKeys)
{
    Window w;
    TComTerminal& t = *w.terminal;
    // Local echo shows only what is actually sent, and with no port nothing is sent.
    t.LocalEcho = true;
    std::string pressed;
    // OnKeyPress still sees every typed key, with Return as CR.
    t.OnKeyPress = [&](QObject*, char& key) { pressed += key; };
    QTest::keyClicks(&t, "abc");
    QTest::keyClick(&t, Qt::Key_Return);
    EXPECT_EQ(pressed, "abc\r");
    EXPECT_EQ(t.Buffer().GetLastLine(), 0) << "nothing is sent, so nothing is echoed";

    // By default an arrow is sent as a terminal key rather than moving the caret.
    QTest::keyClick(&t, Qt::Key_Right);
    EXPECT_EQ(t.CaretPos(), At(1, 1)) << "terminal keys are only sent";
    // With akWindows, arrows and Home move the caret locally: two Rights and a Down go from (1,1)
    // to (3,2).
    t.ArrowKeys = akWindows;
    QTest::keyClick(&t, Qt::Key_Right);
    QTest::keyClick(&t, Qt::Key_Right);
    QTest::keyClick(&t, Qt::Key_Down);
    EXPECT_EQ(t.CaretPos(), At(3, 2));
    QTest::keyClick(&t, Qt::Key_Up);
    QTest::keyClick(&t, Qt::Key_Left);
    EXPECT_EQ(t.CaretPos(), At(2, 1));
    QTest::keyClick(&t, Qt::Key_Home);
    EXPECT_EQ(t.CaretPos(), At(1, 1));
}

TEST(TerminalKeys, TabMovesTheFocusUnlessWanted)
{
    Window w;
    TComTerminal& t = *w.terminal;
    std::string pressed;
    t.OnKeyPress = [&](QObject*, char& key) { pressed += key; };
    ASSERT_TRUE(t.hasFocus());
    // Without WantTab, Tab follows the window's focus chain to the line edit, and OnKeyPress is
    // not called.
    QTest::keyClick(&t, Qt::Key_Tab);
    EXPECT_EQ(pressed, "");
    EXPECT_TRUE(w.other->hasFocus());
    t.setFocus();
    // With WantTab, Tab is kept as a key, reported as '\t', and the focus stays.
    t.WantTab = true;
    QTest::keyClick(&t, Qt::Key_Tab);
    EXPECT_EQ(pressed, "\t");
    EXPECT_TRUE(t.hasFocus());
}

TEST(TerminalCaret, OnlyWithTheFocusAndShapedByTheCaretSetting)
{
    Window w;
    TComTerminal& t = *w.terminal;
    ASSERT_TRUE(t.CaretCreated());
    // CaretRect is in viewport pixels: cell (x,y) starts at ((x-1)*cw, (y-1)*ch).
    const int cw = t.CharWidth(), ch = t.CharHeight();
    EXPECT_EQ(t.CaretRect(), QRect(0, 0, cw, ch));
    t.WriteStr("ab\r\n");
    t.WriteStr("\x1b[3;4H");
    // Cell (4,3) starts at (3*cw, 2*ch).
    EXPECT_EQ(t.CaretRect(), QRect(3 * cw, 2 * ch, cw, ch));
    t.SetCaret(tcUnderline);
    // The underline caret is the bottom eighth of the cell. With ch at 16 it is 2 pixels high,
    // starting at 32+14.
    EXPECT_EQ(t.CaretRect(), QRect(3 * cw, 2 * ch + ch - ch / 8, cw, ch / 8));
    t.SetCaret(tcNone);
    EXPECT_TRUE(t.CaretRect().isEmpty());
    t.SetCaret(tcBlock);
    // The caret inverts its cell.
    const QPoint inside(3 * cw + cw / 2, 2 * ch + 1);
    // On the black background the inverted cell reads white.
    EXPECT_EQ(Pixel(t, inside), QColor(Qt::white));
    // Losing focus destroys the caret, so the same pixel shows the plain background again.
    w.other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(t.CaretCreated());
    EXPECT_TRUE(t.CaretRect().isEmpty());
    EXPECT_EQ(Pixel(t, inside), QColor(Qt::black));
}

TEST(TerminalPaint, CellsAreDrawnAndClippedToTheBuffer)
{
    TComTerminal t;
    t.resize(400, 250);
    t.show();
    const int cw = t.CharWidth(), ch = t.CharHeight();
    // After shrinking to 3 by 2 cells, the grid ends at 3*cw across and 2*ch down.
    t.SetColumns(3);
    t.SetRows(2);
    // Row 1 holds an inverse blank, an empty cell and C. Row 2 holds an inverse blank.
    t.WriteStr("\x1b[7m \x1b[0m C\r\n\x1b[7m ");
    const QImage image = t.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white)) << "an inverse blank";
    EXPECT_EQ(image.pixelColor(cw + 1, ch + 1), QColor(Qt::black)) << "an empty cell";
    EXPECT_EQ(image.pixelColor(1, ch + 1), QColor(Qt::white));
    // The samples lie just past the third column, just below the second row, and far out in the
    // widget.
    for (QPoint outside : {QPoint(3 * cw + 2, 1), QPoint(1, 2 * ch + 2), QPoint(390, 230)})
        EXPECT_EQ(image.pixelColor(outside), QColor(Qt::black)) << "nothing beyond the buffer";
    // Some of "C" is drawn in the font colour.
    bool lit = false;
    for (int y = 0; y < ch; ++y)
        for (int x = 2 * cw; x < 3 * cw; ++x)
            lit = lit || image.pixelColor(x, y).lightness() > 128;
    EXPECT_TRUE(lit);
}

TEST(TerminalPaint, AScrolledViewShowsTheFarCellsAndNothingBeyond)
{
    TComTerminal t;
    t.resize(120, 90);
    t.show();
    QApplication::processEvents();
    const int cw = t.CharWidth(), ch = t.CharHeight();
    QScrollBar* h = t.horizontalScrollBar();
    QScrollBar* v = t.verticalScrollBar();
    // At 120 by 90 pixels far fewer than 80 by 24 cells fit, so both bars have room to move.
    ASSERT_GT(h->maximum(), 0);
    ASSERT_GT(v->maximum(), 0);
    // An inverse blank is a white cell; the caret (which inverts) goes elsewhere.
    t.WriteStr("\x1b[24;80H\x1b[7m \x1b[H");
    h->setValue(h->maximum());
    v->setValue(v->maximum());
    QApplication::processEvents();
    // TopLeft is the first visible cell, one more than each bar's value.
    EXPECT_EQ(t.TopLeft(), QPoint(h->maximum() + 1, v->maximum() + 1));
    // A cell's pixel is its offset from TopLeft times the cell size, plus one pixel to land inside
    // it.
    const QPoint cell((80 - t.TopLeft().x()) * cw + 1, (24 - t.TopLeft().y()) * ch + 1);
    EXPECT_EQ(Pixel(t, cell), QColor(Qt::white));
    // Further than the buffer reaches: the view is clipped, whatever the size.
    t.resize(3000, 3000);
    QApplication::processEvents();
    EXPECT_EQ(h->maximum(), 0);
    EXPECT_EQ(t.TopLeft(), QPoint(1, 1));
    EXPECT_EQ(Pixel(t, QPoint(81 * cw, 1)), QColor(Qt::black));
    // Once the buffer shrinks to 2 by 2, the formerly white cell at (80,24) is no longer painted.
    t.SetColumns(2);
    t.SetRows(2);
    EXPECT_EQ(Pixel(t, QPoint(79 * cw + 1, 23 * ch + 1)), QColor(Qt::black));
}

namespace {

// The centre of a scroll bar's thumb, where a user grabs it.
QPoint Thumb(QScrollBar* bar)
{
    // The option is filled from the bar's own range, position and steps, so the style computes the
    // same thumb rectangle the bar draws.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
}

void Wheel(TCustomComTerminal& t, QPoint angle)
{
    const QPoint at = t.viewport()->rect().center();
    // The event is placed at the viewport centre and sent straight to the viewport. An angle of
    // (0,-120) is one notch scrolling down, and (-120,0) is one notch to the right.
    QWheelEvent wheel(at, t.viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(t.viewport(), &wheel);
}

} // namespace

TEST(TerminalScroll, OnlyBarsInUseScrollAndTheThumbIsFollowedOnlyWithSmoothScroll)
{
    TComTerminal t;
    t.resize(120, 90);
    t.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    QScrollBar* h = t.horizontalScrollBar();
    QScrollBar* v = t.verticalScrollBar();
    // A page is the client height in cells, for both bars.
    EXPECT_EQ(h->pageStep(), t.viewport()->height() / t.CharWidth());
    EXPECT_EQ(v->pageStep(), t.viewport()->height() / t.CharHeight());
    // A click a third of the bar below the thumb is a page click, so the top row moves one page
    // from row 1.
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(v->width() / 2, Thumb(v).y() + v->height() / 3));
    EXPECT_EQ(t.TopLeft().y(), 1 + v->pageStep());
    // The same page click on the horizontal bar moves the first column by its page step.
    QTest::mouseClick(h, Qt::LeftButton, {}, QPoint(Thumb(h).x() + h->width() / 3, h->height() / 2));
    EXPECT_EQ(t.TopLeft().x(), 1 + h->pageStep());

    // With smooth scroll off the view waits for the thumb's release, and with it on the view
    // follows the drag. Either way, letting go after 6 pixels has scrolled.
    for (bool smooth : {false, true}) {
        t.SetSmoothScroll(smooth);
        v->setValue(0);
        const int before = t.TopLeft().y();
        const QPoint grab = Thumb(v);
        QTest::mousePress(v, Qt::LeftButton, {}, grab);
        QMouseEvent drag(QEvent::MouseMove, grab + QPoint(0, 6), v->mapToGlobal(grab + QPoint(0, 6)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v, &drag);
        EXPECT_EQ(t.TopLeft().y() != before, smooth) << "while the thumb is dragged, smooth " << smooth;
        QTest::mouseRelease(v, Qt::LeftButton, {}, grab + QPoint(0, 6));
        EXPECT_GT(t.TopLeft().y(), before) << "let go, smooth " << smooth;
    }

    // Changing the bars resets the view to (1,1). One notch in each direction then moves only
    // along the axis whose bar is in use, so ssNone moves neither.
    for (TScrollStyle style : {ssNone, ssVertical, ssHorizontal}) {
        t.SetScrollBars(style);
        EXPECT_EQ(t.TopLeft(), QPoint(1, 1)) << int(style);
        Wheel(t, QPoint(0, -120));
        Wheel(t, QPoint(-120, 0));
        EXPECT_EQ(t.TopLeft().x() > 1, style == ssHorizontal) << "only a bar in use scrolls, " << int(style);
        EXPECT_EQ(t.TopLeft().y() > 1, style == ssVertical) << int(style);
        h->setValue(0);
        v->setValue(0);
    }
}

TEST(TerminalFont, AProportionalFontIsReplacedAndLosesItsUnderline)
{
    TComTerminal t;
    QFont font("DejaVu Sans");
    font.setPointSize(14);
    font.setUnderline(true);
    // The proportional family is replaced by DefaultFont's family. Point size 14 is kept and the
    // underline is dropped.
    t.SetTermFont(font);
    EXPECT_EQ(t.TermFont().family(), TCustomComTerminal::DefaultFont().family());
    EXPECT_FALSE(t.TermFont().underline());
    EXPECT_EQ(t.TermFont().pointSize(), 14);
    EXPECT_EQ(t.CharHeight(), QFontMetrics(t.TermFont()).height());
    // AutoSize fits the widget to 80 by 24 cells plus the frame on both sides.
    t.SetAutoSize(true);
    EXPECT_EQ(t.width(), 80 * t.CharWidth() + 2 * t.frameWidth());
    EXPECT_EQ(t.height(), 24 * t.CharHeight() + 2 * t.frameWidth());
}

TEST(TerminalFont, TheFontDialogOffersFixedPitchFontsAndOnlyOkReplacesTheFont)
{
    TComTerminal t;
    const QString before = t.TermFont().family();
    for (bool ok : {false, true}) {
        bool monospacedOnly = false;
        // The modal hook runs in place of a blocking dialog. It records whether only fixed-pitch
        // fonts are offered, picks a 12-point font, clicks OK or Cancel and returns the dialog's
        // result.
        platform::SetModalHook([&](QDialog& dialog) {
            auto& fonts = dynamic_cast<QFontDialog&>(dialog);
            monospacedOnly = fonts.testOption(QFontDialog::MonospacedFonts);
            fonts.show();
            fonts.setCurrentFont(QFont("Liberation Mono", 12));
            auto* buttons = fonts.findChild<QDialogButtonBox*>();
            QTest::mouseClick(buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
            return fonts.result();
        });
        t.SelectFont();
        // An empty hook is installed so that later dialogs run normally.
        platform::SetModalHook({});
        EXPECT_TRUE(monospacedOnly);
        EXPECT_EQ(t.TermFont().family(), ok ? QString("Liberation Mono") : before);
    }
    // Only the accepted round changed the font, and it took the dialog's size of 12.
    EXPECT_EQ(t.TermFont().pointSize(), 12);
}

// ------------------------------------------------------------------ settings dialog

namespace {

// Drives the dialog as a user would and closes it with OK or Cancel.
class DialogDriver {
public:
    // The hook lives as long as the driver. It records the caption, the columns text and the caret
    // list index as first shown, then runs fill and clicks Button1 for OK or Button2 for Cancel.
    explicit DialogDriver(std::function<void(TComTrmSetForm&)> fill, bool ok = true)
    {
        platform::SetModalHook([this, fill, ok](QDialog& dialog) {
            auto& form = dynamic_cast<TComTrmSetForm&>(dialog);
            form.show();
            shown = true;
            caption = form.windowTitle().toStdString();
            columnsText = form.Edit1->text().toStdString();
            caretIndex = form.ComboBox1->currentIndex();
            fill(form);
            QTest::mouseClick(ok ? form.Button1 : form.Button2, Qt::LeftButton);
            return form.result();
        });
    }
    // Clearing the hook here keeps dialogs in later tests from being driven by this one.
    ~DialogDriver() { platform::SetModalHook({}); }
    bool shown = false;
    std::string caption, columnsText;
    // -2 is neither a valid index nor -1, so a value of -2 means the hook never ran.
    int caretIndex = -2;
};

void Retype(QLineEdit* edit, const char* text)
{
    // Ctrl+A then Delete empties the edit before typing, as a user replacing the text would.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

TEST(TerminalSetup, OkAppliesEverySettingAndCancelNone)
{
    TComTerminal t;
    t.WriteStr("keep");
    {
        // Every box is toggled, each list moves one step down and 100 columns are typed, and then
        // Cancel is clicked.
        DialogDriver driver([](TComTrmSetForm& f) {
            for (QCheckBox* box : {f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4, f.CheckBox5})
                QTest::keyClick(box, Qt::Key_Space);
            QTest::keyClick(f.ComboBox1, Qt::Key_Down);
            QTest::keyClick(f.ComboBox2, Qt::Key_Down);
            QTest::keyClick(f.ComboBox3, Qt::Key_Down);
            Retype(f.Edit1, "100");
        }, false);
        t.ShowSetupDialog();
        EXPECT_TRUE(driver.shown);
        EXPECT_EQ(driver.caption, "Setup");
        EXPECT_EQ(driver.columnsText, "80");
    }
    // None of the toggles reached the terminal.
    EXPECT_FALSE(t.LocalEcho || t.SendLF || t.WrapLines || t.Force7Bit || t.AppendLF);
    EXPECT_EQ(t.Caret(), tcBlock);
    EXPECT_EQ(t.Columns(), 80);
    EXPECT_EQ(RowText(t, 1, 4), "keep") << "Cancel changes nothing";

    {
        DialogDriver driver([](TComTrmSetForm& f) {
            for (QCheckBox* box : {f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4, f.CheckBox5})
                QTest::keyClick(box, Qt::Key_Space);
            QTest::keyClick(f.ComboBox1, Qt::Key_Down);
            QTest::keyClick(f.ComboBox2, Qt::Key_Down);
            QTest::keyClick(f.ComboBox3, Qt::Key_Down);
        });
        // EditComTerminal shows the same dialog. The same toggles, with no size typed, are
        // followed by OK.
        EditComTerminal(&t);
    }
    EXPECT_TRUE(t.LocalEcho && t.SendLF && t.WrapLines && t.Force7Bit && t.AppendLF);
    // One step down in each list gives the underline caret, VT52 and Windows-style arrow keys.
    EXPECT_EQ(t.Caret(), tcUnderline);
    EXPECT_EQ(t.Emulation(), teVT52);
    EXPECT_NE(dynamic_cast<TEscapeCodesVT52*>(t.EscapeCodes()), nullptr) << "a new parser at once";
    EXPECT_EQ(t.ArrowKeys, akWindows);
    EXPECT_EQ(RowText(t, 1, 4), "keep") << "the same size keeps the screen";
}

TEST(TerminalSetup, EachBoxShowsAndSetsItsOwnFlag)
{
    // Member pointers pair box i with flag i, so one loop reaches both through .* on the form and
    // on the terminal.
    QCheckBox* TComTrmSetForm::*const boxes[] = {&TComTrmSetForm::CheckBox1, &TComTrmSetForm::CheckBox2,
                                                 &TComTrmSetForm::CheckBox3, &TComTrmSetForm::CheckBox4,
                                                 &TComTrmSetForm::CheckBox5};
    bool TCustomComTerminal::*const flags[] = {&TCustomComTerminal::LocalEcho, &TCustomComTerminal::SendLF,
                                               &TCustomComTerminal::WrapLines, &TCustomComTerminal::Force7Bit,
                                               &TCustomComTerminal::AppendLF};
    // Box i clicked on a terminal with no flag set, then OK with nothing
    // changed on a terminal with only flag i set: either way only flag i ends set.
    for (const bool click : {true, false})
        for (size_t i = 0; i < 5; ++i) {
            TComTerminal t;
            // In the click round the flag starts false and the click sets it. In the other round
            // it starts true, and the box, shown checked, keeps it.
            t.*flags[i] = !click;
            DialogDriver driver([&](TComTrmSetForm& f) {
                if (click)
                    QTest::keyClick(f.*boxes[i], Qt::Key_Space);
            });
            EditComTerminal(&t);
            for (size_t j = 0; j < 5; ++j)
                EXPECT_EQ(t.*flags[j], i == j) << "box " << i + 1 << ", flag " << j << (click ? "" : ", unchanged");
        }
}

TEST(TerminalSetup, SizeTextsAreClampedOrDefaultedAndAChangeClears)
{
    const struct {
        const char* columns;
        const char* rows;
        int wantColumns, wantRows;
    } rows[] = {{"abc", "", 80, 24}, {"1000", "500", 256, 100}, {"1", "1", 2, 2}, {"99999999999", "-3", 80, 2},
                {"40", "12", 40, 12}};
    for (const auto& row : rows) {
        TComTerminal t;
        // With wrap off, old leaves the caret at column 80 of row 24, outside any smaller grid.
        t.WriteStr("\x1b[24;80Hold");
        DialogDriver driver([&](TComTrmSetForm& f) {
            Retype(f.Edit1, row.columns);
            Retype(f.Edit2, row.rows);
        });
        EditComTerminal(&t);
        EXPECT_EQ(t.Columns(), row.wantColumns) << row.columns;
        EXPECT_EQ(t.Rows(), row.wantRows) << row.rows;
        // Only a changed size clears the screen. The caret must then lie inside the new grid, and
        // a write must land where the caret is.
        if (row.wantColumns != 80 || row.wantRows != 24) {
            EXPECT_EQ(t.Buffer().GetLastLine(), 0) << "a new size clears the screen";
            EXPECT_LE(t.CaretPos().x(), t.Columns());
            EXPECT_LE(t.CaretPos().y(), t.Rows());
            const QPoint at = t.CaretPos();
            t.WriteStr("x");
            EXPECT_EQ(t.Buffer().GetChar(at.x(), at.y()).Ch, 'x') << "written inside the grid";
        }
    }
}

TEST(TerminalSetup, ACaretTheListDoesNotOfferIsKept)
{
    TComTerminal t;
    // tcNone is not among the list's entries, so the list opens with no selection and OK leaves
    // the caret unchanged.
    t.SetCaret(tcNone);
    DialogDriver driver([](TComTrmSetForm&) {});
    EditComTerminal(&t);
    EXPECT_EQ(driver.caretIndex, -1) << "shown with no selection";
    EXPECT_EQ(t.Caret(), tcNone);
}
