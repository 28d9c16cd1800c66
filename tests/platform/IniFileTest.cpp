// Tests of the Windows-compatible profile (ini) files (platform/IniFile.h).
#include "platform/IniFile.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include <QString>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// ------------------------------------------------------------ read table

struct ReadCase {
    // Doubles as the gtest name suffix through the lambda in INSTANTIATE_TEST_SUITE_P, so each row
    // needs a distinct name made only of letters and digits.
    const char* name;
    // A std::string rather than a C string so that rows built with the s suffix, such as
    // NulBytesAreData, keep their embedded NUL bytes in the file.
    std::string content;
    const char* section;
    const char* ident;
    // "<def>" also tells the test that the key must not exist, since ValueExists is checked
    // against it.
    std::string expected;  // with the default "<def>"
};

// gtest finds this overload by argument lookup, so a failure prints only the row's name instead of
// a dump of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each row becomes one IniFileRead case: its bytes are written as a file, then one section and key
// are looked up in it, so each row checks a single parsing rule in isolation.
const ReadCase kReadCases[] = {
    {"SectionAndKeyIgnoreCase", "[Config]\r\nAlpha=1\r\n", "CONFIG", "alpha", "1"},
    {"LastLetterIgnoresCase", "[Zz]\r\nZip=1\r\n", "zZ", "zIP", "1"},
    {"Cp1252LettersIgnoreCase", "[\xC9t\xE9]\r\n\xC4pfel=ja\r\n", "\xC3\xA9t\xC3\xA9",
     "\xC3\xA4PFEL", "ja"},
    {"FirstDuplicateKeyWins", "[S]\r\nk=first\r\nK=second\r\n", "S", "k", "first"},
    {"FirstDuplicateSectionWins", "[S]\r\na=1\r\n[T]\r\nb=x\r\n[s]\r\na=2\r\n", "s", "a", "1"},
    {"LaterDuplicateSectionIsNotSeen", "[S]\r\na=1\r\n[s]\r\nb=2\r\n", "S", "b", "<def>"},
    {"LinesKeysAndValuesTrimmed", "  [ S ]  \r\n\t  key \t=  value  with  inner  \t\r\n", " S ",
     " key ", "value  with  inner"},
    {"DoubleQuotesStripped", "[S]\r\nk=\" padded \"\r\n", "S", "k", " padded "},
    {"SingleQuotesStripped", "[S]\r\nk='x'\r\n", "S", "k", "x"},
    {"QuotesStrippedAfterTrimming", "[S]\r\nk=  \"x\"  \r\n", "S", "k", "x"},
    {"EmptyQuotes", "[S]\r\nk=\"\"\r\n", "S", "k", ""},
    {"MismatchedQuotesKept", "[S]\r\nk=\"x'\r\n", "S", "k", "\"x'"},
    {"OpeningQuoteOnlyKept", "[S]\r\nk=\"abc\r\n", "S", "k", "\"abc"},
    {"LoneQuoteKept", "[S]\r\nk=\"\r\n", "S", "k", "\""},
    {"InnerQuotesKept", "[S]\r\nk=say \"hi\"\r\n", "S", "k", "say \"hi\""},
    {"CommentLineIsNoKey", "[S]\r\n;k=1\r\n", "S", ";k", "<def>"},
    {"IndentedCommentLineIsNoKey", "[S]\r\n   ; k=1\r\nk=2\r\n", "S", "k", "2"},
    {"IndentedCommentLineIsNoKeyOfItsText", "[S]\r\n \t;k=1\r\n", "S", ";k", "<def>"},
    {"SemicolonInValueIsData", "[S]\r\nk=a ; b\r\n", "S", "k", "a ; b"},
    {"HashIsNoComment", "[S]\r\n#k=1\r\n", "S", "#k", "1"},
    {"NoEscapes", "[S]\r\npath=C:\\new\\table\\x41\\\r\n", "S", "path", "C:\\new\\table\\x41\\"},
    {"EqualsInValue", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
    {"EmptyValue", "[S]\r\nk=\r\n", "S", "k", ""},
    {"KeyWithoutEqualsHasNoValue", "[S]\r\nflag\r\n", "S", "flag", "<def>"},
    {"KeyWithoutEqualsBlocksALaterDuplicate", "[S]\r\nk\r\nk=1\r\n", "S", "k", "<def>"},
    {"LfLineEnds", "[S]\nk=lf\nj=2\n", "S", "k", "lf"},
    {"CrLineEnds", "[S]\rk=cr\rj=2\r", "S", "j", "2"},
    {"MixedLineEnds", "[A]\r\na=1\n[S]\rk=mixed\r\n", "S", "k", "mixed"},
    {"NoFinalLineEnd", "[S]\r\nk=last", "S", "k", "last"},
    {"BlankLinesAndCtrlZ", "\r\n[S]\r\n\r\n   \r\nk=v\r\n\x1A", "S", "k", "v"},
    {"TextAfterSectionBracket", "[S] ; about S\r\nk=v\r\n", "S", "k", "v"},
    {"KeyBeforeAnySectionNotFound", "k=v\r\n[S]\r\n", "S", "k", "<def>"},
    {"MissingSection", "[S]\r\nk=v\r\n", "T", "k", "<def>"},
    {"MissingKey", "[S]\r\nk=v\r\n", "S", "j", "<def>"},
    {"KeyOfTheNextSectionNotSeen", "[S]\r\n[T]\r\nk=v\r\n", "S", "k", "<def>"},
    {"SectionEndsAtTheNextHeader", "[S]\r\na=1\r\n[T]\r\nb=2\r\n", "S", "b", "<def>"},
    {"KeyAfterTheNextHeaderIsItsOwn", "[S]\r\na=1\r\n[T]\r\nb=2\r\n", "T", "b", "2"},
    {"BracketInsideSectionName", "[a]b]\r\nk=v\r\n", "a]b", "k", "v"},
    {"BracketInsideNameIsNotItsEnd", "[a]b]\r\nk=v\r\n", "a", "k", "<def>"},
    {"UnclosedBracketLineIsNoHeader", "[S]\r\n[broken\r\nk=v\r\n", "S", "k", "v"},
    {"Cp1252HighLettersIgnoreCase", "[\x8A\x8C\x8E\x9F]\r\nk=v\r\n",
     "\xC5\xA1\xC5\x93\xC5\xBE\xC3\xBF", "K", "v"},  // "ŠŒŽŸ" found as "šœžÿ"
    {"TimesAndDivideAreNoLetters", "[\xD7]\r\nk=v\r\n", "\xC3\xB7", "k", "<def>"},  // × is not ÷
    {"SharpSIsNotYDiaeresis", "[\xDF]\r\nk=v\r\n", "\xC3\xBF", "k", "<def>"},  // ß is not ÿ
    {"NulBytesAreData", "[S]\r\nk=a\0b\r\n"s, "S", "k", "a\0b"s},
    {"Cp1252ValueToUtf8", "[S]\r\nk=caf\xE9 \x80\x99\r\n", "S", "k", "caf\xC3\xA9 \xE2\x82\xAC\xE2\x84\xA2"},
};

// Carries no state of its own; every input comes from the ReadCase parameter.
class IniFileRead : public ::testing::TestWithParam<ReadCase> {};

// ReadString and ValueExists must agree: a key exists exactly when the read returns something
// other than the default. For example, EmptyValue reads "", which differs from "<def>", so an
// empty value still counts as existing.
TEST_P(IniFileRead, WindowsProfileBehaviour)
{
    // Each case gets its own folder, so the cases never share a file.
    TempDir dir;
    const std::string file = dir.File("case.ini");
    WriteAll(file, GetParam().content);
    // The object is built only after the file is written, because an object does not see outside
    // changes made later (see ReadsSeeOwnWritesAndTwoObjectsDoNotClobber).
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().ident, "<def>"), GetParam().expected);
    EXPECT_EQ(ini.ValueExists(GetParam().section, GetParam().ident),
              GetParam().expected != "<def>");
}

// The lambda turns each row's name into the test name, for example
// Table/IniFileRead.WindowsProfileBehaviour/EmptyQuotes.
INSTANTIATE_TEST_SUITE_P(Table, IniFileRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ------------------------------------------------------------ integer table

struct IntCase {
    const char* name;
    const char* line;                // the key line in [S], or nullptr for no key at all
    std::optional<int32_t> expected;  // nullopt: the caller's default
};

// Decimal and 0x hex are accepted within 32 bits. Hex above INT32_MAX wraps to negative, so
// 0x80000000 reads as INT32_MIN. A plus sign, inner blanks, negative hex, decimals and values
// outside the int32 range all fall back to the default.
const IntCase kIntCases[] = {
    {"Plain", "n=42", 42},
    {"Zero", "n=0", 0},
    {"Negative", "n=-7", -7},
    {"LeadingZeros", "n=007", 7},
    {"BlanksAround", "n= \t 12  ", 12},
    {"Quoted", "n=\"5\"", 5},
    {"Max", "n=2147483647", INT32_MAX},
    {"Min", "n=-2147483648", INT32_MIN},
    {"Hex", "n=0x1F", 31},
    {"HexCapitalX", "n=0XfF", 255},
    {"HexLeadingZeros", "n=0x00000000ff", 255},
    {"HexTopBitIsNegative", "n=0x80000000", INT32_MIN},
    {"HexAllOnesIsMinusOne", "n=0xFFFFFFFF", -1},
    {"TrailingLetters", "n=42A", std::nullopt},
    {"NotANumber", "n=abc", std::nullopt},
    {"Empty", "n=", std::nullopt},
    {"OnlyBlanks", "n=   ", std::nullopt},
    {"Missing", nullptr, std::nullopt},
    {"NoValue", "n", std::nullopt},
    {"Plus", "n=+3", std::nullopt},
    {"SignOnly", "n=-", std::nullopt},
    {"BlankAfterSign", "n=- 5", std::nullopt},
    {"InnerBlank", "n=1 2", std::nullopt},
    {"Decimals", "n=3.9", std::nullopt},
    {"PrefixOnly", "n=0x", std::nullopt},
    {"BadHexDigit", "n=0x1G", std::nullopt},
    {"NegativeHex", "n=-0x10", std::nullopt},
    {"PastMax", "n=2147483648", std::nullopt},
    {"PastMin", "n=-2147483649", std::nullopt},
    {"AllOnesDecimal", "n=4294967295", std::nullopt},
    {"TwoTo32", "n=4294967296", std::nullopt},
    {"HexTwoTo32", "n=0x100000000", std::nullopt},
    {"ManyDigits", "n=123456789012345678901234567890", std::nullopt},
};

// Carries no state; each IntCase supplies the key line.
class IniFileInteger : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniFileInteger, WholeNumberOrTheDefault)
{
    TempDir dir;
    const std::string file = dir.File("int.ini");
    // The [S] header is always written, so only the key line varies; a null line leaves the
    // section with no key at all.
    std::string content = "[S]\r\n";
    if (GetParam().line)
        content += std::string(GetParam().line) + "\r\n";
    WriteAll(file, content);
    TIniFile ini(file);
    const std::optional<int32_t> expected = GetParam().expected;
    // No row expects 555, so getting the default back can never be confused with a parsed value.
    EXPECT_EQ(ini.ReadInteger("S", "n", 555), expected.value_or(555));
    // A boolean is the integer != 0, and the default when there is none.
    EXPECT_EQ(ini.ReadBool("S", "n", false), expected.value_or(0) != 0);
    // Reading with both defaults shows when the default is used. "n=abc" gives false with default
    // false and true with default true, while "n=0" gives false both times.
    EXPECT_EQ(ini.ReadBool("S", "n", true), expected.value_or(1) != 0);
    // The configuration files use the same rule on the raw value.
    const char* eq = GetParam().line ? std::strchr(GetParam().line, '=') : nullptr;
    // Rows whose line holds a double quote are kept out of this check, so the Quoted row is tested
    // only through ReadInteger.
    if (eq && !std::strchr(eq, '"')) {
        // eq + 1 passes the raw text after '=' without trimming, for example " \t 12  " for
        // BlanksAround and "" for Empty, and the same optional result is expected.
        EXPECT_EQ(platform::ParseIniInteger(eq + 1), expected);
    }
}

// Names the cases after the rows, as the read table does.
INSTANTIATE_TEST_SUITE_P(Table, IniFileInteger, ::testing::ValuesIn(kIntCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ------------------------------------------------------------ the rest

class IniFile : public ::testing::Test {
protected:
    // Declared before file_ because members are built in declaration order, and file_'s
    // initializer calls dir_.File.
    TempDir dir_;
    // Only a path: the fixture creates no file, so each test writes one first or relies on its
    // absence.
    std::string file_ = dir_.File("config.kvt");
};

// A shared starting file holding a comment before the first header, a padded key with trailing ";
// old" text, an unknown key, a blank line and a comment before the next header. These are the
// lines the rewrite tests expect to survive byte for byte.
const std::string kOriginal =
    "; written on a Windows PC\r\n"
    "[Config]\r\n"
    "  Alpha = 1 ; old\r\n"
    "Unknown=keep me\r\n"
    "\r\n"
    "; about Other\r\n"
    "[Other]\r\n"
    "x=y\r\n";

}  // namespace

TEST_F(IniFile, MissingFileReadsEmptyAndConstructionNeverThrows)
{
    TIniFile ini(file_);
    // FileName returns the path exactly as it was given.
    EXPECT_EQ(ini.FileName(), file_);
    EXPECT_EQ(ini.ReadString("Config", "A", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Config", "A", -3), -3);
    // No file means no key, so the default true comes back.
    EXPECT_TRUE(ini.ReadBool("Config", "A", true));
    EXPECT_FALSE(ini.SectionExists("Config"));
    // The constructor does not throw even when a folder on the path does not exist.
    EXPECT_NO_THROW(TIniFile(dir_.File("no/such/folder/x.ini")));
    EXPECT_NO_THROW(TIniFile(dir_.Path()));  // a folder
    // Reads alone never create the file.
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(IniFile, UpdateKeepsEveryOtherLineByteForByte)
{
    WriteAll(file_, kOriginal);
    TIniFile ini(file_);
    // The section and key are spelled in a different case from the file, so matching ignores case.
    ini.WriteString("config", "ALPHA", "2");
    // Only the matched line changes: its padding and the trailing "; old" text are replaced by a
    // plain key=value.
    EXPECT_EQ(ReadAll(file_),
              "; written on a Windows PC\r\n"
              "[Config]\r\n"
              "Alpha=2\r\n"  // the key keeps its spelling; no blanks around '='
              "Unknown=keep me\r\n"
              "\r\n"
              "; about Other\r\n"
              "[Other]\r\n"
              "x=y\r\n");
    EXPECT_EQ(ini.ReadString("Config", "Alpha", ""), "2");
}

TEST_F(IniFile, NewKeyGoesAfterTheLastKeyOfItsSection)
{
    WriteAll(file_, kOriginal);
    TIniFile ini(file_);
    // Beta goes after Unknown, the last key line of [Config], and before the blank line and the
    // comment that lead into [Other].
    ini.WriteInteger("Config", "Beta", -5);
    EXPECT_EQ(ReadAll(file_),
              "; written on a Windows PC\r\n"
              "[Config]\r\n"
              "  Alpha = 1 ; old\r\n"
              "Unknown=keep me\r\n"
              "Beta=-5\r\n"
              "\r\n"
              "; about Other\r\n"
              "[Other]\r\n"
              "x=y\r\n");
    ini.WriteBool("Other", "Flag", true);
    ini.WriteBool("Other", "Off", false);
    // Looks only at the text from [Other] on; the earlier part was checked above.
    EXPECT_EQ(ReadAll(file_).substr(ReadAll(file_).find("[Other]")),
              "[Other]\r\nx=y\r\nFlag=1\r\nOff=0\r\n");
    EXPECT_EQ(ini.ReadInteger("Config", "Beta", 0), -5);
    EXPECT_TRUE(ini.ReadBool("Other", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Other", "Off", true));
}

TEST_F(IniFile, NewKeyInASectionWithoutKeysFollowsItsHeader)
{
    WriteAll(file_, "[Empty]\r\n; only a comment\r\n\r\n[Next]\r\n");
    TIniFile ini(file_);
    // [Empty] has no key line, so the new line goes right after the header, ahead of its comment
    // and the blank line.
    ini.WriteString("Empty", "k", "v");
    EXPECT_EQ(ReadAll(file_), "[Empty]\r\nk=v\r\n; only a comment\r\n\r\n[Next]\r\n");
}

TEST_F(IniFile, NewSectionGoesAtTheEndOfTheFile)
{
    WriteAll(file_, kOriginal);
    TIniFile ini(file_);
    ini.WriteString("New", "Key", "value");
    // A new section is appended after one blank line; kOriginal already ends with CRLF, so no
    // extra line end is added.
    EXPECT_EQ(ReadAll(file_), kOriginal + "\r\n[New]\r\nKey=value\r\n");
    // SectionExists also ignores case.
    EXPECT_TRUE(ini.SectionExists("NEW"));
}

TEST_F(IniFile, NewFileIsCreated)
{
    TIniFile ini(file_);
    // Key names may contain blanks.
    ini.WriteString("Config", "Tx Status 1", "0");
    ini.WriteInteger("Config", "Time Zone", -5);
    // A missing file is created with no blank line before its first section.
    EXPECT_EQ(ReadAll(file_), "[Config]\r\nTx Status 1=0\r\nTime Zone=-5\r\n");
}

TEST_F(IniFile, LfFileKeepsItsLinesAndGetsCrLfForWrittenOnes)
{
    WriteAll(file_, "[S]\nk=1\nj=2");  // LF, no line end at the end
    TIniFile ini(file_);
    // The last line had no line end, so CRLF is added to it before the new line; the earlier LF
    // lines stay as they were.
    ini.WriteString("S", "n", "3");
    EXPECT_EQ(ReadAll(file_), "[S]\nk=1\nj=2\r\nn=3\r\n");
    // The rewritten k line gets CRLF; j already got its CRLF from the previous write.
    ini.WriteString("S", "k", "9");
    EXPECT_EQ(ReadAll(file_), "[S]\nk=9\r\nj=2\r\nn=3\r\n");

    WriteAll(file_, "[S]\rk=1");
    TIniFile cr(file_);
    cr.WriteString("T", "a", "b");
    // In a CR-only file the unended last line gets CRLF, then a blank line comes before the new
    // section.
    EXPECT_EQ(ReadAll(file_), "[S]\rk=1\r\n\r\n[T]\r\na=b\r\n");
}

TEST_F(IniFile, FirstDuplicateIsTheOneUpdated)
{
    const std::string dup = "[S]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n";
    WriteAll(file_, dup);
    TIniFile ini(file_);
    // Only the first k of the first matching section changes; the duplicate key and the later [s]
    // are left alone.
    ini.WriteString("S", "K", "9");
    EXPECT_EQ(ReadAll(file_), "[S]\r\nk=9\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n");
    // A key only in the later duplicate section is new to the first.
    ini.WriteString("s", "j", "5");
    EXPECT_EQ(ReadAll(file_), "[S]\r\nk=9\r\nk=2\r\nj=5\r\n[s]\r\nk=3\r\nj=4\r\n");
    // Only the first matching line is removed, which makes the second k the visible one.
    ini.DeleteKey("S", "k");
    EXPECT_EQ(ReadAll(file_), "[S]\r\nk=2\r\nj=5\r\n[s]\r\nk=3\r\nj=4\r\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
    // EraseSection matches without case and removes the first [S] with all its lines, leaving the
    // later [s], whose k=3 becomes the visible value.
    ini.EraseSection("s");
    EXPECT_EQ(ReadAll(file_), "[s]\r\nk=3\r\nj=4\r\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "3");
}

TEST_F(IniFile, KeyWithoutValueGetsItsValueInPlace)
{
    WriteAll(file_, "[S]\r\n  flag  \r\nother=1\r\n");
    TIniFile ini(file_);
    std::vector<std::string> keys;
    // ReadSection lists only lines that contain '='.
    ini.ReadSection("S", keys);
    EXPECT_EQ(keys, std::vector<std::string>{"other"});  // as Windows lists them
    // The valueless "  flag  " line is replaced in place by flag=1, keeping the file's spelling
    // but not its padding.
    ini.WriteBool("S", "FLAG", true);
    EXPECT_EQ(ReadAll(file_), "[S]\r\nflag=1\r\nother=1\r\n");
    EXPECT_TRUE(ini.ReadBool("S", "flag", false));
}

TEST_F(IniFile, WritingTheSameValueLeavesTheLineAlone)
{
    const std::string content = "[S]\r\n  k  =  v  \r\n";
    WriteAll(file_, content);
    TIniFile ini(file_);
    ini.WriteString("S", "k", "v");
    // The value read already equals "v", so the file is not rewritten and its padding stays.
    EXPECT_EQ(ReadAll(file_), content);
}

TEST_F(IniFile, DeleteKeyAndEraseSectionExactBytes)
{
    WriteAll(file_, kOriginal);
    TIniFile ini(file_);
    // Matching ignores case; the padded line with its "; old" text goes away whole.
    ini.DeleteKey("CONFIG", "alpha");
    EXPECT_EQ(ReadAll(file_),
              "; written on a Windows PC\r\n"
              "[Config]\r\n"
              "Unknown=keep me\r\n"
              "\r\n"
              "; about Other\r\n"
              "[Other]\r\n"
              "x=y\r\n");
    EXPECT_FALSE(ini.ValueExists("Config", "Alpha"));
    const std::string before = ReadAll(file_);
    // Each of these three calls finds nothing to remove, so the bytes must not change.
    ini.DeleteKey("Config", "Missing");  // nothing to do: file untouched
    ini.DeleteKey("Missing", "x");
    ini.EraseSection("Missing");
    EXPECT_EQ(ReadAll(file_), before);
    // Erasing takes the section's lines up to the next section.
    ini.EraseSection("config");
    // The comment before [Config] stays, while the blank line and "; about Other" lay inside
    // Config's range and go with it.
    EXPECT_EQ(ReadAll(file_), "; written on a Windows PC\r\n[Other]\r\nx=y\r\n");
    EXPECT_FALSE(ini.SectionExists("Config"));
    ini.EraseSection("Other");
    EXPECT_EQ(ReadAll(file_), "; written on a Windows PC\r\n");
    // Deleting from a missing file creates nothing.
    TIniFile none(dir_.File("none.ini"));
    none.DeleteKey("S", "k");
    none.EraseSection("S");
    EXPECT_FALSE(fs::exists(dir_.File("none.ini")));
}

TEST_F(IniFile, SectionListsAndExistence)
{
    // The file mixes a key before any header, a comment key, a key without '=', an empty value, an
    // empty section and a later [a] that duplicates [A] in a different case.
    WriteAll(file_, "top=0\r\n[A]\r\nb=1\r\n;c=2\r\nnovalue\r\nB=3\r\nd=\r\n[Empty]\r\n[a]\r\ne=5\r\n");
    TIniFile ini(file_);
    // Starts with a stale entry to show that the list is cleared before it is filled.
    std::vector<std::string> list = {"stale"};
    // top=0 lies before any header and gives no section; [A] and [a] are both listed in file
    // order.
    ini.ReadSections(list);
    EXPECT_EQ(list, (std::vector<std::string>{"A", "Empty", "a"}));
    // "a" matches the first [A]. ";c=2" and "novalue" are left out, while b and B are both listed,
    // as is d with its empty value.
    ini.ReadSection("a", list);
    EXPECT_EQ(list, (std::vector<std::string>{"b", "B", "d"}));
    // A missing section clears the list as well.
    ini.ReadSection("Missing", list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(ini.SectionExists("empty"));
    // top is a key, not a section.
    EXPECT_FALSE(ini.SectionExists("top"));
    EXPECT_TRUE(ini.ValueExists("A", "d"));
    EXPECT_FALSE(ini.ValueExists("A", "e"));  // only in the later duplicate
    // A line without '=' is not a value.
    EXPECT_FALSE(ini.ValueExists("A", "novalue"));
}

TEST_F(IniFile, ReadsSeeOwnWritesAndTwoObjectsDoNotClobber)
{
    WriteAll(file_, "[S]\r\nk=old\r\n");
    TIniFile a(file_), b(file_);
    a.WriteString("S", "a", "from a");
    b.WriteString("S", "b", "from b");  // b starts from the file as a left it
    // Neither object overwrote the other's key.
    EXPECT_EQ(ReadAll(file_), "[S]\r\nk=old\r\na=from a\r\nb=from b\r\n");
    // b's write started from the file as a left it, so b now knows a's key too.
    EXPECT_EQ(b.ReadString("S", "a", ""), "from a");
    EXPECT_EQ(a.ReadString("S", "a", ""), "from a");
    // A change made behind an object's back is seen only after it writes.
    WriteAll(file_, "[S]\r\nk=changed\r\n");
    // a still returns "old": its view changes only when it writes.
    EXPECT_EQ(a.ReadString("S", "k", ""), "old");
    TIniFile c(file_);
    EXPECT_EQ(c.ReadString("S", "k", ""), "changed");
}

TEST_F(IniFile, Cp1252BothWays)
{
    TIniFile ini(file_);
    // UTF-8 in, cp1252 in the file; characters outside cp1252 become '?'.
    ini.WriteString("Sektion \xC3\x84", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC" "5 \xC2\xA3 \xCE\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
    // Each character that cp1252 holds becomes one byte, and the one it lacks becomes '?'.
    EXPECT_EQ(ReadAll(file_), "[Sektion \xC4]\r\nGr\xFC\xDF" "e=\x80" "5 \xA3 ? \x93q\x94\r\n");
    // Section and key are read back in a different case; the '?' stays in the value.
    EXPECT_EQ(ini.ReadString("sektion \xC3\xA4", "GR\xC3\x9C\xC3\x9F" "E", ""),
              "\xE2\x82\xAC" "5 \xC2\xA3 ? \xE2\x80\x9Cq\xE2\x80\x9D");
    // Invalid UTF-8 is written as '?'.
    ini.WriteString("S", "bad", "a\xFF" "b");
    // The invalid byte becomes '?' as well.
    EXPECT_NE(ReadAll(file_).find("bad=a?b\r\n"), std::string::npos);
}

TEST_F(IniFile, EveryByteRoundTrips)
{
    // '<' and '>' keep blanks, tabs and quote bytes away from the ends of the value, so trimming
    // and quote stripping cannot change it.
    std::string value = "<";
    // Starts at 1 and skips CR and LF because WriteString refuses NUL and line breaks (see
    // InvalidNamesAndValuesRaise), so those bytes could not round-trip.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            value += static_cast<char>(b);
    value += ">";
    const std::string content = "[S]\r\nk=" + value + "\r\n";
    WriteAll(file_, content);
    std::string utf8;
    {
        TIniFile ini(file_);
        // Read in an inner scope so that this object is gone before the file is replaced below.
        utf8 = ini.ReadString("S", "k", "");
        // The five bytes cp1252 leaves undefined read as C1 controls.
        EXPECT_NE(utf8.find("\xC2\x81"), std::string::npos);
        EXPECT_NE(utf8.find("\xC2\x8D\xC5\xBD\xC2\x8F\xC2\x90"), std::string::npos);
        EXPECT_NE(utf8.find("\xC2\x9D"), std::string::npos);
        EXPECT_NE(utf8.find("\xC3\xBF>"), std::string::npos);  // ÿ
    }
    // The file keeps only the header, so the rewrite must rebuild the line from the UTF-8 value
    // alone.
    WriteAll(file_, "[S]\r\n");
    TIniFile ini(file_);
    ini.WriteString("S", "k", utf8);
    // Equality with the original bytes shows that each of the 253 bytes maps back to itself.
    EXPECT_EQ(ReadAll(file_), content);
}

// ------------------------------------------------------------ Unicode files

namespace {

// Which encoding InFile produces, each with its byte-order mark.
enum class Mark { Utf8, Utf16LE, Utf16BE };
// Chooses which write path the Unicode test exercises.
enum class Written { ExistingKey, NewKey, NewSection };

// UTF-8 text as a file in that encoding, with its byte-order mark (by Qt's
// own conversion, not the one under test).
std::string InFile(Mark mark, const std::string& utf8)
{
    // For UTF-8 the mark bytes simply come before the unchanged text.
    if (mark == Mark::Utf8)
        return "\xEF\xBB\xBF" + utf8;
    // The mark is prepended as one code unit, and characters beyond the BMP become surrogate pairs
    // through Qt's conversion.
    const std::u16string units = u'\uFEFF' + QString::fromUtf8(utf8).toStdU16String();
    std::string bytes;
    for (const char16_t u : units) {
        // Splits each 16-bit unit into its low and high byte; the order in which they are appended
        // sets the endianness.
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        bytes += mark == Mark::Utf16LE ? std::string{lo, hi} : std::string{hi, lo};
    }
    return bytes;
}

// The index into this table is the second test parameter, and first supplies the name part.
const std::pair<const char*, const char*> kScripts[] = {
    {"Latin", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC3\xA9t\xC3\xA9"},             // Łódź été
    {"ArrowAndHan", "\xE2\x86\x92 \xE4\xB8\xAD\xE6\x96\x87"},                  // → 中文
    {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},          // Привет
    {"BeyondTheBmp", "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E"},                      // 😀 𝄞
    {"FirstPastTheBmp", "\xF0\x90\x80\x80"},                                 // U+10000
    {"LastCodePoint", "\xF4\x8F\xBF\xBF"},                                   // U+10FFFF
};

// Parameters are the encoding, an index into kScripts and the kind of write.
class IniFileUnicode : public ::testing::TestWithParam<std::tuple<Mark, size_t, Written>> {};

std::string UnicodeCaseName(const ::testing::TestParamInfo<IniFileUnicode::ParamType>& info)
{
    // These arrays are indexed by the enum values, so their order must match the declarations of
    // Mark and Written.
    static const char* const marks[] = {"Utf8", "Utf16LE", "Utf16BE"};
    static const char* const writes[] = {"ExistingKey", "NewKey", "NewSection"};
    return std::string(marks[int(std::get<0>(info.param))]) + "_" + kScripts[std::get<1>(info.param)].first + "_" +
           writes[int(std::get<2>(info.param))];
}

}  // namespace

TEST_P(IniFileUnicode, KeepsEveryLineItDoesNotWriteAndWritesTheRestWhole)
{
    const auto [mark, script, written] = GetParam();
    const std::string text = kScripts[script].second;
    // head holds the section that is written to; rest holds a comment and another section carrying
    // the script text, which must survive unchanged.
    const std::string head = "[Config]\r\nAPN=x\r\n", rest = "; comment " + text + "\r\n[Other]\r\nname=" + text + "\r\n";
    TempDir dir;
    const std::string file = dir.File("unicode.kvt");
    WriteAll(file, InFile(mark, head + rest));
    TIniFile ini(file);
    // Read before any write: a Unicode file yields UTF-8 text, and the names match without case.
    EXPECT_EQ(ini.ReadString("other", "NAME", ""), text);
    // These defaults serve ExistingKey, which overwrites APN in place.
    std::string section = "Config", key = "APN", expected;
    switch (written) {
    case Written::ExistingKey:
        expected = "[Config]\r\nAPN=new " + text + "\r\n" + rest;
        break;
    case Written::NewKey:
        key = "Key " + text;
        // The new key goes after APN, the last key of [Config], and before the comment line.
        expected = head + key + "=new " + text + "\r\n" + rest;
        break;
    case Written::NewSection:
        section = "Section " + text;
        key = "k";
        // The new section goes at the end after a blank line, as in cp1252 files.
        expected = head + rest + "\r\n[" + section + "]\r\nk=new " + text + "\r\n";
        break;
    }
    ini.WriteString(section, key, "new " + text);
    // The file keeps its encoding and byte-order mark, and every line not written keeps its bytes.
    EXPECT_EQ(ReadAll(file), InFile(mark, expected));
    // A fresh object reads from disk, so it confirms what was actually stored.
    TIniFile again(file);
    EXPECT_EQ(again.ReadString(section, key, ""), "new " + text);
    EXPECT_EQ(again.ReadString("Other", "name", ""), text);
}

// Combine produces 3 × 6 × 3 = 54 cases.
INSTANTIATE_TEST_SUITE_P(Table, IniFileUnicode,
                         ::testing::Combine(::testing::Values(Mark::Utf8, Mark::Utf16LE, Mark::Utf16BE),
                                            ::testing::Range(size_t(0), std::size(kScripts)),
                                            ::testing::Values(Written::ExistingKey, Written::NewKey,
                                                              Written::NewSection)),
                         UnicodeCaseName);

TEST_F(IniFile, AUnicodeFileKeepsBytesItCannotHoldAndMatchesNamesAsCp1252Does)
{
    // A cp1252 byte in a UTF-8 file (an ANSI editor's hand edit) reads as
    // its character, an encoded surrogate as U+FFFD; writing the value read
    // back leaves the line alone.
    const std::string utf8 = "\xEF\xBB\xBF[S]\r\nk=caf\xE9\r\nkeep=caf\xE9\r\ns=\xED\xA0\x80\r\n";
    WriteAll(file_, utf8);
    TIniFile ini(file_);
    // The lone byte after "caf" is not valid UTF-8 and reads as its cp1252 character.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "caf\xC3\xA9");
    EXPECT_EQ(ini.ReadString("S", "s", ""), "\xEF\xBF\xBD");
    ini.WriteString("S", "k", "caf\xC3\xA9");
    ini.WriteString("S", "s", "\xEF\xBF\xBD");
    // Writing back the values just read changes nothing, so the raw bytes that UTF-8 cannot hold
    // survive.
    EXPECT_EQ(ReadAll(file_), utf8);
    ini.WriteString("S", "k", "new \xFF");  // invalid UTF-8 of the program's
    // Only the k line is rewritten; keep and s keep their raw bytes.
    EXPECT_EQ(ReadAll(file_), "\xEF\xBB\xBF[S]\r\nk=new ?\r\nkeep=caf\xE9\r\ns=\xED\xA0\x80\r\n");

    // A lone surrogate and an odd last byte of a UTF-16 file.
    const std::string utf16("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0\x00\xD8\r\0\n\0!", 23);
    // The length is 23, an odd count, so the final '!' is half a code unit.
    WriteAll(file_, utf16);
    TIniFile wide(file_);
    EXPECT_EQ(wide.ReadString("S", "a", ""), "\xEF\xBF\xBD");
    wide.WriteString("S", "b", "2");
    // The first 22 bytes are kept, the new UTF-16LE line is inserted after the last full line, and
    // the odd byte stays last.
    EXPECT_EQ(ReadAll(file_), utf16.substr(0, 22) + std::string("b\0=\0" "2\0\r\0\n\0!", 11));

    // Names of any encoding ignore the case of cp1252 letters.
    WriteAll(file_, "\xEF\xBB\xBF[\xC3\x89T\xC3\x89 \xC5\xA0]\r\n\xC3\x84pfel=ja\r\n");
    // Case is ignored for letters beyond ASCII as well, in a UTF-8 file.
    EXPECT_EQ(TIniFile(file_).ReadString("\xC3\xA9t\xC3\xA9 \xC5\xA1", "\xC3\xA4PFEL", ""), "ja");
}

TEST_F(IniFile, InvalidNamesAndValuesRaise)
{
    TIniFile ini(file_);
    // Rejected here: names with '=', empty names, names starting with ';' or in brackets, an empty
    // section, line breaks in a section or value, and NUL in a value.
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", ";c", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "[x]", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("", "k", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S\r\n[T]", "k", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "k", "line\r\nbreak"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "k", "nul\0"s), EIniFileException);
    // None of the rejected writes created the file.
    EXPECT_FALSE(fs::exists(file_));
    // Values that are written but, as on Windows, read back changed.
    ini.WriteString("S", "k", "  'quoted'  ");
    EXPECT_EQ(ReadAll(file_), "[S]\r\nk=  'quoted'  \r\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "quoted");
}

TEST_F(IniFile, WriteFailuresRaiseWithFileNameAndSystemError)
{
    const std::string noFolder = dir_.File("missing-folder/config.kvt");
    TIniFile a(noFolder);
    try {
        // The folder does not exist, so the write must fail.
        a.WriteString("Config", "k", "v");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        // The message carries both the path and the system's error text.
        EXPECT_NE(std::string(e.what()).find(noFolder), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }

    const std::string plainFile = dir_.File("plain");
    WriteAll(plainFile, "x");
    // A path below a plain file fails because its parent is not a folder.
    TIniFile b(plainFile + "/config.kvt");
    try {
        b.WriteInteger("Config", "k", 1);
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
    }
    // A missing file lets DeleteKey do nothing, but a path that cannot be read raises.
    EXPECT_THROW(b.DeleteKey("Config", "k"), EIniFileException);  // cannot be read either

    // A read-only file is refused (also for root) and stays as it was.
    WriteAll(file_, "[Config]\r\nk=1\r\n");
    // Mode 0444 leaves no write permission for anyone.
    ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
    TIniFile c(file_);
    try {
        c.WriteString("Config", "k", "2");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
    }
    // The refused write left the file's bytes as they were.
    EXPECT_EQ(ReadAll(file_), "[Config]\r\nk=1\r\n");
    // The exception is the program's Exception and a std::runtime_error.
    EXPECT_THROW(c.WriteString("Config", "k", "3"), Exception);
    // The same exception can be caught through either base type.
    EXPECT_THROW(c.WriteString("Config", "k", "3"), std::runtime_error);

    // A folder in the file's place.
    const std::string folder = dir_.File("folder.kvt");
    // A folder stands where the file should be.
    fs::create_directory(folder);
    TIniFile d(folder);
    EXPECT_THROW(d.WriteString("S", "k", "v"), EIniFileException);
    EXPECT_TRUE(fs::is_directory(folder));
    // After the failure, no temporary file is left in the folder.
    EXPECT_EQ(FilesIn(dir_.Path()),
              (std::vector<std::string>{"config.kvt", "folder.kvt", "plain"}));  // no temp files
}

TEST_F(IniFile, AtomicRewriteKeepsPermissionsAndLinks)
{
    WriteAll(file_, "[S]\r\nk=1\r\n");
    // A mode other than the default, so that keeping it is observable.
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
    TIniFile ini(file_);
    // Five rewrites in a row, each replacing the file.
    for (int i = 0; i < 5; ++i)
        ini.WriteInteger("S", "k", i);
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // The replaced file still has mode 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary files remain after the rewrites.
    EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"config.kvt"});

    const std::string link = dir_.File("link.kvt");
    // Writing through a link must change its target and leave the link a link.
    fs::create_symlink(file_, link);
    TIniFile viaLink(link);
    viaLink.WriteString("S", "k", "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    // The content arrived in the target file.
    EXPECT_EQ(ReadAll(file_), "[S]\r\nk=through the link\r\n");
}

TEST_F(IniFile, NonTextContentDoesNotCrash)
{
    std::string junk = "[S]\r\nk=v\r\n";
    // 131 is odd, so (i * 131) % 256 runs through all 256 byte values, CR, LF and brackets among
    // them; for example i = 1 gives 131 and i = 2 gives 6.
    for (int i = 0; i < 100000; ++i)
        junk += static_cast<char>((i * 131) % 256);
    // Adds a 2,000,000-character key whose value is 1000 NUL bytes.
    junk += "\r\n" + std::string(2000000, 'x') + "=" + std::string(1000, '\0') + "\r\n";
    WriteAll(file_, junk);
    TIniFile ini(file_);
    // The key written before the junk is still found.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
    std::vector<std::string> keys;
    ini.ReadSection("S", keys);
    ini.ReadSections(keys);
    (void)ini.ReadInteger("S", std::string(2000000, 'x'), 0);
    ini.WriteString("Appended", "k", "v");
    const std::string after = ReadAll(file_);
    EXPECT_EQ(after.substr(0, junk.size()), junk);  // everything kept
    // The new section follows one blank line; a CRLF is not added because the junk already ends
    // with one.
    EXPECT_EQ(after.substr(junk.size()), "\r\n[Appended]\r\nk=v\r\n");
}

TEST_F(IniFile, BatchOfWritesReplacesTheFileOnce)
{
    WriteAll(file_, kOriginal);
    TIniFile ini(file_);
    // 0 means the file was read without error.
    EXPECT_EQ(ini.ReadError(), 0);
    // From here on, writes stay in memory until UpdateFile.
    ini.BeginUpdate();
    ini.WriteString("Config", "Alpha", "2");
    ini.WriteInteger("Config", "Beta", -5);
    ini.DeleteKey("Other", "x");
    // Nothing reaches the disk before UpdateFile; reads see the batch.
    EXPECT_EQ(ReadAll(file_), kOriginal);
    // Reads see the pending batch, and matching ignores case.
    EXPECT_EQ(ini.ReadInteger("Config", "beta", 0), -5);
    ini.UpdateFile();
    // x=y is gone but the [Other] header stays.
    EXPECT_EQ(ReadAll(file_),
              "; written on a Windows PC\r\n[Config]\r\nAlpha=2\r\nUnknown=keep me\r\nBeta=-5\r\n\r\n"
              "; about Other\r\n[Other]\r\n");
    // The single replacement left no temporary files.
    EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"config.kvt"});
    // With no batch open, this call does nothing.
    ini.UpdateFile();  // no batch open: nothing to do
    // After the batch each change goes to disk again at once.
    ini.WriteString("Config", "Alpha", "3");
    // Outside a batch the change reaches disk at once.
    EXPECT_NE(ReadAll(file_).find("Alpha=3\r\n"), std::string::npos);

    // A new key after deleting a section's last key, or its only one, goes
    // after the keys that remain, before the lines that follow them.
    WriteAll(file_, "[A]\r\na=1\r\nb=2\r\n; about B\r\n[B]\r\nonly=1\r\n\r\n; end\r\n");
    // BeginUpdate starts from the file WriteAll just replaced, not from this object's older view.
    ini.BeginUpdate();
    ini.DeleteKey("A", "b");
    ini.WriteString("A", "c", "3");
    ini.DeleteKey("B", "only");
    ini.WriteString("B", "new", "4");
    ini.UpdateFile();
    // c follows a=1, the last remaining key, and comes before "; about B"; new follows the [B]
    // header and comes before the blank line.
    EXPECT_EQ(ReadAll(file_), "[A]\r\na=1\r\nc=3\r\n; about B\r\n[B]\r\nnew=4\r\n\r\n; end\r\n");
}

TEST_F(IniFile, BatchStartsFromTheFileAsItIsThen)
{
    TIniFile ini(file_);
    // The missing file was recorded at construction as ENOENT.
    EXPECT_EQ(ini.ReadError(), ENOENT);
    WriteAll(file_, "[Config]\r\nlater=1\r\n");
    // The file written after construction is what the batch starts from.
    ini.BeginUpdate();
    ini.WriteString("Config", "k", "v");
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(file_), "[Config]\r\nlater=1\r\nk=v\r\n");

    // A batch that changes nothing leaves the file (and a missing file) alone.
    TIniFile same(file_);
    same.BeginUpdate();
    same.WriteString("Config", "k", "v");
    const auto before = fs::last_write_time(file_);
    same.UpdateFile();
    // An unchanged batch does not touch the file, so its modification time stays the same.
    EXPECT_EQ(fs::last_write_time(file_), before);
    TIniFile none(dir_.File("none.kvt"));
    none.BeginUpdate();
    none.DeleteKey("Config", "k");
    none.UpdateFile();
    // A batch on a missing file that changes nothing creates no file.
    EXPECT_FALSE(fs::exists(dir_.File("none.kvt")));

    // An object dropped before UpdateFile writes nothing.
    {
        TIniFile dropped(file_);
        dropped.BeginUpdate();
        dropped.WriteString("Config", "k", "lost");
    }
    // Destroying an object with an open batch does not flush it.
    EXPECT_EQ(ReadAll(file_), "[Config]\r\nlater=1\r\nk=v\r\n");
}

TEST_F(IniFile, BatchFailuresLeaveTheFileAsItWas)
{
    // A file that cannot be read cannot start a batch.
    TIniFile folder(dir_.Path());
    // Reading a folder fails with EISDIR.
    EXPECT_EQ(folder.ReadError(), EISDIR);
    // A read error prevents the batch from starting.
    EXPECT_THROW(folder.BeginUpdate(), EIniFileException);

    WriteAll(file_, "[Config]\r\nk=1\r\n");
    ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
    TIniFile ini(file_);
    ini.BeginUpdate();
    ini.WriteString("Config", "k", "2");
    ini.WriteString("Config", "j", "3");
    // The failure is reported at UpdateFile, where the writes reach the disk.
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    EXPECT_EQ(ReadAll(file_), "[Config]\r\nk=1\r\n");
    // The refused write left no temporary file behind.
    EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"config.kvt"});

    // An invalid value raises at its write, before anything is written.
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    TIniFile bad(file_);
    bad.BeginUpdate();
    bad.WriteString("Config", "k", "2");
    // The invalid value raises at its own WriteString call, before UpdateFile.
    EXPECT_THROW(bad.WriteString("Config", "j", "two\nlines"), EIniFileException);
    // The valid write made earlier in the batch has not reached the file either.
    EXPECT_EQ(ReadAll(file_), "[Config]\r\nk=1\r\n");
}
