// The language strings: the text table, lookups with English fallback, the
// language library's blocks, the Language menu, a change of language at run
// time and ApplyLanguage's texts and layout on the main window.
#include "app/LangTable.h"
#include "app/Languages.h"
#include "app/LangTestSupport.h"
#include "platform/Clock.h"
#include "platform/ResourceLibrary.h"
#include "link/Serial.h"
#include "tools/Rftest.h"

#include <QApplication>
#include <QAction>
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QLocale>
#include <QMenu>
#include <QTreeWidget>
#include <map>
#include <set>

namespace {

// Converts a QString to UTF-8 in a std::string, so gtest can compare it with string literals and
// print it when an expectation fails.
std::string S(const QString& text)
{
    return text.toStdString();
}

QAction* LanguageItem(TformMain& f, int i)
{
    // The index must be one of the Language menu's items; at() is not range-checked here.
    return f.menuLanguage->actions().at(i);
}

// Collects the captions in menu order, so a whole menu can be compared with one vector, such as
// {"English", "Deutsch", "Ελληνικά"}.
std::vector<std::string> LanguageItemTexts(const QMenu* menu)
{
    std::vector<std::string> texts;
    for (const QAction* item : menu->actions())
        texts.push_back(S(item->text()));
    return texts;
}

// Uses the same order as LanguageItemTexts, so entry k of both vectors describes the same language
// item.
std::vector<bool> Ticks(const QMenu* menu)
{
    std::vector<bool> ticks;
    for (const QAction* item : menu->actions())
        ticks.push_back(item->isChecked());
    return ticks;
}

std::string TabText(QWidget* page)
{
    // A page of a QTabWidget sits inside the tab widget's internal stack, so the tab widget is the
    // page's grandparent. A page outside any tab widget gives "<no tab>", so the comparison fails
    // with a readable value.
    auto* pages = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
    return pages ? S(pages->tabText(pages->indexOf(page))) : std::string("<no tab>");
}

// The duration list's text for k quarter hours... of minutes, in the locale's way.
std::string Minutes(const char* number)
{
    QString text = QString::fromLatin1(number);
    // Uses the locale's decimal point, so "63.75" becomes "63,75 minutes" under a locale that
    // writes a decimal comma.
    text.replace('.', QLocale::system().decimalPoint());
    return S(text) + " minutes";
}

} // namespace

// ------------------------------------------------------------ the text table

TEST(LangTable, HoldsEveryUsedIdOnceInOrder)
{
    const auto entries = LangTableEntries();
    // 303 is the id range 1 to 308, less the five unused ids inside it (7, 59, 70, 152, 254) that
    // are checked below. The ids 0 and 309 lie outside that range.
    ASSERT_EQ(entries.size(), 303u);
    std::set<int> ids;
    size_t variants = 0;
    for (const TLangEntry& entry : entries) {
        // set::insert reports false for an id it already holds, so an id listed twice fails with
        // that id printed.
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
        // Every entry must have variant 0 with text. The ASSERT stops before EXPECT_STRNE could
        // read through a null pointer.
        ASSERT_NE(entry.english[0], nullptr) << entry.id;
        EXPECT_STRNE(entry.english[0], "") << entry.id;
        // Counts the non-null variant slots. 339 total, less one variant 0 for each of the 303
        // entries, leaves 36 extra wordings for callers that need their own.
        for (const char* text : entry.english)
            variants += text ? 1 : 0;
    }
    EXPECT_EQ(variants, 339u);
    // An id with no entry finds nothing, and its English text is "", never a neighbouring entry's
    // text.
    for (int unused : {0, 7, 59, 70, 152, 254, 309}) {
        EXPECT_EQ(FindLangEntry(unused), nullptr) << unused;
        EXPECT_STREQ(EnglishText(unused), "");
    }
    // std::set keeps its ids sorted, so begin and rbegin give the smallest and the largest id.
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 308);
}

TEST(LangTable, KeepsEachCallersVariantWordForWord)
{
    // The second argument picks a caller's variant. Id 88's three variants differ only in the
    // mnemonic ampersand and in case.
    EXPECT_STREQ(EnglishText(88, 0), "E&very Day");
    EXPECT_STREQ(EnglishText(88, 1), "Every Day");
    EXPECT_STREQ(EnglishText(88, 2), "Every day");
    EXPECT_STREQ(EnglishText(220, 0), "Queueing Message");
    EXPECT_STREQ(EnglishText(220, 1), "Queueing clock request");
    EXPECT_STREQ(EnglishText(103), "Rpt on Lea&k Change");
    EXPECT_STREQ(EnglishText(101), "Histogram Rpt Days");
    EXPECT_STREQ(EnglishText(119), "Clear debug data for the following");
    EXPECT_STREQ(EnglishText(36), "Please check the PC's Bluetooth settings and the Interface power.");
    EXPECT_STREQ(EnglishText(308), "Root");
    // Variants that do not exist give "" rather than another text.
    EXPECT_STREQ(EnglishText(1, 1), "");
    // Id 88 has variants 0 to 2, so 3 and -1 fall outside. Id 1 has only variant 0. Negative and
    // very large ids give "" too.
    EXPECT_STREQ(EnglishText(88, 3), "");
    EXPECT_STREQ(EnglishText(88, -1), "");
    EXPECT_STREQ(EnglishText(-5), "");
    EXPECT_STREQ(EnglishText(100000), "");
}

// ------------------------------------------------------------------- lookup

TEST(GetLangString, LanguageTextWinsAndEmptyFallsBackToTheDefault)
{
    // TLangStrings starts out with empty strings. Only slot 81 gets a text, so slot 82 is empty
    // and falls back to its default.
    TLangStrings strings;
    strings[81] = "Verstärker";
    EXPECT_EQ(GetLangString(strings, 81, "Repeaters"), "Verstärker");
    EXPECT_EQ(GetLangString(strings, 82, "Configuration"), "Configuration");
    // Out of range or without a window: the default, never a read outside the table.
    EXPECT_EQ(GetLangString(strings, -1, "low"), "low");
    // 310 is one past the last slot, since strings[309] is read further down, so it is the first
    // index out of range.
    EXPECT_EQ(GetLangString(strings, 310, "high"), "high");
    EXPECT_EQ(GetLangString(static_cast<TformMain*>(nullptr), 81, "Repeaters"), "Repeaters");
    // With no window there are no language strings, so LangText gives variant 1 of id 24 from the
    // English table.
    EXPECT_EQ(LangText(nullptr, 24, 1), "Connect");
}

// ------------------------------------------------------- the language library

TEST(LanguageLibrary, WithoutLibraryThereIsNoLanguageAndTheSuffixIs00)
{
    const TLanguageList list = ReadLanguageList(nullptr);
    EXPECT_TRUE(list.names.empty());
    EXPECT_EQ(list.suffix, "00");
    TLangStrings strings;
    // The array is filled with "stale" first, so the check below proves that a missing library
    // empties every slot rather than leaving old values in place.
    strings.fill("stale");
    LoadLanguageBlock(nullptr, 0, strings);
    for (const std::string& s : strings)
        EXPECT_EQ(s, "");
}

TEST(LanguageLibrary, ListsNamedBlocksInOrderUpToTheFirstUnnamedOne)
{
    const auto good = platform::ResourceLibrary::Load(TestLibrary("Languages.dll"));
    ASSERT_TRUE(good);
    const TLanguageList list = ReadLanguageList(good.get());
    EXPECT_EQ(list.names, (std::vector<std::string>{"English", "Deutsch", "Ελληνικά"}));
    // The suffix is the library's text for id 309: the Dense library below gives "L0 309". This
    // library holds "07".
    EXPECT_EQ(list.suffix, "07");

    // Block 2 is unnamed: block 3 ("Hidden") is not offered; no id 309: suffix "00".
    const auto incomplete = platform::ResourceLibrary::Load(TestLibrary("Incomplete.dll"));
    ASSERT_TRUE(incomplete);
    const TLanguageList partial = ReadLanguageList(incomplete.get());
    // Listing stops at the first block without a name, so a named block after it is never offered.
    EXPECT_EQ(partial.names, (std::vector<std::string>{"English", "Français"}));
    EXPECT_EQ(partial.suffix, "00");
}

TEST(LanguageLibrary, LoadsABlockAtItsOffsets)
{
    const auto dense = platform::ResourceLibrary::Load(TestLibrary("Dense.dll"));
    // Each block of the Dense library holds "L<block> <id>" in every slot. A block read at a wrong
    // offset therefore shows up as a wrong number in the loop below.
    ASSERT_TRUE(dense);
    TLangStrings strings;
    LoadLanguageBlock(dense.get(), 2, strings);
    for (int i = 0; i < kLangStringCount; ++i)
        ASSERT_EQ(strings[size_t(i)], "L2 " + std::to_string(i));
    // A block past the last language reads as empty, however far out.
    LoadLanguageBlock(dense.get(), 3, strings);
    EXPECT_EQ(strings[0], "");
    // UINT32_MAX is the largest block index there is. Slot 309, the last one, must still read
    // empty.
    LoadLanguageBlock(dense.get(), UINT32_MAX, strings);
    EXPECT_EQ(strings[309], "");

    const auto incomplete = platform::ResourceLibrary::Load(TestLibrary("Incomplete.dll"));
    LoadLanguageBlock(incomplete.get(), 1, strings);
    // Slot 0 of a block holds the language's own name, the same text that ReadLanguageList offers
    // in the menu.
    EXPECT_EQ(strings[0], "Français");
    EXPECT_EQ(strings[1], "Fichier");
    EXPECT_EQ(strings[2], "");  // missing: the caller's English shows
    // An empty slot lets the caller's English default through.
    EXPECT_EQ(GetLangString(strings, 2, "E&xit"), "E&xit");
    EXPECT_EQ(strings[42], "Présent");
}

// -------------------------------------------------------- the Language menu

TEST(LanguageMenu, WithoutLibraryOffersOnlyEnglishTicked)
{
    // The working folder holds no language library, so only the built-in English can be offered.
    WorkingFolder folder;
    QMenu menu;
    std::string suffix = "stale";
    int clicks = 0;
    BuildLanguageMenu(&menu, suffix, [&](QAction*) { ++clicks; });
    EXPECT_EQ(LanguageItemTexts(&menu), std::vector<std::string>{"English"});
    EXPECT_EQ(Ticks(&menu), std::vector<bool>{true});
    // "stale" is overwritten: with no library the suffix is "00".
    EXPECT_EQ(suffix, "00");
    // It has no click handler and cannot lose its tick.
    menu.actions().at(0)->trigger();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(Ticks(&menu), std::vector<bool>{true});
}

TEST(LanguageMenu, ClickSeesTheTickTheItemHadBeforeTheClick)
{
    WorkingFolder folder;
    folder.InstallLibrary("Languages.dll");
    QMenu menu;
    std::string suffix;
    std::vector<std::pair<int, bool>> clicks; // item, ticked when clicked
    // The handler records the item's index and its tick at the moment of the click.
    BuildLanguageMenu(&menu, suffix, [&](QAction* item) {
        clicks.emplace_back(int(menu.actions().indexOf(item)), item->isChecked());
    });
    EXPECT_EQ(LanguageItemTexts(&menu), (std::vector<std::string>{"English", "Deutsch", "Ελληνικά"}));
    // Building the menu ticks no item. In the main window the caller ticks one, as the later Ticks
    // checks with {true, false} show.
    EXPECT_EQ(Ticks(&menu), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(suffix, "07");

    // Item 1 is ticked by hand first, so the clicks below can show what tick the handler sees on a
    // ticked item and on an unticked one.
    menu.actions().at(1)->setChecked(true);
    menu.actions().at(1)->trigger(); // already ticked
    menu.actions().at(2)->trigger(); // not ticked
    ASSERT_EQ(clicks.size(), 2u);
    // Item 1 reports true and item 2 reports false, so neither click changed its item's tick
    // before the handler ran.
    EXPECT_EQ(clicks[0], std::make_pair(1, true));
    EXPECT_EQ(clicks[1], std::make_pair(2, false));
    // The handler decides on the tick: a click alone moves nothing.
    EXPECT_EQ(Ticks(&menu), (std::vector<bool>{false, true, false}));
}

// ------------------------------------------- the main window in one language

using LanguagesOnMainWindow = MainWindowTest;

TEST_F(LanguagesOnMainWindow, WithoutLibraryEveryTextIsTheEnglishDefault)
{
    TformMain& f = Create();
    ApplyLanguage(&f);
    // The title ends with the caption suffix: "00" without a library, and "07" with the test
    // library further down.
    EXPECT_EQ(S(f.windowTitle()), " Vantelox SMS Repeater Installation Utility - V1.01.00");
    EXPECT_EQ(LanguageItemTexts(f.menuLanguage), std::vector<std::string>{"English"});
    EXPECT_EQ(Ticks(f.menuLanguage), std::vector<bool>{true});
    EXPECT_EQ(f.captionSuffix, "00");
    EXPECT_EQ(f.languageIndex, 0u);
    // Creating the window showed only the splash form modally.
    EXPECT_EQ(modals, std::vector<std::string>{"TformSplash"});

    // Each caller's own default where an id has several.
    EXPECT_EQ(S(f.boxPatrolDaily->text()), "E&very Day");
    EXPECT_EQ(S(f.boxReportDaily->text()), "Every Day");
    EXPECT_EQ(S(f.boxHistDaily->text()), "Every Day");
    EXPECT_EQ(S(f.menuConnect->text()), "C&onnect ...");
    EXPECT_EQ(S(f.panelSplashHeader->text()), "  Connect ...");
    // Leading blanks in composed captions are kept exactly as composed.
    EXPECT_EQ(S(f.boxPatrolTime->text()), "   Patrol Tim&e");
    EXPECT_EQ(S(f.viewDatabase->headerItem()->text(3)), "Patrol Time");
    EXPECT_EQ(TabText(f.tabRegion), "&Region");
    EXPECT_EQ(S(f.boxRegion->text()), "   Reg&ion");
    EXPECT_EQ(S(f.textRssiError->text()), "<No Repeater Selected>");

    // Composed captions.
    EXPECT_EQ(S(f.menuAbout->text()), "&About Vantelox SMS Repeater Installation Utility ...");
    EXPECT_EQ(S(f.menuLanguage->title()), "&Language");
    EXPECT_EQ(S(f.boxEcuNum->text()), "   EC&U Number(Hex)");
    EXPECT_EQ(S(f.labelSelectedRepeater->text()), "Selected Repeater :");
    EXPECT_EQ(S(f.textSelectedRepeater->text()), "<None>");
    EXPECT_EQ(TabText(f.tabConfig), "  Configuration  ");
    EXPECT_EQ(S(f.groupManual->title()), "  Manual Message Entry  ");
    EXPECT_EQ(S(f.labelClearData->text()), "Clear debug data for the following :");
    EXPECT_EQ(S(f.labelDatabase->text()), "Database:");
    EXPECT_EQ(S(f.textDatabaseEnum->text()), "0 Loggers");
    EXPECT_EQ(S(f.textRepeaters->text()), "Repeaters (0)");
    EXPECT_EQ(S(f.boxClearRxSmsLog->text()), "Received SMS Log");
    EXPECT_EQ(S(f.viewDatabase->headerItem()->text(10)), "Lk Al.");

    // The region list has eight entries and the leak alarm list four. Both are refilled whenever a
    // language is applied.
    ASSERT_EQ(f.comboRegion->count(), 8);
    EXPECT_EQ(S(f.comboRegion->itemText(0)), "UK / Euro");
    EXPECT_EQ(S(f.comboRegion->itemText(5)), "Korea, 800 MHz");
    EXPECT_EQ(S(f.comboRegion->itemText(7)), "China, 433 MHz");
    ASSERT_EQ(f.comboLeakAlarm->count(), 4);
    EXPECT_EQ(S(f.comboLeakAlarm->itemText(3)), "Report on Both Changes");

    // The 255 durations go in quarter-minute steps: item k shows (k+1)/4 minutes. So item 0 is
    // 0.25, item 3 is 1 and item 254 is 63.75.
    ASSERT_EQ(f.comboSmsRxDuration->count(), 255);
    EXPECT_EQ(S(f.comboSmsRxDuration->itemText(0)), Minutes("0.25"));
    EXPECT_EQ(S(f.comboSmsRxDuration->itemText(1)), Minutes("0.5"));
    EXPECT_EQ(S(f.comboSmsRxDuration->itemText(3)), Minutes("1"));
    EXPECT_EQ(S(f.comboSmsRxDuration->itemText(254)), Minutes("63.75"));

    // Day labels: Sunday first, one letter of the locale's short day names.
    const QLocale locale = QLocale::system();
    // QLocale numbers the days from Monday as 1 to Sunday as 7. So the first label, Sunday, uses
    // day 7 and Saturday uses day 6.
    EXPECT_EQ(f.labelSun1->text(), locale.dayName(7, QLocale::ShortFormat).left(1));
    EXPECT_EQ(f.labelMon2->text(), locale.dayName(1, QLocale::ShortFormat).left(1));
    EXPECT_EQ(f.labelSat3->text(), locale.dayName(6, QLocale::ShortFormat).left(1));
    EXPECT_EQ(f.StatusText(), "");
}

TEST_F(LanguagesOnMainWindow, NoCaptionComesOutEmptyWithoutLibrary)
{
    // A caller asking for an English variant that does not exist would get "".
    TformMain& f = Create();
    ApplyLanguage(&f);
    // Captions are padded with blanks, so a caption made only of blanks counts as empty.
    auto blank = [](const QString& text) { return text.trimmed().isEmpty(); };
    // Boxes without a caption of their own: the day boxes and the clear-all box.
    std::set<const QAbstractButton*> captionless = {f.boxClearAll};
    for (const auto* days : {&f.patrolDayBoxes, &f.reportDayBoxes, &f.histDayBoxes})
        captionless.insert(days->begin(), days->end());
    // Skips buttons with no object name, Qt's internal "qt_" children, the captionless boxes and
    // the tab bar's own buttons, whose parent is the QTabBar.
    for (QAbstractButton* button : f.findChildren<QAbstractButton*>()) {
        const QString name = button->objectName();
        if (name.isEmpty() || name.startsWith("qt_") || captionless.count(button) ||
            qobject_cast<QTabBar*>(button->parentWidget()))
            continue;
        EXPECT_FALSE(blank(button->text())) << S(name);
    }
    for (QGroupBox* group : f.findChildren<QGroupBox*>())
        EXPECT_FALSE(blank(group->title())) << S(group->objectName());
    for (QAction* item : f.findChildren<QAction*>()) {
        // Separators, unnamed actions and menuSendSingleMsg are left out of the caption check.
        if (!item->isSeparator() && !item->objectName().isEmpty() && item->objectName() != "menuSendSingleMsg") {
            EXPECT_FALSE(blank(item->text())) << S(item->objectName());
        }
    }
    // Checks every tab caption of both tab widgets, main and configuration.
    for (QTabWidget* pages : {f.pageMain, f.pageKvt})
        for (int i = 0; i < pages->count(); ++i)
            EXPECT_FALSE(blank(pages->tabText(i))) << S(pages->widget(i)->objectName());
    // The database list has eleven header columns, 0 to 10. Column 10 is "Lk Al.".
    for (int column = 0; column < 11; ++column)
        EXPECT_FALSE(blank(f.viewDatabase->headerItem()->text(column))) << column;
    for (QComboBox* list : {f.comboRegion, f.comboLeakAlarm})
        for (int i = 0; i < list->count(); ++i)
            EXPECT_FALSE(blank(list->itemText(i))) << S(list->objectName()) << i;
}

TEST_F(LanguagesOnMainWindow, LibraryTextsReplaceTheDefaultsAndMissingOnesFallBack)
{
    // Creating the window reads the installed library and builds the Language menu with English
    // ticked.
    TformMain& f = Create("Incomplete.dll");
    EXPECT_EQ(LanguageItemTexts(f.menuLanguage), (std::vector<std::string>{"English", "Français"}));
    EXPECT_EQ(Ticks(f.menuLanguage), (std::vector<bool>{true, false}));

    // Calls the menu handler directly with item 1 rather than triggering the action.
    LanguageMenuClick(&f, LanguageItem(f, 1));
    EXPECT_EQ(f.languageIndex, 1u);
    EXPECT_EQ(Ticks(f.menuLanguage), (std::vector<bool>{false, true}));
    EXPECT_EQ(S(f.menuFile->title()), "Fichier");
    // Slot 2 is empty in the French block, so the English default shows.
    EXPECT_EQ(S(f.menuExit->text()), "E&xit");               // missing in French
    EXPECT_EQ(S(f.comboRegion->itemText(0)), "Présent");      // id 42 in French
    EXPECT_EQ(S(f.comboRegion->itemText(1)), "USA");
    EXPECT_EQ(S(f.btnConfig->text()), "&Configure");
    // The Incomplete library has no id 309, so the suffix stays "00" and the title is the English
    // default.
    EXPECT_EQ(S(f.windowTitle()), " Vantelox SMS Repeater Installation Utility - V1.01.00");
}

TEST_F(LanguagesOnMainWindow, StoredLanguageIsLoadedAndAnIndexBeyondTheMenuMeansLanguage0)
{
    // The stored choice is read when the window is created.
    StoreLanguage(1);
    {
        TformMain& f = Create("Languages.dll");
        EXPECT_EQ(f.languageIndex, 1u);
        EXPECT_EQ(f.langStrings[1], "&Datei");
        EXPECT_EQ(Ticks(f.menuLanguage), (std::vector<bool>{false, true, false}));
        ApplyLanguage(&f);
        // German id 74 replaces the English title text, and the library's suffix "07" follows it.
        EXPECT_EQ(S(f.windowTitle()), " Warteschlange - V1.01.07"); // German id 74
        EXPECT_EQ(S(f.menuFile->title()), "&Datei");
    }
    // Destroys the first window before a second one is created under the same fixture.
    form.reset();
    // Index 3 is past the three menu items (0 to 2), so language 0 is loaded and ticked instead.
    StoreLanguage(3);
    TformMain& f = Create();
    EXPECT_EQ(f.languageIndex, 0u);
    EXPECT_EQ(f.langStrings[1], "&File");
    EXPECT_EQ(Ticks(f.menuLanguage), (std::vector<bool>{true, false, false}));
}

TEST_F(LanguagesOnMainWindow, SharedId220ShowsTheLibrarysOneTextForBothCallers)
{
    TformMain& f = Create("Dense.dll");
    // Every slot of the Dense library holds text, so both callers of id 220 get the one library
    // text whatever their own English default.
    EXPECT_EQ(GetLangString(&f, 220, "Queueing Message"), "L0 220");
    EXPECT_EQ(GetLangString(&f, 220, "Queueing clock request"), "L0 220");
    EXPECT_EQ(f.captionSuffix, "L0 309");
    // With the slots emptied, each caller's own English default comes back.
    f.langStrings.fill("");
    EXPECT_EQ(GetLangString(&f, 220, "Queueing Message"), "Queueing Message");
    EXPECT_EQ(GetLangString(&f, 220, "Queueing clock request"), "Queueing clock request");
}

TEST_F(LanguagesOnMainWindow, DamagedLibraryLeavesEnglish)
{
    // A file with the library's name but unusable contents must leave the window in English, with
    // its own English texts.
    folder.WriteFile("Languages.dll", std::string("MZ") + std::string(300, '\xff'));
    TformMain& f = Create();
    ApplyLanguage(&f);
    EXPECT_EQ(LanguageItemTexts(f.menuLanguage), std::vector<std::string>{"English"});
    EXPECT_EQ(S(f.windowTitle()), " Vantelox SMS Repeater Installation Utility - V1.01.00");
    EXPECT_EQ(S(f.btnDeploy->text()), "&Deploy");
}

TEST_F(LanguagesOnMainWindow, TruncatedLibraryGivesWhatItStillHoldsWithoutHarm)
{
    std::ifstream in(TestLibrary("Languages.dll"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cuts the library to 64 bytes, to half its size and to all but its last 7 bytes. Each pass
    // creates a new window, so the cut file is read again.
    for (size_t length : {size_t(64), bytes.size() / 2, bytes.size() - 7}) {
        folder.WriteFile("Languages.dll", bytes.substr(0, length));
        form.reset();
        TformMain& f = Create();
        ApplyLanguage(&f);
        // At least the English item stays in the menu.
        EXPECT_GE(f.menuLanguage->actions().size(), 1) << length;
        EXPECT_FALSE(f.windowTitle().isEmpty()) << length;
        EXPECT_FALSE(f.btnConfig->text().isEmpty()) << length;
    }
}

// ------------------------------------------------- changing the language

TEST_F(LanguagesOnMainWindow, PickingAnotherLanguageReloadsAndReappliesEveryText)
{
    TformMain& f = Create("Languages.dll");
    ApplyLanguage(&f);
    EXPECT_EQ(S(f.menuFile->title()), "&File");

    // Triggering the action goes through the menu's click handler, which loads block 2 and
    // reapplies every text.
    LanguageItem(f, 2)->trigger();
    EXPECT_EQ(f.languageIndex, 2u);
    EXPECT_EQ(Ticks(f.menuLanguage), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(f.langStrings[0], "Ελληνικά");
    EXPECT_EQ(S(f.menuFile->title()), "Αρχείο");
    EXPECT_EQ(S(f.menuExit->text()), "日本語のテキスト");
    // These texts hold characters outside the Basic Multilingual Plane, which QString stores as
    // surrogate pairs. The conversion from the library keeps them whole.
    EXPECT_EQ(S(f.menuSetup->title()), "Emoji 😀 and 𝄞 outside the BMP");
    // The suffix belongs to the library, not to the language.
    EXPECT_EQ(S(f.windowTitle()), " Vantelox SMS Repeater Installation Utility - V1.01.07");

    LanguageItem(f, 1)->trigger();
    EXPECT_EQ(f.languageIndex, 1u);
    EXPECT_EQ(S(f.menuFile->title()), "&Datei");
    EXPECT_EQ(S(f.menuExit->text()), "&Beenden");
    EXPECT_EQ(S(f.menuSetup->title()), "&Setup"); // not in German: English
}

TEST_F(LanguagesOnMainWindow, PickingTheTickedLanguageReloadsNothing)
{
    TformMain& f = Create("Languages.dll");
    // Marker values show that picking the already ticked item neither reloads the strings nor
    // reapplies the title.
    f.langStrings[1] = "marker";
    f.setWindowTitle("untouched");
    LanguageItem(f, 0)->trigger();
    EXPECT_EQ(f.langStrings[1], "marker");
    EXPECT_EQ(S(f.windowTitle()), "untouched");
    EXPECT_EQ(Ticks(f.menuLanguage), (std::vector<bool>{true, false, false}));

    // Calling the handler directly with the ticked item changes nothing either.
    LanguageMenuClick(&f, LanguageItem(f, 0));
    EXPECT_EQ(f.langStrings[1], "marker");
    EXPECT_EQ(S(f.windowTitle()), "untouched");
}

TEST_F(LanguagesOnMainWindow, ListSelectionsSurviveALanguageChange)
{
    TformMain& f = Create("Languages.dll");
    ApplyLanguage(&f);
    f.comboSmsRxDuration->setCurrentIndex(40);
    f.comboRegion->setCurrentIndex(5);
    f.comboLeakAlarm->setCurrentIndex(2);
    int changes = 0;
    // Counts index changes, so a list refill that sends currentIndexChanged would show up here.
    QObject::connect(f.comboSmsRxDuration, &QComboBox::currentIndexChanged, [&] { ++changes; });

    LanguageItem(f, 1)->trigger();
    EXPECT_EQ(f.comboSmsRxDuration->count(), 255);
    EXPECT_EQ(f.comboSmsRxDuration->currentIndex(), 40);
    EXPECT_EQ(f.comboRegion->count(), 8);
    EXPECT_EQ(f.comboRegion->currentIndex(), 5);
    EXPECT_EQ(f.comboLeakAlarm->count(), 4);
    EXPECT_EQ(f.comboLeakAlarm->currentIndex(), 2);
    EXPECT_EQ(changes, 0); // not a choice of the user

    // No selection at all, index -1, is kept through a reapply as well.
    f.comboRegion->setCurrentIndex(-1);
    ApplyLanguage(&f);
    EXPECT_EQ(f.comboRegion->currentIndex(), -1);
}

namespace {

// The user picks a language from the Language menu.
void PickLanguage(TformMain& f, int index)
{
    QMenu* menu = f.menuLanguage;
    // Opens the menu as a real popup and waits until it is on screen, so the mouse click below can
    // reach an item.
    menu->popup(f.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Clicks the centre of the item's rectangle, the way a user would.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(index)).center());
    // Lets the click's queued events run before the tick is checked.
    QApplication::processEvents();
    ASSERT_TRUE(menu->actions().at(index)->isChecked());
}

// A row of the database list, as a read of one entry gives it.
void AddLogger(TformMain& f, uint8_t index)
{
    const uint8_t bytes[] = {0xA8, 0xE9, 1, 2, 3, index, 0x65, 0x4A, 0x3B, 0x2C, 0x12, 0x34, index, 0x85, 0x84, 200};
    TMsgRecord entry;
    // The record's length is the array's size, so exactly these 16 bytes are handed to
    // AddLoggerRecord.
    entry.length = sizeof bytes;
    std::copy(std::begin(bytes), std::end(bytes), entry.data);
    AddLoggerRecord(&f, &entry);
}

// The count beside the database list says, in the new language's words, how
// many loggers the list shows.
struct CountRow {
    const char* name;
    int loggers;
    bool emptyRow; // the row a read of an empty database shows
    const char* expected; // in English
    int repeaters; // in range, listed beside the database
};

// Lets gtest print a row by its name instead of by its raw bytes.
void PrintTo(const CountRow& row, std::ostream* out) { *out << row.name; }

class LoggerCountAfterASwitch : public LanguagesOnMainWindow, public ::testing::WithParamInterface<CountRow> {};

// "One" checks the singular "1 Logger". "EmptyDatabase" adds a placeholder row that must not be
// counted as a logger.
const CountRow kCountRows[] = {
    {"Twelve", 12, false, "12 Loggers", 3},
    {"One", 1, false, "1 Logger", 1},
    {"EmptyDatabase", 0, true, "0 Loggers", 0},
};

// Whether the tab of a page is in view in its row of tabs, clear of the
// row's scroll arrows.
bool TabInView(QTabWidget* tabs, QWidget* page)
{
    QTabBar* bar = tabs->tabBar();
    const QRect tab = bar->tabRect(tabs->indexOf(page));
    // A tab outside the bar's rectangle is out of view.
    if (!bar->rect().contains(tab))
        return false;
    // When the tabs do not fit, the bar shows scroll arrows as QToolButton children. A tab under a
    // visible arrow counts as hidden.
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
        if (arrow->isVisible() && arrow->geometry().intersects(tab))
            return false;
    return true;
}

// The user clicks a page's tab.
void ClickTab(QTabWidget* tabs, QWidget* page)
{
    // An ASSERT in a helper returns only from the helper; the test goes on after it.
    ASSERT_TRUE(TabInView(tabs, page)) << page->objectName().toStdString() << " out of view";
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tabs->indexOf(page)).center());
    ASSERT_EQ(tabs->currentWidget(), page);
    QApplication::processEvents();
}

} // namespace

TEST_P(LoggerCountAfterASwitch, SaysHowManyLoggersAreListed)
{
    const CountRow& row = GetParam();
    // Block 0 of Longer.dll holds the longer texts, so the window starts in them, and the pick
    // below switches to English.
    StoreLanguage(0); // the longer texts
    TformMain& f = Create("Longer.dll");
    f.show();
    f.timerPostShow->SetEnabled(false);
    for (int i = 0; i < row.loggers; ++i)
        AddLogger(f, uint8_t(i));
    if (row.emptyRow) {
        auto* empty = new QTreeWidgetItem();
        empty->setText(0, "Empty");
        f.viewDatabase->addTopLevelItem(empty);
    }
    for (int i = 0; i < row.repeaters; ++i)
        f.boxRepeaters->addItem(QString(" 0000-000%1").arg(i + 1));
    // Picks English through the real menu, the way a user switch would happen.
    PickLanguage(f, 1); // English
    EXPECT_EQ(S(f.textDatabaseEnum->text()), row.expected);
    EXPECT_EQ(S(f.textRepeaters->text()), "Repeaters (" + std::to_string(row.repeaters) + ")");
    // A label narrower than its size hint would cut the count's text.
    EXPECT_GE(f.textDatabaseEnum->width(), f.textDatabaseEnum->sizeHint().width()) << "the count cut";
}

INSTANTIATE_TEST_SUITE_P(Rows, LoggerCountAfterASwitch, ::testing::ValuesIn(kCountRows),
                         [](const auto& param) { return std::string(param.param.name); });

// With a configuration tab chosen and another main page shown, a switch
// keeps that tab chosen and its caption in view, each time.
TEST_F(LanguagesOnMainWindow, ASwitchKeepsTheChosenConfigurationTabInView)
{
    // Block 1 of Longer.dll is English, where every tab caption fits in its row.
    StoreLanguage(1); // English
    TformMain& f = Create("Longer.dll");
    f.show();
    f.timerPostShow->SetEnabled(false);
    f.ShowConfigurationTab(true);
    f.ShowEngineeringTab(true);
    ClickTab(f.pageMain, f.tabConfig);
    ClickTab(f.pageKvt, f.tabEngineering); // all the tabs show in English
    // To the longer texts, whose row of tabs scrolls; then to English and
    // back while the page stays out of sight.
    for (const std::vector<int>& switches : {std::vector<int>{0}, std::vector<int>{1, 0}}) {
        // Shows the GSM test page, so the configuration page is out of sight during the switches.
        ClickTab(f.pageMain, f.tabGsmTest);
        for (const int language : switches)
            PickLanguage(f, language);
        ClickTab(f.pageMain, f.tabConfig);
        EXPECT_EQ(f.pageKvt->currentWidget(), f.tabEngineering);
        EXPECT_TRUE(TabInView(f.pageKvt, f.tabEngineering)) << switches.size() << " switches";
    }
    // The region tab being out of view shows that the row really scrolls in this language. Without
    // that, the in-view check above would prove nothing.
    EXPECT_FALSE(TabInView(f.pageKvt, f.tabRegion)) << "the row does not scroll in this language";
}

// The database list's Sent and Lk columns: never narrower than their widest
// cell, whatever room the list has; captions get what room is left.
struct ColumnRow {
    const char* name;
    std::map<int, std::string> texts; // language texts by id
};

void PrintTo(const ColumnRow& row, std::ostream* out) { *out << row.name; }

class DatabaseColumns : public LanguagesOnMainWindow, public ::testing::WithParamInterface<ColumnRow> {};

TEST_P(DatabaseColumns, NoColumnNarrowerThanItsWidestCell)
{
    TformMain& f = Create();
    f.show();
    f.timerPostShow->SetEnabled(false);
    // Writes the row's texts straight into the language slots before the texts are applied.
    for (const auto& [id, text] : GetParam().texts)
        f.langStrings[size_t(id)] = text;
    ApplyLanguage(&f);
    // Column 2 shows the texts of ids 255 and 256, and column 4 those of ids 27 and 28. Each
    // column must fit the wider of its two cells.
    for (const auto& [column, cells] : {std::pair(2, std::vector{255, 256}), {4, std::vector{27, 28}}})
        for (const int id : cells)
            EXPECT_GE(f.viewDatabase->columnWidth(column),
                      DatabaseCellWidth(f.viewDatabase, QString::fromStdString(LangText(&f, id))))
                << "column " << column << ", text " << id;
}

const ColumnRow kColumnRows[] = {
    {"English", {}},
    // Cells far wider than their captions, on a list that already scrolls.
    {"CellsWiderThanCaptions",
     {{260, "S"}, {261, "L"}, {255, "Sent to the host at the last report"}, {256, "Not sent"},
      {27, "No"}, {28, "Leak noise heard at every patrol"}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, DatabaseColumns, ::testing::ValuesIn(kColumnRows),
                         [](const auto& param) { return std::string(param.param.name); });

// ------------------------------------------------------------ the layout

TEST_F(LanguagesOnMainWindow, TabEdgesAreTheSameBeforeAndAfterTheTabsWereFirstShown)
{
    // The show handler applies the texts while the configuration tabs have
    // never been on screen; the buttons must land where they do later.
    platform::TimeControl::UseVirtualTime();
    TformMain& f = Create();
    ApplyLanguage(&f);
    // Records the button positions while the configuration tabs have never been shown.
    const int hostLeft = f.btnHostNum->x();
    const int alarmLeft = f.btnAlarmNum->x();
    f.show();
    // Shows the configuration page and two of its tabs, so they are laid out on screen before the
    // second pass.
    f.pageMain->setCurrentWidget(f.tabConfig);
    f.pageKvt->setCurrentWidget(f.tabReport);
    QApplication::processEvents();
    f.pageKvt->setCurrentWidget(f.tabAlarms);
    QApplication::processEvents();
    ApplyLanguage(&f);
    EXPECT_EQ(f.btnHostNum->x(), hostLeft);
    EXPECT_EQ(f.btnAlarmNum->x(), alarmLeft);
    // Each button's right edge ends 8 pixels inside its tab's width.
    EXPECT_EQ(f.btnHostNum->x() + f.btnHostNum->width(), f.tabReport->width() - 8);
    EXPECT_EQ(f.btnAlarmNum->x() + f.btnAlarmNum->width(), f.tabAlarms->width() - 8);
    // The window is destroyed while virtual time is still in use, before real time is restored.
    form.reset();
    platform::TimeControl::UseRealTime();
}

TEST_F(LanguagesOnMainWindow, MainButtonsShareTheWidestCaptionAndKeepTheirGaps)
{
    TformMain& f = Create();
    ApplyLanguage(&f);
    // 100 pixels is the minimum width, and the short English captions stay under it.
    EXPECT_EQ(f.btnConfig->width(), 100); // short English captions: the minimum
    f.langStrings[79] = "A much longer abandon caption than the others";
    ApplyLanguage(&f);
    // Each button is the caption's width plus 24 pixels. The longer caption of id 79 pushes this
    // above 100, as the ASSERT checks.
    const int expected = CaptionWidth(f.textDummy, f.btnAbandon->text()) + 24;
    ASSERT_GT(expected, 100);
    for (QWidget* button : {f.btnConfig, f.btnAbort, f.btnDeploy, f.btnAbandon})
        EXPECT_EQ(button->width(), expected) << S(button->objectName());
    // Abort takes the place of Configure, while Deploy and Abandon follow 32 pixels apart.
    EXPECT_EQ(f.btnAbort->pos(), f.btnConfig->pos());
    EXPECT_EQ(f.btnDeploy->x(), f.btnConfig->x() + expected + 32);
    EXPECT_EQ(f.btnAbandon->x(), f.btnDeploy->x() + expected + 32);
}

TEST_F(LanguagesOnMainWindow, ConfigurationTabsKeepOneValueColumnRightOfTheWidestBox)
{
    TformMain& f = Create();
    f.langStrings[87] = "Patrol days, with a much longer caption";
    ApplyLanguage(&f);

    EXPECT_EQ(f.boxPatrolDays->width(), f.boxPatrolDays->sizeHint().width()); // the style's mark and spacing
    // The value column starts 32 pixels right of the widest box. boxPatrolDays has the widest
    // caption here.
    const int x = f.boxPatrolTime->x() + f.boxPatrolDays->width() + 32;
    EXPECT_EQ(f.comboPatrolHour->x(), x);
    EXPECT_EQ(f.comboRetryHour->x(), x);
    EXPECT_EQ(f.comboPatrolMinute->x(), f.comboPatrolHour->x() + f.comboPatrolHour->width() + 8);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(f.patrolDayBoxes[size_t(i)]->x(), x + 20 * i) << i;
    EXPECT_EQ(f.labelSun1->x(), x);
    EXPECT_EQ(f.labelSat1->x(), x + 120);
    EXPECT_EQ(f.radioDisableLna->x(), x);

    // Another tab has a column of its own.
    int widest = 0;
    // The GSM tab's column is measured from the widest of its own four boxes.
    for (QWidget* box : {f.boxGsmBand, f.boxClock, f.boxRegion, f.boxGpsCoords})
        widest = std::max(widest, box->width());
    EXPECT_EQ(f.comboGsmBand->x(), f.boxGsmBand->x() + widest + 32);
    EXPECT_EQ(f.editTimezone->x(), f.labelCpu->x() + f.labelCpu->width() + 4);
    EXPECT_EQ(f.spinnerTimeZone->x(), f.editTimezone->x() + f.editTimezone->width());
    EXPECT_EQ(f.labelGpsStatus->x(), f.ledGpsRx->x() + 20);
}

TEST_F(LanguagesOnMainWindow, SideButtonsHeaderAndTestTabsFollowTheirRules)
{
    TformMain& f = Create();
    f.langStrings[94] = "Remove this number from the list";
    ApplyLanguage(&f);
    // All four side buttons share the width of btnHostNum's caption plus 24 pixels.
    const int w = CaptionWidth(f.btnHostNum, f.btnHostNum->text()) + 24;
    EXPECT_EQ(f.btnHostNum->width(), w);
    EXPECT_EQ(f.btnEngNum->geometry().left(), f.btnHostNum->x());
    EXPECT_EQ(f.btnEngNum->width(), w);
    EXPECT_EQ(f.btnTestNum->width(), w);
    // Each telephone combo ends at least 8 pixels left of its button.
    EXPECT_LE(f.comboHostTel->x() + f.comboHostTel->width(), f.btnHostNum->x() - 8);
    EXPECT_EQ(f.btnAlarmNum->width(), w);

    // The header's lights are placed from its right edge, 10 pixels apart. The battery image and
    // the Rx label are placed from the Rx light.
    EXPECT_EQ(f.ledTx->x(), f.panelHeader->width() - f.ledTx->width() - 10);
    EXPECT_EQ(f.ledRx->x(), f.ledTx->x() - f.ledRx->width() - 10);
    EXPECT_EQ(f.imageBattery50->x(), f.ledRx->x() - 32);
    EXPECT_EQ(f.labelRx->x(), f.ledRx->x() - 3);
    EXPECT_EQ(f.boxRepeaters->height(), f.panelTarget->height() - 48);
    EXPECT_EQ(f.textSelectedRepeater->x(), f.labelSelectedRepeater->x() + f.labelSelectedRepeater->width() + 8);
    EXPECT_EQ(f.panelSplash->width(), f.textSplash1->width() + 2 * f.textSplash1->x());

    EXPECT_EQ(f.btnPatrol->x(), f.btnClearDatabase->x() + f.btnClearDatabase->width() + 24);
    EXPECT_EQ(f.btnReadDatabase->width(), f.btnClearDatabase->width());
    EXPECT_EQ(f.textDatabaseEnum->x(), f.labelDatabase->x() + f.labelDatabase->width() + 8);
    EXPECT_EQ(f.btnLogOff->width(), f.btnLogOn->width());
    EXPECT_EQ(f.btnTestFtp->x(), f.btnRequestTestSms->x() + f.btnRequestTestSms->width() + 32);

    // Every pass starts from the layout: a label widened meanwhile is back
    // to what the texts need.
    const int repeaters = f.textRepeaters->width();
    f.textRepeaters->resize(300, f.textRepeaters->height());
    f.langStrings[48] = "A rather long database caption";
    ApplyLanguage(&f);
    EXPECT_EQ(f.textRepeaters->width(), repeaters);
    EXPECT_EQ(f.labelDatabase->width(), f.labelDatabase->sizeHint().width());
    EXPECT_EQ(f.textDatabaseEnum->x(), f.labelDatabase->x() + f.labelDatabase->width() + 8);

    EXPECT_EQ(f.btnSend8->x(), f.btnSend1->x());
    // The manual message fields reach to 8 pixels left of the send buttons' column.
    EXPECT_EQ(f.editManualMsg5->width(), f.btnSend1->x() - f.editManualMsg1->x() - 8);
}
