// Configuration files (".kvt"): the key table and its two orders, the
// integer rule, the telephone-book walks, files from Windows PCs, the faults
// of a naive load, and failures that must leave the old file whole.
#include "app/ConfigFile.h"
#include "app/ConfigPage.h"
#include "app/Main.h"
#include "app/Validate.h"
#include "link/Mme.h"
#include "platform/AtomicFile.h"
#include "platform/Dialogs.h"
#include "platform/FileDialogs.h"
#include "platform/IniFile.h"
#include "support/ConfigPageState.h"
#include "support/FileBytes.h"
#include "support/MainWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QMenuBar>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test starts with a freshly created main window (form) and records, through platform hooks,
// every message box, beep and file dialog the program would show. The file is "page.kvt" in the
// fixture's folder, and chosen is what every file dialog answers.
class ConfigFile : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        form.Create();
        // The hook answers Yes whenever Yes is among the buttons, else OK, so an overwrite
        // question is always confirmed and a save goes on to the disk. Text and type are kept for
        // the checks.
        platform::SetMessageDlgHook([this](const std::string& text, platform::MsgDlgType type, uint32_t buttons) {
            dialogs.push_back(text);
            dialogTypes.push_back(type);
            return (buttons & platform::mbYes) ? platform::mrYes : platform::mrOk;
        });
        platform::SetBeepHook([this](uint32_t type) { beeps.push_back(type); });
        // Each dialog's kind and options are recorded, then the hook answers chosen with filter
        // index 1. An empty chosen cancels, and so does any dialog past the fiftieth, so code that
        // reopens a dialog again and again still lets the test end.
        platform::SetFileDialogHook([this](platform::FileDialogKind kind, const platform::FileDialogOptions& o)
                                        -> std::optional<platform::FileDialogResult> {
            kinds.push_back(kind);
            options.push_back(o);
            if (chosen.empty() || options.size() > 50)
                return std::nullopt;
            return platform::FileDialogResult{chosen, 1};
        });
    }

    void TearDown() override
    {
        // The hooks capture this, so they are cleared before the base tear-down, in the reverse
        // order of SetUp, and none of them outlives the fixture.
        platform::SetFileDialogHook({});
        platform::SetBeepHook({});
        platform::SetMessageDlgHook({});
        MainWindowFixture::TearDown();
    }

    // Loads `content` as a .kvt file.
    void Load(const std::string& content)
    {
        // The TIniFile is built after the write because it loads the file's content at
        // construction; an object built before the write would read the old bytes.
        WriteAll(file, content);
        TIniFile ini(file);
        LoadConfigFile(form, ini);
    }
    void Save()
    {
        // A new TIniFile for each save reads what the file holds at that moment, so a save over a
        // file changed since the last load works on that change.
        TIniFile ini(file);
        SaveConfigFile(form, ini);
    }

    // The keys of the file, in order.
    std::vector<std::string> Keys() const
    {
        TIniFile ini(file);
        std::vector<std::string> keys;
        // Only keys with a value are listed: a key line without '=' does not count, and a missing
        // section gives an empty list.
        ini.ReadSection(kConfigSection, keys);
        return keys;
    }

    // File, then the item, with the mouse.
    void ChooseFromFileMenu(QAction* item)
    {
        // The menu bar takes mouse clicks only in a shown window. The first click opens File, the
        // assertion stops the test when the popup did not appear, and the second click hits the
        // centre of the item.
        if (!form->isVisible())
            form->show();
        QMenuBar* bar = form->menubar;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->menuFile->menuAction()).center());
        ASSERT_TRUE(form->menuFile->isVisible());
        QTest::mouseClick(form->menuFile, Qt::LeftButton, {}, form->menuFile->actionGeometry(item).center());
    }

    // No temporary file of a save is left beside the file.
    bool NoTemporaryFiles() const
    {
        // A name containing ".tmp" anywhere counts as what an interrupted or failed save left
        // behind.
        for (const std::string& name : FilesIn(dir.Path()))
            if (name.find(".tmp") != std::string::npos)
                return false;
        return true;
    }

    std::string Value(const std::string& key) const { return TIniFile(file).ReadString(kConfigSection, key, "<none>"); }

    std::string file = dir.File("page.kvt");
    std::string chosen;  // what the user picks in the file dialogs ("" cancels)
    std::vector<platform::FileDialogKind> kinds;
    std::vector<platform::FileDialogOptions> options;
    std::vector<std::string> dialogs;
    std::vector<platform::MsgDlgType> dialogTypes;
    std::vector<uint32_t> beeps;
};

// The host number combo's items, in order, stand for the telephone book in these tests.
std::vector<std::string> Book(TformMain* form)
{
    std::vector<std::string> book;
    for (int i = 0; i < form->comboHostTel->count(); ++i)
        book.push_back(form->comboHostTel->itemText(i).toStdString());
    return book;
}

// The 64 keys in the order a save writes them into a file without a Config section, each spelled
// as the file carries it. With a book of two, "Phonebook 0" and "Phonebook 1" are indexes 49 and
// 50; indexes 17..48 run from "GSM Band" to "SIM Number".
const std::vector<std::string> kSaveOrder = {
    "Tx Status 1", "Tx Status 2", "Patrol Daily", "Enable LNA", "Daily Histogarm", "Fortnightly Histogram",
    "Report Daily", "Report Fortnightly", "Low Q+ Battery", "Low Q+ RF", "Low KVT Battery", "Change Via SMS",
    "Clear All Counters", "ECU Active", "ECU Uses Serial", "Message To Repeater", "Enable GPRS", "GSM Band", "Region",
    "Patrol Hour", "Patrol Minute", "Retry Hour", "Retry Minute", "Patrol Duration", "Report Hour", "Report Minute",
    "Stagger Digits", "Stagger Time", "Report Format", "Leak Alarm", "SMS Rx Duration", "GPS Latitude",
    "GPS Longitude", "Host Number", "Engineer Number", "Alarm Number", "Alarm Text", "Low RF Threshold",
    "Serial Number", "ECU Number", "Test Number", "APN", "GPRS Username", "GPRS Password", "FTP Host", "FTP User ID",
    "FTP Password", "FTP Folder", "SIM Number", "Phonebook 0", "Phonebook 1", "MME1", "MME2", "MME3", "MME4", "MME5",
    "MME6", "MME7", "MME8", "Time Zone", "Debug Counters", "Patrol Days", "Report Days", "Histogram Days"};

} // namespace

// ---------------------------------------------------------------- the table

TEST_F(ConfigFile, SaveWritesEveryKeyInItsOrderAndSpelling)
{
    // Two numbers give the book two entries, so the save writes exactly the "Phonebook 0" and
    // "Phonebook 1" of kSaveOrder.
    AddNumberToLists(form, "0123");
    AddNumberToLists(form, "0456");
    Save();
    EXPECT_EQ(Keys(), kSaveOrder);
    const std::string bytes = ReadAll(file);
    // rfind with position 0 tests how the file starts: the section line first, CRLF line ends, no
    // blanks around '='.
    EXPECT_EQ(bytes.rfind("[Config]\r\nTx Status 1=0\r\nTx Status 2=0\r\nPatrol Daily=0\r\n", 0), 0u) << bytes;
    EXPECT_EQ(Value("Phonebook 1"), "0456");
    // The save writes 13, although a load's default for this key is 0 (see LoadOrderAndDefaults):
    // a fresh window and an empty file do not agree on it.
    EXPECT_EQ(Value("Low RF Threshold"), "13");  // the form's design value
}

TEST_F(ConfigFile, LoadOrderAndDefaults)
{
    std::vector<std::string> order;
    std::vector<std::string> defaults;
    for (const ConfigLoadStep& s : ConfigFileLoadOrder()) {
        order.push_back(s.key);
        // Only non-zero numbers and non-empty texts count as defaults; a step with a text default
        // shows the text, else the number.
        if (s.def.number != 0 || !s.def.text.empty())
            defaults.push_back(std::string(s.key) + "=" + (s.def.text.empty() ? std::to_string(s.def.number) : s.def.text));
    }
    std::vector<std::string> expected = {"Tx Status 1", "Tx Status 2", "Enable LNA", "Fortnightly Histogram",
                                         "Report Fortnightly", "Low Q+ Battery", "Low Q+ RF", "Low KVT Battery",
                                         "Change Via SMS", "Clear All Counters", "ECU Active", "ECU Uses Serial",
                                         "Message To Repeater", "Enable GPRS"};
    // 14 switches, then these 32 keys, one step for the whole book and 16 more: 63 steps, against
    // the 64 keys of a save with a book of two.
    for (size_t i = 17; i < 49; ++i)  // "GSM Band" .. "SIM Number" as saved
        expected.push_back(kSaveOrder[i]);
    // A single step for the whole book; the trailing blank shows the key is a prefix to which the
    // walk adds 0, 1, 2 and so on.
    expected.push_back("Phonebook ");
    // Each of the three daily boxes (Patrol Daily, Report Daily, Daily Histogarm) comes after its
    // days key, so ticking the box can lock days already loaded.
    for (const char* k : {"MME1", "MME2", "MME3", "MME4", "MME5", "MME6", "MME7", "MME8", "Time Zone",
                          "Debug Counters", "Patrol Days", "Patrol Daily", "Report Days", "Report Daily",
                          "Histogram Days", "Daily Histogarm"})
        expected.push_back(k);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(defaults, (std::vector<std::string>{"Message To Repeater=1", "Patrol Hour=7", "Retry Hour=22",
                                                  "Patrol Duration=2", "Report Hour=8", "SMS Rx Duration=7",
                                                  "Low RF Threshold=0"}));
    // Every key of the file has its entry, and each entry is saved.
    for (const std::string& key : order)
        EXPECT_NE(FindConfigValue(key), nullptr) << key;
    // One table entry per load step, so 63 entries.
    EXPECT_EQ(ConfigValues().size(), order.size());
}

TEST_F(ConfigFile, EmptyFileGivesTheDefaults)
{
    // Both controls are first set away from their defaults, so the checks below see the load put
    // the defaults in, not values left from creation.
    form->checkSendToRepeater->setChecked(false);
    form->spinnerTimeZone->setValue(3);
    // Only a comment line and no Config section: every key reads as missing, and each control
    // takes the default listed in LoadOrderAndDefaults.
    Load("; nothing here\r\n");
    EXPECT_TRUE(form->checkSendToRepeater->isChecked());
    EXPECT_EQ(form->editLowRfThresh->text(), "0");
    EXPECT_EQ(form->comboPatrolHour->currentIndex(), 7);
    EXPECT_EQ(form->comboRetryHour->currentIndex(), 22);
    EXPECT_EQ(form->comboPatrolDuration->currentIndex(), 2);
    EXPECT_EQ(form->comboReportHour->currentIndex(), 8);
    EXPECT_EQ(form->comboSmsRxDuration->currentIndex(), 7);
    EXPECT_EQ(form->spinnerTimeZone->value(), 0);
    // Enable LNA and Enable GPRS default to 0, and a loaded 0 checks the partner radio (see
    // RadioLoadedFalseChecksItsPartner).
    EXPECT_TRUE(form->radioDisableLna->isChecked());
    EXPECT_TRUE(form->radioSms->isChecked());
}

TEST_F(ConfigFile, RoundTripGivesBackEveryControl)
{
    // FillConfigPage sets every control from the seed 4; form.Create() then gives a window with
    // its creation values, so the load must supply each one.
    FillConfigPage(form, 4);
    const std::vector<std::string> filled = ConfigPageState(form);
    Save();
    form.Create();
    const std::vector<std::string> fresh = ConfigPageState(form);
    TIniFile ini(file);
    LoadConfigFile(form, ini);
    const std::vector<std::string> loaded = ConfigPageState(form);
    // Each entry but the last three must also differ from the fresh window's, so an equal pair
    // after the load proves that the value came through the file.
    ASSERT_EQ(loaded.size(), filled.size());
    for (size_t i = 0; i < filled.size(); ++i)
        EXPECT_EQ(loaded[i], filled[i]);
    // Every value differed from the new window's, so each really came back.
    for (size_t i = 0; i + 3 < filled.size(); ++i)
        EXPECT_NE(fresh[i], filled[i]);
    // 0xFFF0A5C3 (the clearing entries 20..33 ticked by "Clear All"): bit 31
    // written as a negative.
    EXPECT_EQ(Value("Tx Status 1"), "-1006141");
    EXPECT_EQ(Value("Debug Counters"), "-559038737");
    EXPECT_EQ(Value("Time Zone"), "-5");
    EXPECT_EQ(Value("Patrol Days"), "21");  // the remembered days, not 0x7F
    EXPECT_EQ(Value("MME3"), "0A1BC3");  // the digits alone
    // Without a byte-order mark the new file is cp1252, so é reaches the disk as the single byte
    // E9; ';' and '=' inside a value are data and stay.
    EXPECT_EQ(ReadAll(file).find("Alarm Text=Alarm Text \xE9t\xE9 ; x=y\r\n") != std::string::npos, true);
}

TEST_F(ConfigFile, ManualMessagesAreKeptAsTheirDigits)
{
    // Lower-case digits come back upper-case and in pairs; blanks and other separators are
    // dropped, and an odd count leaves the last digit alone ("12 3").
    Load("[Config]\r\nMME1=0a1BC3\r\nMME2=0A 1B\r\nMME5=C0-3A-02\r\nMME8=123\r\n");
    EXPECT_EQ(form->editManualMsg1->text().left(8), "0A 1B C3");
    EXPECT_EQ(form->editManualMsg2->text().left(5), "0A 1B");
    // displayText, unlike text, is what the field shows, here with a trailing blank.
    EXPECT_EQ(form->editManualMsg5->displayText().left(9), "C0 3A 02 ") << "other separators dropped";
    EXPECT_EQ(form->editManualMsg8->text().left(4), "12 3");
    Save();
    EXPECT_EQ(Value("MME1"), "0A1BC3");
    EXPECT_EQ(Value("MME2"), "0A1B");
    EXPECT_EQ(Value("MME5"), "C03A02");
    // MME3 is missing from the file, yet the save writes it with an empty value.
    EXPECT_EQ(Value("MME3"), "");
    EXPECT_EQ(Value("MME8"), "123");
}

TEST_F(ConfigFile, TextsComeBackWithTheirBlanksAndQuotes)
{
    // TIniFile trims a value and strips a pair of quotes around it, so these texts, blanks at an
    // end, quotes, a lone quote and an empty text, check that a save and a load give them back
    // anyway.
    const std::vector<std::string> texts = {"ECU ", " lead", "\"quoted\"", "'x'", "\"", "a \"b\" c", "two\nlines", ""};
    for (const std::string& text : texts) {
        form->editApn->setText(QString::fromStdString(text));
        // shown is what the line edit holds after setText, and that is what must come back.
        const std::string shown = form->editApn->text().toStdString();
        Save();
        form->editApn->setText("other");
        TIniFile ini(file);
        LoadConfigFile(form, ini);
        // A line break cannot be kept in a line of the file: it becomes a blank.
        EXPECT_EQ(form->editApn->text().toStdString(), text == "two\nlines" ? "two lines" : shown) << text;
    }
}

// ---------------------------------------------------------------- integers

TEST_F(ConfigFile, IntegersAreDecimalOrHexElseTheDefault)
{
    // One text goes into three keys at once, each with its own default and range, so a case checks
    // the parse and what each control does with the result.
    struct Case {
        const char* text;
        uint32_t debugCounters;  // default 0
        int timeZone;            // default 0, clamped to -12..12
        bool sendToRepeater;     // default true
    };
    // "0x1F" is 31, beyond the time zone's 12, so 12 shows; "-5" becomes 0xFFFFFFFB in the
    // unsigned counters; "2147483648" is one past the int32 range and so no number, while
    // "-2147483648" parses and clamps to -12. Only a parsed 0 unticks Message To Repeater, whose
    // default is true.
    const Case cases[] = {
        {"abc", 0, 0, true},
        {"42A", 0, 0, true},
        {"4294967295", 0, 0, true},
        {"+1", 0, 0, true},
        {"", 0, 0, true},
        {"0x1F", 0x1F, 12, true},
        {"0X1f", 0x1F, 12, true},
        {"-5", 0xFFFFFFFB, -5, true},
        {"0", 0, 0, false},
        {"0x0", 0, 0, false},
        {"2", 2, 2, true},
        {" 7 ", 7, 7, true},
        {"0xFFFFFFFF", 0xFFFFFFFF, -1, true},
        {"-2147483648", 0x80000000, -12, true},
        {"2147483648", 0, 0, true},
    };
    for (const Case& c : cases) {
        // No case yields 99, so a value left over from the previous case would fail the first
        // check.
        form->debugCounters = 99;
        Load(std::string("[Config]\r\nDebug Counters=") + c.text + "\r\nTime Zone=" + c.text +
             "\r\nMessage To Repeater=" + c.text + "\r\n");
        EXPECT_EQ(form->debugCounters, c.debugCounters) << c.text;
        EXPECT_EQ(form->spinnerTimeZone->value(), c.timeZone) << c.text;
        EXPECT_EQ(form->checkSendToRepeater->isChecked(), c.sendToRepeater) << c.text;
    }
}

TEST_F(ConfigFile, TxStatusBitsAndComboIndexes)
{
    // -2147483648 is bit 31 alone, entry 31. 0xFFFFC001 sets bit 0 of the second word, entry 32,
    // and bits 14..31, which tick nothing, as the loop below checks.
    Load("[Config]\r\nTx Status 1=-2147483648\r\nTx Status 2=0xFFFFC001\r\nGSM Band=99\r\nRegion=-1\r\n"
         "Patrol Hour=23\r\n");
    for (int i = 0; i < kConfigItemCount; ++i)
        EXPECT_EQ(form->configItems[size_t(i)].box->isChecked(), i == 31 || i == 32) << i;
    // 99 and -1 lie outside the combos' items, so no item is selected.
    EXPECT_EQ(form->comboGsmBand->currentIndex(), -1);
    EXPECT_EQ(form->comboRegion->currentIndex(), -1);
    EXPECT_EQ(form->comboPatrolHour->currentIndex(), 23);
    Save();
    EXPECT_EQ(Value("Tx Status 1"), "-2147483648");
    // 0xFFFFC001 saves as 1, since only bit 0 of the second word has an entry.
    EXPECT_EQ(Value("Tx Status 2"), "1");  // bits 14..31 written 0
    // The save writes the unselected index as -1.
    EXPECT_EQ(Value("GSM Band"), "-1");
}

// ---------------------------------------------------------------- telephone book

TEST_F(ConfigFile, BookReadStopsAtAGapSkipsBlanksAndKeepsWhatIsThere)
{
    // The book already holds 0999. The walk takes 0111, skips the empty value at 1 and the blanks
    // at 2, does not add 0999 a second time, takes 0444 and stops at the missing key 5, so key 6
    // is never read.
    AddNumberToLists(form, "0999");
    Load("[Config]\r\nPhonebook 0=0111\r\nPhonebook 1=\r\nPhonebook 2=   \r\nPhonebook 3=0999\r\n"
         "Phonebook 4=0444\r\nPhonebook 6=0666\r\n");
    EXPECT_EQ(Book(form), (std::vector<std::string>{"0999", "0111", "0444"}));
    // The next save keeps the whole book.
    Save();
    // The book of three fills keys 0..2, so 0444 moves from key 4 to key 2, and key 3 is deleted.
    EXPECT_EQ(Value("Phonebook 2"), "0444");
    EXPECT_EQ(Value("Phonebook 3"), "<none>");
    EXPECT_EQ(Value("Phonebook 6"), "0666");  // beyond the gap at 5: left alone
}

TEST_F(ConfigFile, ShorterBookDeletesTheRestUpToTheFirstGap)
{
    // Written, not loaded: the book holds only the three numbers added below.
    WriteAll(file, "[Config]\r\nPhonebook 0=a\r\nPhonebook 1=b\r\nPhonebook 2=c\r\nPhonebook 3=d\r\n"
                   "Phonebook 4=e\r\nPhonebook 6=g\r\n");
    for (const char* n : {"1", "2", "3"})
        AddNumberToLists(form, n);
    Save();
    // Keys 0..2 take the book; 3 and 4 are deleted, lying before the first gap at 5; key 6 is past
    // it and stays.
    EXPECT_EQ(Value("Phonebook 2"), "3");
    EXPECT_EQ(Value("Phonebook 3"), "<none>");
    EXPECT_EQ(Value("Phonebook 4"), "<none>");
    EXPECT_EQ(Value("Phonebook 6"), "g");

    // Past the book's bound nothing is ever loaded, so nothing is deleted;
    // what a load could not take in (refused by a full book, or past a
    // missing key) is not overwritten or deleted but kept after the book's
    // keys, once, with a free key between, whatever the book holds at the
    // save. A number removed after the load stays removed. The next load
    // reads the same book, and a second save changes nothing.
    constexpr size_t none = ~size_t(0);
    // The cases show kPhoneBookLimit is 65536, keys 0..65535. In the second one, ten held numbers
    // and file keys 0..65525 fill the book; 65526..65535 are refused, and their keys, overwritten
    // by the book, reappear at 65546..65555, after the untouched keys 65536..65545.
    struct Case {
        const char* what;
        size_t held; // numbers in the book before
        bool load;   // the file, before the save
        size_t entries;
        std::vector<std::pair<const char*, const char*>> after;
        size_t missing = none;      // a key the file lacks
        const char* removed = "";   // after the load
        const char* added = "";     // after that
        const char* first = "held 0";
    };
    // The third case traced: the walk reads keys 0..2 and stops at the gap at 3, so the book is
    // seven held numbers plus 0, 1 and 2, saved at keys 0..9. Key 10 stays free so that the next
    // load stops there again; 11..13, never loaded, keep their places, and 4..10, whose keys the
    // book and the free key took, move behind them to 14..20.
    const Case cases[] = {
        {"a short book saved over it", 3, false, kPhoneBookLimit + 2,
         {{"Phonebook 3", "<none>"}, {"Phonebook 65535", "<none>"}, {"Phonebook 65536", "65536"},
          {"Phonebook 65537", "65537"}, {"Phonebook 65538", "<none>"}}},
        {"loaded into a book of ten, then saved", 10, true, kPhoneBookLimit + 10,
         {{"Phonebook 10", "0"}, {"Phonebook 65535", "65525"}, {"Phonebook 65536", "65536"},
          {"Phonebook 65545", "65545"}, {"Phonebook 65546", "65526"}, {"Phonebook 65555", "65535"},
          {"Phonebook 65556", "<none>"}}},
        {"a gap at 3: loaded into a book of seven, then saved", 7, true, 14,
         {{"Phonebook 9", "2"}, {"Phonebook 10", "<none>"}, {"Phonebook 11", "11"}, {"Phonebook 13", "13"},
          {"Phonebook 14", "4"}, {"Phonebook 20", "10"}, {"Phonebook 21", "<none>"}},
         3},
        {"loaded full, one number removed, then saved", 10, true, kPhoneBookLimit + 10,
         {{"Phonebook 14", "4"}, {"Phonebook 15", "6"}, {"Phonebook 65534", "65525"}, {"Phonebook 65535", "<none>"},
          {"Phonebook 65545", "65545"}, {"Phonebook 65546", "65526"}, {"Phonebook 65555", "65535"},
          {"Phonebook 65556", "<none>"}},
         none, "5"},
        {"loaded full, one number removed and one it refused added, then saved", 10, true, kPhoneBookLimit + 10,
         {{"Phonebook 15", "6"}, {"Phonebook 65535", "65530"}, {"Phonebook 65546", "65526"},
          {"Phonebook 65549", "65529"}, {"Phonebook 65550", "65531"}, {"Phonebook 65554", "65535"},
          {"Phonebook 65555", "<none>"}},
         none, "5", "65530"},
        {"a full book with a number the file cannot hold, not loaded", kPhoneBookLimit, false, 0,
         {{"Phonebook 0", "? held"}, {"Phonebook 65535", "held 65535"}, {"Phonebook 65536", "<none>"}},
         none, "", "", "\xE2\x98\xBA held"},
    };
    // In the fourth case the removed "5" leaves 65535 numbers, so key 65535 is the free one; in
    // the fifth the refused 65530 is added, the book is full again and the nine other refused
    // numbers move after key 65545.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All four number combos are cleared, so the book is exactly c.held numbers; the same fill
        // runs again before the reload at the end.
        auto fill = [&] {
            for (QComboBox* combo : {form->comboHostTel, form->comboEngineerTel, form->comboTestTel, form->comboAlarmTel})
                combo->clear();
            std::vector<std::string> held;
            for (size_t i = 0; i < c.held; ++i)
                held.push_back(i == 0 ? c.first : "held " + std::to_string(i));
            AddNumbersToLists(form, held);
        };
        fill();
        // Past a missing key, every other key spelled in capitals: the same key.
        std::string big = "[Config]\r\n";
        for (size_t n = 0; n < c.entries; ++n)
            if (n != c.missing)
                big += (n > c.missing && n % 2 ? "PHONEBOOK " : "Phonebook ") + std::to_string(n) + "=" +
                       std::to_string(n) + "\r\n";
        if (c.load)
            Load(big);
        else
            WriteAll(file, big);
        if (*c.removed)
            RemoveNumberFromLists(form, c.removed);
        if (*c.added)
            AddNumberToLists(form, c.added);
        const std::vector<std::string> book = Book(form);
        Save();
        for (const auto& [key, value] : c.after)
            EXPECT_EQ(Value(key), value) << key;
        const std::string saved = ReadAll(file);
        Save();
        // The file the first save left must already be what a save writes, so the second changes
        // no byte.
        EXPECT_TRUE(ReadAll(file) == saved) << "a second save changed the file";
        // Refilled with the held numbers, a load must rebuild exactly the book the save wrote, in
        // the same order.
        fill();
        TIniFile ini(file);
        LoadConfigFile(form, ini);
        EXPECT_EQ(Book(form), book);
    }

    // A save to another file writes the book alone; a save over the loaded
    // one keeps key 2 free and moves what was there after the book's keys.
    for (QComboBox* combo : {form->comboHostTel, form->comboEngineerTel, form->comboTestTel, form->comboAlarmTel})
        combo->clear();
    // Loaded, this gives a book of just "0", since the walk stops at the missing key 1; keys 2 and
    // 3 stay in the file, not taken in.
    const std::string gap = "[Config]\r\nPhonebook 0=0\r\nPhonebook 2=2\r\nPhonebook 3=3\r\n";
    Load(gap);
    AddNumberToLists(form, "new");
    const std::string other = dir.File("other.kvt");
    WriteAll(other, gap);
    {
        TIniFile ini(other);
        // Into other.kvt the book "0", "new" goes to keys 0 and 1, and keys 2 and 3 before the gap
        // at 4 are deleted.
        SaveConfigFile(form, ini);
    }
    for (const char* key : {"Phonebook 2", "Phonebook 3", "Phonebook 4"})
        EXPECT_EQ(TIniFile(other).ReadString(kConfigSection, key, "<none>"), "<none>") << key;
    // Over the loaded file, key 2 stays free, key 3 keeps its place, and the "2" of key 2 moves to
    // key 4, after the book's keys.
    Save();
    EXPECT_EQ(Value("Phonebook 1"), "new");
    EXPECT_EQ(Value("Phonebook 2"), "<none>");
    EXPECT_EQ(Value("Phonebook 3"), "3");
    EXPECT_EQ(Value("Phonebook 4"), "2");
    // Changed by another hand since: what it no longer holds is not given back.
    WriteAll(file, "[Config]\r\nPhonebook 4=changed\r\n");
    for (const char* number : {"x1", "x2", "x3"})
        AddNumberToLists(form, number);
    Save();
    EXPECT_EQ(Value("Phonebook 4"), "x3");
    EXPECT_EQ(Value("Phonebook 5"), "<none>");
    EXPECT_EQ(Value("Phonebook 6"), "<none>");
}

// ---------------------------------------------------------------- files from Windows

TEST_F(ConfigFile, WindowsFileLoadsAndKeepsItsCommentsAndUnknownKeys)
{
    // A section name in capitals, keys in other cases, blanks around '=', quotes, a cp1252 byte
    // and ';' inside a value, a blank line and another program's section.
    const std::string windows = "; saved on the office PC\r\n"
                                "[CONFIG]\r\n"
                                "tx status 1 = 5\r\n"
                                "MESSAGE TO REPEATER=0\r\n"
                                "Future Option=keep me\r\n"
                                "; the host\r\n"
                                "host number=\"01234 567\"\r\n"
                                "ALARM TEXT=Caf\xE9 ; not a comment\r\n"
                                "PHONEBOOK 0=0800\r\n"
                                "\r\n"
                                "[Other Program]\r\n"
                                "x=1\r\n";
    Load(windows);
    // 5 is bits 0 and 2, so entries 0 and 2 are ticked.
    EXPECT_TRUE(form->configItems[0].box->isChecked());
    EXPECT_TRUE(form->configItems[2].box->isChecked());
    EXPECT_FALSE(form->checkSendToRepeater->isChecked());
    // The pair of quotes is stripped on reading.
    EXPECT_EQ(form->comboHostTel->currentText(), "01234 567");
    EXPECT_EQ(form->editAlarmMsg->text(), QString::fromUtf8("Caf\xC3\xA9 ; not a comment"));
    EXPECT_EQ(Book(form), std::vector<std::string>{"0800"});
    Save();
    const std::string after = ReadAll(file);
    // Lines whose value the save kept keep their bytes, spelling and blanks; the host line is
    // rewritten as plain "key=value" without its quotes; comments and the unknown key stay in
    // place.
    EXPECT_EQ(after.rfind("; saved on the office PC\r\n[CONFIG]\r\ntx status 1 = 5\r\nMESSAGE TO REPEATER=0\r\n"
                          "Future Option=keep me\r\n; the host\r\nhost number=01234 567\r\n",
                          0),
              0u)
        << after;
    // The blank line and the other section after it are left alone.
    EXPECT_NE(after.find("\r\n\r\n[Other Program]\r\nx=1\r\n"), std::string::npos) << after;
    // A book of one gives 63 of the 64 saved keys; with "Future Option" that makes 64.
    EXPECT_EQ(Keys().size(), kSaveOrder.size());  // a book of one, and the unknown key
}

// The UTF-16 file has its length 38 given, as its bytes hold NULs: mark 2, "[Config]" 16, CRLF 4,
// "APN=" 8, U+FEFF 2, é 2, CRLF 4.
TEST_F(ConfigFile, FilesWithAByteOrderMarkAreReadAndWrittenBackSo)
{
    // The value starts with U+FEFF, which is no byte-order mark there.
    const std::string utf16le("\xFF\xFE[\0C\0o\0n\0f\0i\0g\0]\0\r\0\n\0A\0P\0N\0=\0\xFF\xFE\xE9\0\r\0\n\0", 38);
    std::string utf16be = utf16le;
    // Swapping each byte pair turns the whole file, mark included, into big-endian.
    for (size_t i = 0; i + 1 < utf16be.size(); i += 2)
        std::swap(utf16be[i], utf16be[i + 1]);
    const QString value = QChar(0xFEFF) + QString::fromUtf8("\xC3\xA9");
    for (const std::string& bytes :
         {std::string("\xEF\xBB\xBF[Config]\r\nAPN=\xEF\xBB\xBF\xC3\xA9\r\n"), utf16le, utf16be}) {
        Load(bytes);
        EXPECT_EQ(form->editApn->text(), value);
        Save();
        const std::string after = ReadAll(file);
        // The first two bytes hold the byte-order mark, or its start for UTF-8, which the save
        // must keep.
        EXPECT_EQ(after.substr(0, 2), bytes.substr(0, 2));
        form->editApn->clear();
        TIniFile ini(file);
        LoadConfigFile(form, ini);
        EXPECT_EQ(form->editApn->text(), value);
    }
}

TEST_F(ConfigFile, ASaveLeavesNoSecondCopyOfAKeyAndKeepsANulAsABlank)
{
    // "a\0b" is built with its length, since a plain literal would end at the NUL. "Phonebook
    // 1=0999" and "apn=second" repeat keys of the same section; the first copy of each is the one
    // read.
    Load("[Config]\r\nPhonebook 0=0111\r\nPhonebook 1=0222\r\nAPN=" + std::string("a\0b", 3) +
         "\r\nPhonebook 1=0999\r\nPhonebook 2=0333\r\napn=second\r\n");
    // 0999 never enters the book, being only the second copy of key 1.
    EXPECT_EQ(Book(form), (std::vector<std::string>{"0111", "0222", "0333"}));
    EXPECT_EQ(form->editApn->text(), "a b");
    RemoveNumberFromLists(form, "0222");
    RemoveNumberFromLists(form, "0333");
    // With a book of one the save deletes keys 1 and 2 and the later copies of Phonebook 1 and
    // APN, so neither text is left in the file.
    Save();
    EXPECT_EQ(ReadAll(file).find("0999"), std::string::npos);
    EXPECT_EQ(ReadAll(file).find("second"), std::string::npos);
    // The book and APN are emptied, so the reload shows only what the file holds.
    while (form->comboHostTel->count() > 0)
        RemoveNumberFromLists(form, form->comboHostTel->itemText(0).toStdString());
    form->editApn->clear();
    TIniFile ini(file);
    LoadConfigFile(form, ini);
    EXPECT_EQ(Book(form), std::vector<std::string>{"0111"});
    // The NUL, read as a blank, was written back as a blank.
    EXPECT_EQ(form->editApn->text(), "a b");
}

TEST_F(ConfigFile, ALoadedTextKeepsItsWholeLengthAndTypingStillStopsAtTheLimit)
{
    // The book is read after the texts, into lists that were empty.
    const std::string message(130, 'A');
    // Each text is longer than its field takes by typing; the lists start empty and the book holds
    // only "3", so the combos show the loaded texts.
    Load("[Config]\r\nLow RF Threshold=12345\r\nECU Number=123456\r\nHost Number=" + std::string(260, '1') +
         "\r\nEngineer Number=" + std::string(60, '2') + "\r\nAlarm Number=" + std::string(60, '3') +
         "\r\nTest Number=" + std::string(51, '4') + "\r\nPhonebook 0=3\r\nMME4=" + message + "\r\n");
    EXPECT_EQ(form->editLowRfThresh->text(), "12345");
    EXPECT_EQ(form->editEcuNum->text(), "123456");
    EXPECT_EQ(form->comboHostTel->currentText().size(), 260);
    EXPECT_EQ(form->comboEngineerTel->currentText().size(), 60);
    EXPECT_EQ(form->comboAlarmTel->currentText().size(), 60);
    EXPECT_EQ(form->comboTestTel->currentText().size(), 51);
    EXPECT_EQ(ManualMessageDigits(form->editManualMsg4->text().toStdString()), message);
    // 12345 is loaded as it stands, though validation calls it invalid.
    EXPECT_EQ(ValidateLowRfThreshold(form), irInvalid);
    Save();
    EXPECT_EQ(Value("Test Number"), std::string(51, '4'));
    EXPECT_EQ(Value("Alarm Number"), std::string(60, '3'));
    EXPECT_EQ(Value("MME4"), message);
    form->show();

    // The message cannot be typed longer, and once it fits the field again,
    // the field takes no more than it did.
    form->pageMain->setCurrentWidget(form->tabEngineering);
    QLineEdit* mme = form->editManualMsg4;
    mme->setFocus();
    QTest::keyClick(mme, Qt::Key_End);
    QTest::keyClicks(mme, "B");
    QCoreApplication::processEvents();
    // At 130 digits the typed 'B' is refused.
    EXPECT_EQ(ManualMessageDigits(mme->text().toStdString()), message);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(mme, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    QTest::keyClick(mme, Qt::Key_End);
    QTest::keyClicks(mme, "BB");
    QCoreApplication::processEvents();
    // After four backspaces and "BB", 126 'A' are left and no 'B': the field took none of the
    // typed digits.
    EXPECT_EQ(ManualMessageDigits(mme->text().toStdString()), std::string(126, 'A'));

    form->pageMain->setCurrentIndex(0);
    QLineEdit* edit = form->editLowRfThresh;
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, "6");
    // The loaded five characters exceed the typing limit, and a sixth is refused.
    EXPECT_EQ(edit->text(), "12345") << "no longer than it was";
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "67");
    // After a backspace the field takes no more than the four it holds, so "67" is refused.
    EXPECT_EQ(edit->text(), "1234");
    edit->selectAll();
    QTest::keyClicks(edit, "98765");
    // A new text meets the usual limit of three: "98765" gives "987".
    EXPECT_EQ(edit->text(), "987") << "the limit for typing";
}

// ---------------------------------------------------------------- faults of a naive load

TEST_F(ConfigFile, EveryDayAlreadyTickedStillLocksAllDays)
{
    // Ticking Patrol Daily ticks and locks all seven days.
    form->boxPatrolDaily->setChecked(true);  // all seven ticked and locked
    // The days key loads before the daily box, so the remembered days become 5 while the mask
    // shown stays 0x7F.
    Load("[Config]\r\nPatrol Days=5\r\nPatrol Daily=1\r\n");
    EXPECT_EQ(GetPatrolDaysMask(form), 0x7F);  // what a configuration sends
    for (QCheckBox* box : form->patrolDayBoxes)
        EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(form->patrolDays, 5u);
    // Unticking puts the file's days back.
    form->boxPatrolDaily->setChecked(false);
    EXPECT_EQ(GetPatrolDaysMask(form), 5);

    // Ticked in the window, unticked in the file: the file's days come back,
    // not the ones the box remembered.
    SetPatrolDaysMask(form, 0x03);
    form->boxPatrolDaily->setChecked(true);
    // The box now remembers 0x03; the file's 0x15 with Patrol Daily=0 must win over it.
    Load("[Config]\r\nPatrol Days=0x15\r\nPatrol Daily=0\r\n");
    EXPECT_EQ(GetPatrolDaysMask(form), 0x15);
    EXPECT_TRUE(form->patrolDayBoxes[0]->isEnabled());

    // Unticked in the window, ticked in the file: days first, then the box.
    form->boxReportDaily->setChecked(false);
    Load("[Config]\r\nReport Days=0x41\r\nReport Daily=1\r\nHistogram Days=0x3\r\n");
    // Report Days loads 0x41 first; Report Daily=1 then ticks the box, which shows all days while
    // reportDays keeps 0x41.
    EXPECT_EQ(GetReportDaysMask(form), 0x7F);
    EXPECT_EQ(form->reportDays, 0x41u);
    // No Daily Histogarm key means its default, unticked, so the days stay unlocked.
    EXPECT_EQ(GetHistDaysMask(form), 3);
    EXPECT_TRUE(form->histDayBoxes[0]->isEnabled());
    Save();
    // 65 is 0x41: the remembered days are saved, not the 0x7F that the box shows.
    EXPECT_EQ(Value("Report Days"), "65");
    EXPECT_EQ(Value("Histogram Days"), "3");
}

TEST_F(ConfigFile, ClearAllLoadedFalseKeepsTheLoadedTicks)
{
    // The counters and the Clear All tick stand for what an earlier run left.
    form->debugCounters = 0x3FFF;  // an earlier run's clearing ticks: all
    form->boxClearAll->setChecked(true);
    // Entries 20..33 are the clearing boxes: the file ticks only 20 and 21.
    Load("[Config]\r\nTx Status 1=0x300000\r\nClear All Counters=0\r\nDebug Counters=0x2\r\n");
    // 0x300000 is bits 20 and 21, so only entries 20 and 21 stay ticked and none is locked.
    for (int i = 20; i < 34; ++i) {
        EXPECT_EQ(form->configItems[size_t(i)].box->isChecked(), i < 22) << i;
        EXPECT_TRUE(form->configItems[size_t(i)].box->isEnabled()) << i;
    }
    EXPECT_EQ(form->debugCounters, 2u);

    // Loaded ticked while already ticked: all fourteen ticked and locked.
    form->boxClearAll->setChecked(true);
    // 0x100000 is bit 20 alone, yet Clear All Counters=1 ticks and locks all of 20..33.
    Load("[Config]\r\nTx Status 1=0x100000\r\nClear All Counters=1\r\nDebug Counters=0x1\r\n");
    for (int i = 20; i < 34; ++i) {
        EXPECT_TRUE(form->configItems[size_t(i)].box->isChecked()) << i;
        EXPECT_FALSE(form->configItems[size_t(i)].box->isEnabled()) << i;
    }
    EXPECT_EQ(form->debugCounters, 1u);
}

TEST_F(ConfigFile, RadioLoadedFalseChecksItsPartner)
{
    form->radioEnableLna->setChecked(true);
    form->radioEcuActive->setChecked(true);
    form->radioGprs->setChecked(true);
    // A loaded 0 must check the partner of each pair, not only uncheck the named radio.
    Load("[Config]\r\nEnable LNA=0\r\nECU Active=0\r\nEnable GPRS=0\r\n");
    EXPECT_TRUE(form->radioDisableLna->isChecked());
    EXPECT_TRUE(form->radioEcuInactive->isChecked());
    EXPECT_TRUE(form->radioSms->isChecked());
    EXPECT_FALSE(form->radioEnableLna->isChecked());
    Load("[Config]\r\nEnable LNA=1\r\nECU Active=1\r\nEnable GPRS=1\r\n");
    EXPECT_TRUE(form->radioEnableLna->isChecked());
    EXPECT_FALSE(form->radioDisableLna->isChecked());
    EXPECT_TRUE(form->radioEcuActive->isChecked());
    EXPECT_TRUE(form->radioGprs->isChecked());
}

TEST_F(ConfigFile, NoChangeHandlerRunsButTheClickBehaviours)
{
    int changes = 0;
    // Counts every emission of the connected signals.
    auto count = [&changes] { ++changes; };
    QObject::connect(form->comboGsmBand, &QComboBox::currentIndexChanged, count);
    QObject::connect(form->comboHostTel, &QComboBox::editTextChanged, count);
    QObject::connect(form->editApn, &QLineEdit::textChanged, count);
    QObject::connect(form->editManualMsg1, &QLineEdit::textChanged, count);
    QObject::connect(form->boxLowVantBat, &QCheckBox::toggled, count);
    QObject::connect(form->configItems[0].box, &QCheckBox::toggled, count);
    QObject::connect(form->radioEnableLna, &QRadioButton::toggled, count);
    QObject::connect(form->radioDisableLna, &QRadioButton::toggled, count);
    Load("[Config]\r\nGSM Band=2\r\nHost Number=01\r\nAPN=web\r\nMME1=0A\r\nLow Q+ Battery=1\r\n"
         "Tx Status 1=1\r\nEnable LNA=1\r\nECU Uses Serial=1\r\nTime Zone=4\r\n");
    // The load emitted none of the connected signals.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(form->comboGsmBand->currentIndex(), 2);
    EXPECT_TRUE(form->radioEnableLna->isChecked());
    // The click behaviour of "ECU Uses Serial" and the up-down's edit did run.
    EXPECT_FALSE(form->editEcuNum->isEnabled());
    // ECU Uses Serial=1 disabled the ECU number, and the time zone's edit shows the loaded 4.
    EXPECT_EQ(form->editTimezone->text(), "4");
}

// ---------------------------------------------------------------- the File menu

TEST_F(ConfigFile, DialogsFiltersAndTitle)
{
    // The pipe-separated filter becomes the two Qt name filters.
    EXPECT_EQ(platform::QtNameFilters(kConfigFileFilter),
              (std::vector<std::string>{"Vantelox SMS Repeater files (*.kvt)", "All files (*)"}));
    // With chosen empty both dialogs cancel: nothing is written and no message appears.
    chosen.clear();  // the user cancels both: nothing happens
    ChooseFromFileMenu(form->menuSave);
    ChooseFromFileMenu(form->menuLoad);
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(kinds[0], platform::FileDialogKind::Save);
    EXPECT_EQ(options[0].title, "Save KVT Configuration");
    EXPECT_EQ(options[0].filter, "Vantelox SMS Repeater files (*.kvt)|*.kvt|All files|*.*");
    EXPECT_EQ(options[0].defaultExt, "kvt");
    EXPECT_TRUE(options[0].overwritePrompt);
    EXPECT_EQ(kinds[1], platform::FileDialogKind::Open);
    EXPECT_EQ(options[1].title, "");  // the platform's own
    EXPECT_EQ(options[1].filter, options[0].filter);
    // Filter index 1 selects the first filter, the .kvt one.
    EXPECT_EQ(options[1].filterIndex, 1);
    EXPECT_EQ(options[1].defaultExt, "kvt");
    EXPECT_TRUE(options[1].fileMustExist);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(dialogs.empty());

    // A name without a suffix gets ".kvt"; success shows nothing.
    chosen = dir.File("page");
    // defaultExt adds ".kvt" to "page", giving the fixture's file.
    ChooseFromFileMenu(form->menuSave);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(beeps.empty());
}

TEST_F(ConfigFile, FailuresSayUnableToOpenAndLeaveTheOldFile)
{
    const std::string old = "; mine\r\n[Config]\r\nAPN=old\r\n";
    WriteAll(file, old);
    chosen = file;
    // A refused save: the status line, one hand-icon beep, the overwrite question and then the
    // error naming the file, the old bytes intact and no temporary file left. The records are then
    // cleared, so the next failure is checked alone.
    auto expectRefused = [&](const char* what) {
        EXPECT_EQ(form->StatusText(), "  Unable to open the file") << what;
        EXPECT_EQ(beeps, std::vector<uint32_t>{platform::MB_ICONHAND}) << what;
        ASSERT_EQ(dialogs.size(), 2u) << what;  // the overwrite question, then the error
        EXPECT_EQ(dialogs[1].rfind("Unable to open the file\n\n", 0), 0u) << dialogs[1];
        EXPECT_NE(dialogs[1].find(file), std::string::npos) << dialogs[1];
        EXPECT_EQ(dialogTypes[1], platform::MsgDlgType::Error);
        EXPECT_EQ(ReadAll(file), old) << what;
        EXPECT_TRUE(NoTemporaryFiles()) << what;
        dialogs.clear();
        dialogTypes.clear();
        beeps.clear();
        form->SetStatusText("");
    };

    // The platform refuses the rename that would replace the file.
    platform::AtomicFileCalls failing;
    failing.rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    // SetAtomicFileCalls returns the calls in force; they are put back right after the one save,
    // so later steps use them again.
    const platform::AtomicFileCalls before = platform::SetAtomicFileCalls(failing);
    ChooseFromFileMenu(form->menuSave);
    platform::SetAtomicFileCalls(before);
    expectRefused("rename");

    // The data cannot be made to last.
    failing = {};
    failing.fsync = [](int) {
        errno = ENOSPC;
        return -1;
    };
    platform::SetAtomicFileCalls(failing);
    ChooseFromFileMenu(form->menuSave);
    platform::SetAtomicFileCalls(before);
    expectRefused("fsync");

    // A read-only file.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // The file is made read-only and restored afterwards so the later saves can write it.
    ChooseFromFileMenu(form->menuSave);
    expectRefused("read-only");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

    // A file that cannot be created.
    chosen = dir.File("no such folder/page.kvt");
    // The folder does not exist, so there is no overwrite question, only the error, and the folder
    // must not be created.
    ChooseFromFileMenu(form->menuSave);
    EXPECT_EQ(form->StatusText(), "  Unable to open the file");
    EXPECT_EQ(beeps, std::vector<uint32_t>{platform::MB_ICONHAND});
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find("no such folder/page.kvt"), std::string::npos) << dialogs[0];
    EXPECT_FALSE(fs::exists(dir.File("no such folder")));
    dialogs.clear();
    beeps.clear();

    // A file that cannot be read loads nothing (reading this one fails).
    chosen = dir.File("unreadable.kvt");
    fs::create_symlink("/proc/self/mem", chosen);
    // APN is set first so the check can see that a failed read leaves the page as it was.
    form->editApn->setText("kept");
    ChooseFromFileMenu(form->menuLoad);
    EXPECT_EQ(form->StatusText(), "  Unable to open the file");
    EXPECT_EQ(beeps, std::vector<uint32_t>{platform::MB_ICONHAND});
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find("unreadable.kvt"), std::string::npos) << dialogs[0];
    EXPECT_EQ(form->editApn->text(), "kept");

    // A file of another kind (no "Config" section) is refused the same way
    // and changes nothing.
    for (const std::string& other : {std::string("\x7F" "ELF\x02\x01\0\0[x]\xFF", 12), std::string("[Other]\r\nAPN=x\r\n")}) {
        // The first file is binary bytes with NULs, hence its length 12; the second is a profile
        // file without a Config section. Both must be refused and leave the page unchanged.
        chosen = dir.File("other.bin");
        WriteAll(chosen, other);
        dialogs.clear();
        beeps.clear();
        form->SetStatusText("");
        const std::vector<std::string> page = ConfigPageState(form);
        ChooseFromFileMenu(form->menuLoad);
        EXPECT_EQ(form->StatusText(), "  Unable to open the file");
        EXPECT_EQ(beeps, std::vector<uint32_t>{platform::MB_ICONHAND});
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].rfind("Unable to open the file\n\n", 0), 0u) << dialogs[0];
        EXPECT_EQ(ConfigPageState(form), page);
    }

    // A FIFO, a device or a socket, to load or to save over, is refused at
    // once and stays what it is.
    for (const SpecialFile kind : {SpecialFile::Fifo, SpecialFile::Device, SpecialFile::Socket}) {
        // Each kind is tried with Load and with Save; the type check shows a save did not replace
        // it with a regular file.
        chosen = dir.File(std::string(SpecialFileName(kind)) + ".kvt");
        ASSERT_TRUE(MakeSpecialFile(chosen, kind)) << SpecialFileName(kind);
        const fs::file_type type = fs::symlink_status(chosen).type();
        const std::vector<std::string> page = ConfigPageState(form);
        HangGuard guard(60);
        for (QAction* item : {form->menuLoad, form->menuSave}) {
            dialogs.clear();
            beeps.clear();
            form->SetStatusText("");
            ChooseFromFileMenu(item);
            EXPECT_EQ(form->StatusText(), "  Unable to open the file") << SpecialFileName(kind);
            EXPECT_EQ(beeps, std::vector<uint32_t>{platform::MB_ICONHAND}) << SpecialFileName(kind);
            ASSERT_FALSE(dialogs.empty());
            EXPECT_EQ(dialogs.back().rfind("Unable to open the file\n\n", 0), 0u) << dialogs.back();
            EXPECT_NE(dialogs.back().find("is not a regular file"), std::string::npos) << dialogs.back();
            EXPECT_EQ(ConfigPageState(form), page) << SpecialFileName(kind);
            EXPECT_EQ(fs::symlink_status(chosen).type(), type) << SpecialFileName(kind);
        }
        EXPECT_TRUE(NoTemporaryFiles()) << SpecialFileName(kind);
    }
}

// ---------------------------------------------------------------- killed saves

namespace {

// The writes of a save, to be replayed where no window exists.
class RecordingStore : public ConfigStore {
public:
    // Records a save's writes as key and text, integers in decimal and booleans as "1"/"0"; it
    // reports no existing value, reads empty texts and deletes nothing, so the record holds only
    // the writes.
    void WriteInteger(const std::string& key, int32_t value) override { writes.push_back({key, std::to_string(value)}); }
    void WriteBool(const std::string& key, bool value) override { writes.push_back({key, value ? "1" : "0"}); }
    void WriteText(const std::string& key, const std::string& value) override { writes.push_back({key, value}); }
    bool ValueExists(const std::string&) override { return false; }
    void DeleteValue(const std::string&) override {}
    std::string ReadText(const std::string&) override { return ""; }
    std::vector<std::pair<std::string, std::string>> writes;
};

// All writes go into one batch and one UpdateFile, so a replay replaces the file once, atomically,
// as a save does.
void Replay(const std::string& file, const std::vector<std::pair<std::string, std::string>>& writes)
{
    TIniFile ini(file);
    ini.BeginUpdate();
    for (const auto& [key, value] : writes)
        ini.WriteString(kConfigSection, key, value);
    ini.UpdateFile();
}

// Stands in for fsync and exits with 9 at the first call, before the rename.
int KillAtFsync(int)
{
    ::_exit(9);  // as if killed while the new content is on its way to the disk
}

int syncsBeforeKill = 0;
// Runs the real fsync first. The count lives in the forked child, which starts from the parent's
// 0: the first sync is the temporary file's, the second the folder's, after the rename.
int KillAfterRename(int fd)
{
    ::fsync(fd);
    if (++syncsBeforeKill == 2)  // the folder's, after the rename
        ::_exit(9);
    return 0;
}

} // namespace

TEST_F(ConfigFile, KilledSaveLeavesTheOldOrTheNewFileWhole)
{
    // The seed 200 fills every control with values of its own.
    FillConfigPage(form, 200);
    // a and b record two saves that differ in APN and FTP host.
    RecordingStore a, b;
    SaveConfigValues(form, a);
    form->editApn->setText("changed");
    form->editFtpHost->setText("ftp.example.com");
    SaveConfigValues(form, b);
    // Each record is replayed over a file with a comment and an unknown key, giving contentA and
    // contentB; the test then starts again from contentA.
    WriteAll(file, "; kept\r\n[Config]\r\nFuture=1\r\n");
    Replay(file, a.writes);
    const std::string contentA = ReadAll(file);
    Replay(file, b.writes);
    const std::string contentB = ReadAll(file);
    ASSERT_NE(contentA, contentB);
    WriteAll(file, contentA);

    // The child runs the body and leaves with _exit(0), skipping the destructors and exit handling
    // it shares with the parent; the parent gets the pid.
    auto runChild = [&](auto&& body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            body();
            ::_exit(0);
        }
        return pid;
    };
    auto exitCode = [](pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An exit code, or 128 plus the signal number, so _exit(9) and a SIGKILL give different
        // results.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    };

    // Killed before the rename: the old file; after it: the new one.
    pid_t pid = runChild([&] {
        // The child dies at the first fsync, so the file must still be contentA.
        platform::SetAtomicFileCalls({KillAtFsync, nullptr});
        Replay(file, b.writes);
    });
    EXPECT_EQ(exitCode(pid), 9);
    EXPECT_EQ(ReadAll(file), contentA);
    EXPECT_TRUE(NoTemporaryFiles()) << "killed while its content had no name";
    pid = runChild([&] {
        platform::SetAtomicFileCalls({KillAfterRename, nullptr});
        Replay(file, b.writes);
    });
    EXPECT_EQ(exitCode(pid), 9);
    EXPECT_EQ(ReadAll(file), contentB);

    // Killed at any moment of saves that go on one after the other.
    for (int round = 0; round < 12; ++round) {
        // Round 0 waits 1000 µs and round 11 waits 1000 + 11·1700 = 19700 µs, so the kills land at
        // different points of the saves.
        pid = runChild([&] {
            // b, a, b and so on, so every save changes the file.
            for (int i = 0;; ++i)
                Replay(file, i % 2 ? a.writes : b.writes);
        });
        ::usleep(useconds_t(1000 + round * 1700));
        ::kill(pid, SIGKILL);
        EXPECT_EQ(exitCode(pid), 128 + SIGKILL);
        const std::string now = ReadAll(file);
        // Whatever the moment of the kill, the file is all of contentA or all of contentB.
        EXPECT_TRUE(now == contentA || now == contentB) << "round " << round << ": " << now.size() << " bytes";
    }
    // The content is written without a name: a kill leaves at most the one
    // named for the moment before the rename, and the next save removes it
    // (one that changes the file: a save that changes nothing writes nothing).
    Replay(file, ReadAll(file) == contentA ? b.writes : a.writes);
    // The replay writes the content the file does not hold, so the save really writes, and
    // afterwards no temporary file may be left.
    EXPECT_TRUE(NoTemporaryFiles());
}
