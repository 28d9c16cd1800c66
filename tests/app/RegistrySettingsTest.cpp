// The settings of the last run: every value through the store and back, the
// load that stops at the first missing or ill-typed integer or boolean, and
// a save that reaches the disk whole and once.
#include "app/ConfigPage.h"
#include "app/Main.h"
#include "app/LangTestSupport.h"
#include "app/Registry.h"
#include "platform/AtomicFile.h"
#include "support/FileBytes.h"
#include "support/MainWindowFixture.h"
#include "support/OnOwnXServer.h"
#include "support/SettingsKey.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every value the test changes from its start-up value, and how it is stored.
struct Change {
    // Settings value name the row covers; `changed` is read by this name after the save.
    std::string key;
    // Sets the window so that this value differs from its start-up value. It may be a no-op when
    // an earlier row's change already moves this value too.
    std::function<void(TformMain*)> apply;
    // Expected saved form, as "dword:<signed 32-bit>" or a quoted text. An empty string means only
    // "differs from start-up" is checked.
    std::string stored;
};

// Builds a fresh list on every call, so the lambdas can be replayed on each new form the fixture
// creates.
std::vector<Change> EveryValueChanged()
{
    // Rows with an empty lambda depend on an earlier row. Left comes from Top's setGeometry(40,
    // 30, …), Width from Height's resize(800, 620), Patrol Daily and Daily Histogarm from the
    // ticked daily boxes, and Phonebook 2 from the third added number.
    std::vector<Change> rows = {
        {"Top", [](TformMain* f) { f->setGeometry(40, 30, f->width(), f->height()); }, "dword:30"},
        {"Left", [](TformMain*) {}, "dword:40"},
        {"Height", [](TformMain* f) { f->resize(800, 620); }, "dword:620"},
        {"Width", [](TformMain*) {}, "dword:800"},
        // Bit 0 of both words keeps the tabs (and their boxes) as they are.
        {"Delay", [](TformMain* f) { f->adminOptions = 0x8000000Fu; }, "dword:-2147483633"},
        {"Split", [](TformMain* f) { f->distOptions = 0x80000003u; }, "dword:-2147483645"},
        {"RTFM", [](TformMain* f) { f->infoFormFlags = 1; }, "dword:1"},
        {"Wait", [](TformMain* f) { f->linkTimeoutMs = 65535; }, "dword:65535"},
        {"Tx Status 1",
         [](TformMain* f) {
             // Ticks items 0, 3, 6 … 30, so bits 0, 3, …, 30 are set, giving 0x49249249. Read as
             // int32 that is what the expected "dword:" text holds.
             for (int i = 0; i < 32; ++i)
                 f->configItems[size_t(i)].box->setChecked(i % 3 == 0);
         },
         "dword:" + std::to_string(int32_t(0x49249249u))},
        {"Tx Status 2",
         [](TformMain* f) {
             // Ticks each odd item from 32 on, so the second word has bit i-32 set for each odd i.
             for (int i = 32; i < kConfigItemCount; ++i)
                 f->configItems[size_t(i)].box->setChecked(i % 2 == 1);
         },
         "dword:" + std::to_string(0x2AAA)},
        {"Patrol Days",
         [](TformMain* f) {
             // The days mask 0x0A is saved as dword:10 even though the daily box is ticked next.
             // The stored days survive apart from the every-day override.
             SetPatrolDaysMask(f, 0x0A);
             // Ticking daily makes "Patrol Daily" dword:1, which is why that row has no change of
             // its own.
             f->boxPatrolDaily->setChecked(true);
         },
         "dword:10"},
        {"Patrol Daily", [](TformMain*) {}, "dword:1"},
        {"Report Days", [](TformMain* f) { SetReportDaysMask(f, 0x41); }, "dword:65"},
        {"Histogram Days",
         [](TformMain* f) {
             // Same pattern as the patrol days: 0x22 is stored as dword:34 while "Daily Histogarm"
             // becomes 1.
             SetHistDaysMask(f, 0x22);
             f->boxHistDaily->setChecked(true);
         },
         "dword:34"},
        {"Daily Histogarm", [](TformMain*) {}, "dword:1"},
        {"Enable LNA", [](TformMain* f) { f->radioEnableLna->setChecked(true); }, "dword:1"},
        {"ECU Active", [](TformMain* f) { f->radioEcuActive->setChecked(true); }, "dword:1"},
        {"Enable GPRS", [](TformMain* f) { f->radioGprs->setChecked(true); }, "dword:1"},
        {"Message To Repeater", [](TformMain* f) { f->checkSendToRepeater->setChecked(false); }, "dword:0"},
        {"Time Zone", [](TformMain* f) { f->spinnerTimeZone->setValue(-5); }, "dword:-5"},
        {"Show Hints", [](TformMain* f) { f->menuShowHints->trigger(); }, "dword:1"},
        {"Active Config Page", [](TformMain* f) { f->pageKvt->setCurrentIndex(3); }, "dword:3"},
        {"Active Main Page", [](TformMain* f) { f->pageMain->setCurrentIndex(2); }, "dword:2"},
        {"Patrol Time", [](TformMain* f) { f->rfTestPatrolSeconds = 200; }, "dword:200"},
        {"Debug Counters", [](TformMain* f) { f->debugCounters = 0x1234; }, "dword:4660"},
        {"Phonebook 0",
         [](TformMain* f) {
             // Three numbers give Phonebook 0, 1 and 2. The third starts with the UTF-8 bytes of
             // U+FEFF, which are expected back byte for byte.
             for (const char* number : {"+44 1", "+44 2", "\xEF\xBB\xBF+44 3"})
                 AddNumberToLists(f, number);
         },
         "\"+44 1\""},
        {"Phonebook 2", [](TformMain*) {}, "\"\xEF\xBB\xBF+44 3\""},
        {"MME1", [](TformMain* f) { f->editManualMsg1->setText("C03A02"); }, "\"C03A02\""},
        {"MME8", [](TformMain* f) { f->editManualMsg8->setText("ab"); }, "\"AB\""},
        {"Alarm Text", [](TformMain* f) { f->editAlarmMsg->setText("Leak \"at\" C:\\pipe é"); },
         "\"Leak \"at\" C:\\pipe é\""},
        {"Host Number", [](TformMain* f) { f->comboHostTel->setEditText("+44 7700 900001"); },
         "\"+44 7700 900001\""},
    };
    // Pointers to members of Ui::TformMain, applied to the form through ->*. Each box listed is
    // ticked and expected as dword:1.
    const std::pair<const char*, QCheckBox* Ui::TformMain::*> boxes[] = {
        {"Fortnightly Histogram", &Ui::TformMain::boxHistFortnightly},
        {"Report Fortnightly", &Ui::TformMain::boxReportFortnightly},
        {"Low Q+ Battery", &Ui::TformMain::boxLowVantBat},
        {"Low Q+ RF", &Ui::TformMain::boxLowVantRf},
        {"Low KVT Battery", &Ui::TformMain::boxLowKvtBat},
        {"Change Via SMS", &Ui::TformMain::boxChangeViaSms},
        {"ECU Uses Serial", &Ui::TformMain::boxEcuUsesSerial},
    };
    // `box` is copied into the capture because structured bindings cannot be captured by name in
    // every C++17 compiler.
    for (const auto& [key, box] : boxes)
        rows.push_back({key, [box = box](TformMain* f) { (f->*box)->setChecked(true); }, "dword:1"});
    // The last item of each list.
    const std::pair<const char*, QComboBox* Ui::TformMain::*> combos[] = {
        {"GSM Band", &Ui::TformMain::comboGsmBand},           {"Region", &Ui::TformMain::comboRegion},
        {"Patrol Hour", &Ui::TformMain::comboPatrolHour},     {"Patrol Minute", &Ui::TformMain::comboPatrolMinute},
        {"Retry Hour", &Ui::TformMain::comboRetryHour},       {"Retry Minute", &Ui::TformMain::comboRetryMinute},
        {"Patrol Duration", &Ui::TformMain::comboPatrolDuration},
        {"Report Hour", &Ui::TformMain::comboReportHour},     {"Report Minute", &Ui::TformMain::comboReportMinute},
        {"Stagger Digits", &Ui::TformMain::comboStaggerDigits},
        {"Stagger Time", &Ui::TformMain::comboStaggerTime},   {"Report Format", &Ui::TformMain::comboReportFormat},
        {"Leak Alarm", &Ui::TformMain::comboLeakAlarm},
    };
    // Selects the last entry of each combo. The stored index is not spelled out, so only a change
    // from start-up is checked.
    for (const auto& [key, combo] : combos)
        rows.push_back({key, [combo = combo](TformMain* f) { (f->*combo)->setCurrentIndex((f->*combo)->count() - 1); },
                        ""});
    // Line edits get a text built from their key's length, e.g. "APN" has 3 characters and gives
    // "73".
    const std::pair<const char*, QLineEdit* Ui::TformMain::*> edits[] = {
        {"GPS Latitude", &Ui::TformMain::editGpsLat},   {"GPS Longitude", &Ui::TformMain::editGpsLong},
        {"Low RF Threshold", &Ui::TformMain::editLowRfThresh},
        {"Serial Number", &Ui::TformMain::editSerialNum}, {"ECU Number", &Ui::TformMain::editEcuNum},
        {"APN", &Ui::TformMain::editApn},               {"GPRS Username", &Ui::TformMain::editGprsUser},
        {"GPRS Password", &Ui::TformMain::editGprsPass}, {"FTP Host", &Ui::TformMain::editFtpHost},
        {"FTP User ID", &Ui::TformMain::editFtpUser},    {"FTP Password", &Ui::TformMain::editFtpPass},
        {"FTP Folder", &Ui::TformMain::editFtpFolder},   {"SIM Number", &Ui::TformMain::editSimNumber},
    };
    // The capture copies the key into a std::string because the pair's pointer is only used here
    // to build the text "7<length>".
    for (const auto& [key, edit] : edits)
        rows.push_back({key, [edit = edit, key = std::string(key)](TformMain* f) {
                            (f->*edit)->setText(QString::fromStdString("7" + std::to_string(key.size())));
                        },
                        "\"7" + std::to_string(std::string(key).size()) + "\""});
    // Every character, a leading U+FEFF too (no byte-order mark there).
    for (auto [key, combo] : {std::pair{"Engineer Number", &Ui::TformMain::comboEngineerTel},
                              std::pair{"Alarm Number", &Ui::TformMain::comboAlarmTel},
                              std::pair{"Test Number", &Ui::TformMain::comboTestTel}})
        rows.push_back({key, [combo = combo, key = std::string(key)](TformMain* f) {
                            (f->*combo)->setEditText(QChar(0xFEFF) + QString::number(key.size()));
                        },
                        "\"\xEF\xBB\xBF" + std::to_string(std::string(key).size()) + "\""});
    // Column c gets width 20 + c, e.g. "Col 3" is stored as dword:23. Eleven columns, 0 to 10,
    // match the eleven "Col" keys in LoadOrder.
    for (int c = 0; c < 11; ++c)
        rows.push_back({"Col " + std::to_string(c),
                        [c](TformMain* f) { f->viewDatabase->setColumnWidth(c, 20 + c); },
                        "dword:" + std::to_string(20 + c)});
    // The rows are returned by value, so each caller can iterate over its own copy.
    return rows;
}

// Each test creates the main window through `form`, saves it to the settings store and reads back
// the stored values as text.
class RegistrySettings : public MainWindowFixture {
protected:
    // Start-up up to the show handler, which loads the settings.
    TformMain* Start()
    {
        // Creates a new window each call. Calling Start again models a new run that loads whatever
        // the store now holds.
        form.Create();
        // Showing runs the show handler, which loads the settings. processEvents lets the queued
        // part of that handling finish before the test looks at the window.
        form->show();
        QCoreApplication::processEvents();
        // Returns the form, although most callers use `form` directly.
        return form;
    }

    // Saves the whole window, then reads the main key's values back as name-to-text pairs.
    SettingsValues SaveAndRead()
    {
        // The save writes the key and the port's subkey to the store file.
        SaveRegistrySettings(form);
        // Reads the main key only; the port subkey is read with
        // ReadSettingsValues("portVigilator").
        return ReadSettingsValues();
    }

    // A key saved from a window with every value changed, and the key of a
    // first run.
    void SaveBoth(SettingsValues& startUp, SettingsValues& changed)
    {
        // `startUp` is what an untouched first run saves, the baseline every "did not change"
        // check compares against.
        Start();
        startUp = SaveAndRead();
        // Every row's change is applied before the second save, so `changed` differs from
        // `startUp` in every listed key.
        for (const Change& c : EveryValueChanged())
            c.apply(form);
        // The port and stop bits go to the "portVigilator" subkey, not the main key.
        form->portVigilator->SetPort("/dev/ttyTEST");
        form->portVigilator->SetStopBits(sbTwoStopBits);
        // After this the store holds the changed values, ready for a later Start to load.
        changed = SaveAndRead();
    }

    // Edits the saved key directly, as another run or a damaged store would, between a save and
    // the next Start.
    void Write(const std::function<void(TRegistry&)>& change)
    {
        // Default-constructed, unlike the read-only TRegistry(KEY_READ) used to list names.
        TRegistry reg;
        // The second argument lets the key be created. ASSERT_TRUE returns from Write on failure,
        // skipping the change.
        ASSERT_TRUE(reg.OpenKey(kSettingsKey, true));
        change(reg);
        // Closing ends the change so that the next load sees it.
        reg.CloseKey();
    }
};

// Round trip: every changed value is saved under its name, then a new run loads it and saves the
// same key again.
TEST_F(RegistrySettings, EveryValueIsStoredUnderItsNameAndComesBack)
{
    SettingsValues startUp, changed;
    SaveBoth(startUp, changed);
    // Three phone numbers add Phonebook 0 to 2, the only names missing from a first run's key.
    EXPECT_EQ(changed.size(), startUp.size() + 3) << "three telephone numbers added";
    for (const Change& c : EveryValueChanged()) {
        ASSERT_TRUE(changed.count(c.key)) << c.key;
        // Checked for every row, including combos whose exact stored text is not given.
        EXPECT_NE(changed[c.key], startUp[c.key]) << c.key << " did not change";
        if (!c.stored.empty()) {
            EXPECT_EQ(changed[c.key], c.stored) << c.key;
        }
    }
    // Taken before the reload so the port subkey can be compared after the second save.
    const SettingsValues port = ReadSettingsValues("portVigilator");

    Start(); // a new run loads it all
    // Loaded as "C03A02" but displayed with a space after each pair of characters.
    EXPECT_EQ(form->editManualMsg1->displayText().left(9).toStdString(), "C0 3A 02 ");
    // The three phonebook entries fill the host number list.
    EXPECT_EQ(form->comboHostTel->count(), 3);
    SettingsValues again = SaveAndRead();
    // The show handler sets this value itself, so it is copied from `changed` before the maps are
    // compared.
    EXPECT_EQ(again["SMS Rx Duration"], "dword:7") << "the show handler's choice";
    again["SMS Rx Duration"] = changed["SMS Rx Duration"];
    // The loaded size is never applied: each start opens at the layout's size. Both keys are reset
    // to `changed` so the final comparison covers everything else.
    for (const char* key : {"Width", "Height"}) {
        EXPECT_EQ(again[key], startUp[key]) << key << ": a start opens at its layout's size";
        again[key] = changed[key];
    }
    // Apart from the three adjusted keys, the reload saves exactly what it loaded.
    EXPECT_EQ(again, changed);
    SettingsValues portAgain = ReadSettingsValues("portVigilator");
    EXPECT_EQ(portAgain["Port"], "\"/dev/ttyTEST\"");
    // The port, including the two stop bits, comes back unchanged.
    EXPECT_EQ(portAgain, port);
}

// The start-up fixture the tests rely on must match, name for name and in write order, what a
// first run saves.
TEST_F(RegistrySettings, TheStartUpKeyOfTheFixturesIsWhatAFirstRunSaves)
{
    // Lists value names through a read-only handle, in the order the store keeps them.
    auto names = [] {
        TRegistry reg(KEY_READ);
        reg.OpenKeyReadOnly(kSettingsKey);
        return reg.GetValueNames();
    };
    Start();
    const SettingsValues firstRun = SaveAndRead();
    const SettingsValues firstPort = ReadSettingsValues("portVigilator");
    const std::vector<std::string> saveOrder = names();  // an empty store keeps the order of writing
    // Writes the fixture file with port "COM1". Comparing names before and after shows it writes
    // the same names in the same order.
    StoreStartUpSettings(dir.File("fixture.txt"), "COM1");
    EXPECT_EQ(saveOrder, names());
    // Where a first run's window lies is the platform's: the client area
    // stands inside a frame wherever the frame is put.
    SettingsValues fixture = ReadSettingsValues();
    // Top and Left are taken from the first run because the platform places the frame, so only
    // they may differ.
    for (const char* key : {"Top", "Left"})
        fixture[key] = firstRun.at(key);
    EXPECT_EQ(fixture, firstRun);
    // The fixture's port subkey must also equal a first run's.
    EXPECT_EQ(ReadSettingsValues("portVigilator"), firstPort);
}

// The load's order, with the kind of each value: 'i' integer or boolean
// (missing or ill-typed, the load ends there), 't' text (missing: emptied).
const std::vector<std::pair<std::string, char>>& LoadOrder()
{
    // Built once, on first call, by an immediately invoked lambda. Later calls return the same
    // vector.
    static const std::vector<std::pair<std::string, char>> order = [] {
        std::vector<std::pair<std::string, char>> o;
        // Appends each key with one kind, so the groups below keep their order: integers, texts,
        // two integers, columns, then the day and page values.
        auto add = [&](char kind, std::initializer_list<const char*> keys) {
            for (const char* k : keys)
                o.emplace_back(k, kind);
        };
        // Includes "Max", "Clear All Counters" and "SMS Rx Duration", which are saved but not set
        // by any Change row.
        add('i', {"Top", "Height", "Left", "Width", "Max", "Delay", "Split", "RTFM", "Wait", "Tx Status 1",
                  "Tx Status 2", "Enable LNA", "Fortnightly Histogram", "Report Fortnightly", "Low Q+ Battery",
                  "Low Q+ RF", "Low KVT Battery", "Change Via SMS", "Clear All Counters", "ECU Active",
                  "ECU Uses Serial", "Message To Repeater", "Enable GPRS", "GSM Band", "Region", "Patrol Hour",
                  "Patrol Minute", "Retry Hour", "Retry Minute", "Patrol Duration", "Report Hour", "Report Minute",
                  "Stagger Digits", "Stagger Time", "Report Format", "Leak Alarm", "SMS Rx Duration"});
        add('t', {"GPS Latitude", "GPS Longitude", "Host Number", "Engineer Number", "Alarm Text",
                  "Low RF Threshold", "Alarm Number", "Serial Number", "ECU Number", "Test Number", "APN",
                  "GPRS Username", "GPRS Password", "FTP Host", "FTP User ID", "FTP Password", "FTP Folder",
                  "SIM Number", "Phonebook 0", "Phonebook 1", "Phonebook 2", "MME1", "MME2", "MME3", "MME4", "MME5",
                  "MME6", "MME7", "MME8"});
        add('i', {"Time Zone", "Show Hints"});
        // The column widths are read between "Show Hints" and "Active Config Page".
        for (int c = 0; c < 11; ++c)
            o.emplace_back("Col " + std::to_string(c), 'i');
        add('i', {"Active Config Page", "Active Main Page", "Patrol Time", "Debug Counters", "Patrol Days",
                  "Patrol Daily", "Report Days", "Report Daily", "Histogram Days", "Daily Histogarm"});
        return o;
    }();
    return order;
}

// Each integer or boolean missing in turn, then stored as text, and each
// text stored as an integer: the values before it are applied, it and all
// after it (the port included) keep what the window held.
TEST_F(RegistrySettings, TheLoadStopsExactlyAtTheFirstMissingOrIllTypedInteger)
{
    SettingsValues startUp, changed;
    SaveBoth(startUp, changed);
    // Snapshot of the store file after SaveBoth. Every case starts again from these bytes.
    const std::string saved = ReadAll(platform::RegistryFile());
    // `changed` has one more name than the order: "Language", which the load order leaves out.
    ASSERT_EQ(LoadOrder().size() + 1, changed.size()) << "every value but \"Language\" is in the order";
    // The first pass deletes each integer; the second writes a text into each integer and an
    // integer into each text.
    for (bool illTyped : {false, true}) {
        for (size_t stop = 0; stop < LoadOrder().size(); ++stop) {
            // `stop` is the index of the value that should end the load.
            const auto& [missing, kind] = LoadOrder()[stop];
            // A text ends the load only when stored as an integer.
            if (kind != 'i' && !illTyped)
                continue;
            // Labels any failure with the key and the kind of damage.
            SCOPED_TRACE(missing + (!illTyped ? " missing" : kind == 'i' ? " stored as text" : " stored as integer"));
            // Restores the saved key so that only one value is damaged per case.
            std::ofstream(dir.File("case.txt"), std::ios::trunc) << saved;
            // Points the store at the copy so the damage does not build up across cases.
            platform::SetRegistryFile(dir.File("case.txt"));
            // `missing` is rebound explicitly because a structured binding may not be captured
            // implicitly.
            Write([&, &missing = missing](TRegistry& reg) {
                if (illTyped && kind == 'i')
                    reg.WriteString(missing, "1");
                else if (illTyped)
                    reg.WriteInteger(missing, 1);
                else
                    reg.DeleteValue(missing);
            });
            // The new run loads up to the damaged value and then stops.
            Start();
            // Saving right after the load shows what the window took from the store.
            SettingsValues loaded = SaveAndRead();
            for (size_t i = 0; i < LoadOrder().size(); ++i) {
                const std::string& key = LoadOrder()[i].first;
                // Set by the show handler whatever the store holds, so never compared.
                if (key == "SMS Rx Duration")
                    continue; // the show handler's
                const bool layoutSize = key == "Width" || key == "Height";
                // Values before `stop` are the loaded changed ones, and values from `stop` on keep
                // the start-up window's. Width and Height are always start-up. E.g. with "Wait" at
                // index 8 deleted, Delay, Split and RTFM are changed, while Wait and everything
                // after are start-up.
                EXPECT_EQ(loaded[key], i < stop && !layoutSize ? changed[key] : startUp[key]) << key;
            }
            // The port is loaded after every main-key value, so any stop leaves it at "COM1".
            EXPECT_EQ(ReadSettingsValues("portVigilator")["Port"], "\"COM1\"");
        }
    }
}

// A missing text clears its control and the load goes on, so later integers and the port still
// arrive.
TEST_F(RegistrySettings, AMissingTextEmptiesItsControlAndTheLoadGoesOn)
{
    SettingsValues startUp, changed;
    SaveBoth(startUp, changed);
    Write([](TRegistry& reg) {
        // With both texts deleted, their controls must show empty, not their design-time text.
        reg.DeleteValue("APN");
        reg.DeleteValue("Low RF Threshold");
        // 51 characters, longer than the field lets a user type.
        reg.WriteString("Test Number", std::string(51, '4'));
    });
    Start();
    // The text is taken as stored, and the phonebook read after it does not replace it.
    EXPECT_EQ(form->comboTestTel->currentText().size(), 51) << "longer than typing allows, and the book read after it";
    EXPECT_EQ(form->editApn->text().toStdString(), "");
    EXPECT_EQ(form->editLowRfThresh->text().toStdString(), "") << "not the design's 13";
    // "Patrol Time" comes after the texts in the load order, so 200 from SaveBoth proves the load
    // continued.
    EXPECT_EQ(form->rfTestPatrolSeconds, 200) << "read after them";
    // The port subkey is still loaded after the missing texts.
    EXPECT_EQ(form->portVigilator->Port(), "/dev/ttyTEST");
}

// Stored integers are cut to their field's width or kept as bit patterns.
TEST_F(RegistrySettings, TruncationsAndSignedValues)
{
    SettingsValues startUp, changed;
    SaveBoth(startUp, changed);
    Write([](TRegistry& reg) {
        // 70000 is more than 16 bits: 70000 - 65536 = 4464 is what arrives.
        reg.WriteInteger("Wait", 70000);
        // Kept to 8 bits: 300 - 256 = 44.
        reg.WriteInteger("Patrol Time", 300);
        // -1 becomes the all-ones unsigned word 0xFFFFFFFF.
        reg.WriteInteger("Delay", -1);
        // 99 is past the end of the list.
        reg.WriteInteger("GSM Band", 99);
    });
    Start();
    EXPECT_EQ(form->linkTimeoutMs, 4464);
    EXPECT_EQ(form->rfTestPatrolSeconds, 44);
    EXPECT_EQ(form->adminOptions, 0xFFFFFFFFu);
    // The Time Zone value from SaveBoth, -5, loads as a negative number.
    EXPECT_EQ(form->spinnerTimeZone->value(), -5);
    // An index past the end of the list leaves no item selected rather than a clamped one.
    EXPECT_EQ(form->comboGsmBand->currentIndex(), -1) << "outside the list: nothing selected";
}

TEST_F(RegistrySettings, AFirstStartKeepsTheStartUpValues)
{
    // With no store file, the window keeps its built-in values.
    Start();
    EXPECT_EQ(form->adminOptions, 10u);
    EXPECT_EQ(form->linkTimeoutMs, 3500);
    EXPECT_EQ(form->size(), QSize(785, 600));
    EXPECT_EQ(form->portVigilator->Port(), "COM1");
    // Loading from a missing store creates no file.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(platform::RegistryFile()))) << "the load writes nothing";
}

TEST_F(RegistrySettings, MaxSetsTheBoundsFirstThenMaximizes)
{
    SettingsValues startUp, changed;
    SaveBoth(startUp, changed);
    // Only "Max" is changed, and the rest of the key from SaveBoth stays.
    Write([](TRegistry& reg) { reg.WriteBool("Max", true); });
    Start();
    EXPECT_TRUE(form->isMaximized());
    // A value read after "Max" shows the load went on past it.
    EXPECT_EQ(form->adminOptions, 0x8000000Fu);
    SettingsValues again = SaveAndRead();
    // Saved while maximized, the flag is stored again as dword:1.
    EXPECT_EQ(again["Max"], "dword:1");
}

// Runs the maximized-start test once per language library named by the parameter; "" means none.
class MaximizedStart : public RegistrySettings, public ::testing::WithParamInterface<const char*> {};

// What the window scrolls: nothing while its pages fit its width.
QSize ScrollRange(TformMain& f)
{
    // Assumes the central widget is a QScrollArea. A maximum of 0 on a bar means it has nothing to
    // scroll.
    const auto* scroll = qobject_cast<const QScrollArea*>(f.centralWidget());
    return {scroll->horizontalScrollBar()->maximum(), scroll->verticalScrollBar()->maximum()};
}

// The window manager restores a window to what it had before it was
// maximized; the offscreen platform has no manager. Restored, the window is
// laid out as at a start that was not maximized: its pages fitted to its
// restored width, no scroll bars.
TEST_P(MaximizedStart, ClosedMaximizedTheNextStartRestoresToTheLayoutsSizeOnTheScreen)
{
    // Needs a real window manager, so without its own X server the test returns at once.
    if (!testsupport::OnOwnXServer())
        return;
    WorkingFolder folder;
    // A non-empty name installs that library and stores language 0 before the first Start.
    if (*GetParam()) {
        folder.InstallLibrary(GetParam()); // its first language
        Write([](TRegistry& reg) { reg.WriteInteger("Language", 0); });
    }
    constexpr int kManagerMs = 20000; // far beyond what a loaded machine needs
    // Settled, as when a user gets to the maximize button: on the screen and
    // fitted once more when framed.
    auto settled = [this] {
        // Settled means exposed on screen, with no child named "frameWait" left, i.e. the fit
        // after framing has run.
        return form->windowHandle()->isExposed() && form->findChild<QObject*>("frameWait") == nullptr;
    };
    Start();
    ASSERT_TRUE(QTest::qWaitFor(settled, kManagerMs));
    // Layout size, page width and scroll range of a normal start are the targets for the restore.
    const QSize layout = form->size();
    const int pages = form->pageMain->width();
    const QSize range = ScrollRange(*form);
    form->showMaximized();
    // Waits until the manager has both maximized and resized the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMaximized() && form->size() != layout; }, kManagerMs));
    form->close(); // saves the maximized bounds
    Start();
    // The second run starts maximized from the stored flag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled() && form->isMaximized(); }, kManagerMs));
    form->showNormal();
    // The restored frame must lie inside the screen's available area.
    const QRect area = form->screen()->availableGeometry();
    // The flag, size, frame position, page width and scroll range must all reach the target within
    // the time limit.
    const bool restored = QTest::qWaitFor(
        [&] {
            return !form->isMaximized() && form->size() == layout && area.contains(form->frameGeometry()) &&
                   form->pageMain->width() == pages && ScrollRange(*form) == range;
        },
        kManagerMs);
    // On failure, prints every measure next to its target.
    EXPECT_TRUE(restored) << "restored to " << form->width() << "x" << form->height() << ", frame at "
                          << form->frameGeometry().x() << "," << form->frameGeometry().y() << "; layout "
                          << layout.width() << "x" << layout.height() << "; pages " << form->pageMain->width()
                          << ", not " << pages << "; scrolls " << ScrollRange(*form).width() << " and "
                          << ScrollRange(*form).height() << ", not " << range.width() << " and " << range.height();
    // A normal start has nothing to scroll, so `range` must be (0, 0) for the restore check to
    // mean "no scroll bars".
    EXPECT_EQ(range, QSize(0, 0)) << "scrolls at a start that was not maximized";
}

// The first argument runs without a library; the second installs "Longer.dll".
INSTANTIATE_TEST_SUITE_P(Languages, MaximizedStart, ::testing::Values("", "Longer.dll"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             // Names the two instances "English" and "Longer".
                             return std::string(*param.param ? "Longer" : "English");
                         });

TEST_F(RegistrySettings, AStoredSizeIsNotKeptAndAPlaceOffTheScreenIsMovedOntoIt)
{
    Start();
    // The layout's own size, which the stored one must not replace.
    const QSize layout = form->size();
    // Creates the key that Write then edits.
    SaveAndRead();
    Write([](TRegistry& reg) {
        reg.WriteInteger("Width", 1470); // saved by a run in a longer language
        reg.WriteInteger("Height", 700);
        reg.WriteInteger("Left", 1200); // on a larger monitor
        reg.WriteInteger("Top", 900);
    });
    Start();
    // The stored 1470x700 is ignored.
    EXPECT_EQ(form->size(), layout) << "the size the layout needs";
    // Left 1200 and Top 900 would put the frame off the screen, so it is moved inside the
    // available area.
    EXPECT_TRUE(form->screen()->availableGeometry().contains(form->frameGeometry()));
    // A later save stores the bounds the window actually had.
    EXPECT_EQ(SaveAndRead().at("Width"), "dword:" + std::to_string(layout.width())) << "the bounds at close";
}

TEST_F(RegistrySettings, ALongerBookOfAnEarlierRunIsCutBack)
{
    Start();
    // Five numbers save Phonebook 0 to 4.
    for (const char* number : {"1", "2", "3", "4", "5"})
        AddNumberToLists(form, number);
    SaveAndRead();
    // Phonebook 7 stands after a gap at 5.
    Write([](TRegistry& reg) { reg.WriteString("Phonebook 7", "beyond a gap"); });
    Start();
    // Leaves three numbers, Phonebook 0 to 2.
    RemoveNumberFromLists(form, "4");
    RemoveNumberFromLists(form, "5");
    const SettingsValues values = SaveAndRead();
    // The save rewrites 0 to 2 and deletes 3 and 4, which the load had read.
    EXPECT_EQ(values.count("Phonebook 2"), 1u);
    EXPECT_EQ(values.count("Phonebook 3"), 0u);
    EXPECT_EQ(values.count("Phonebook 4"), 0u);
    // The load walked 0 to 4 and stopped at the missing 5, so 7 was never read and is not deleted.
    EXPECT_EQ(values.count("Phonebook 7"), 1u) << "the walk stops at the first gap";
    // A book that grows over it moves it after the book's keys and a free key.
    Start();
    // Three kept plus five new is eight numbers, Phonebook 0 to 7. The last, "10", takes the key
    // "Phonebook 7".
    for (const char* number : {"6", "7", "8", "9", "10"})
        AddNumberToLists(form, number);
    const SettingsValues grown = SaveAndRead();
    EXPECT_EQ(grown.at("Phonebook 7"), "\"10\"");
    EXPECT_EQ(grown.count("Phonebook 8"), 0u);
    // The old value is found at 9, after keys 0 to 7 and the free key 8. The ternary avoids `at`
    // throwing if 9 is missing.
    EXPECT_EQ(grown.count("Phonebook 9") ? grown.at("Phonebook 9") : "", "\"beyond a gap\"");
}

TEST_F(RegistrySettings, TheBookStopsAtItsBoundOnBothWalks)
{
    Start();
    SaveAndRead();
    // Writes kPhoneBookLimit + 1 entries, one past the bound.
    Write([](TRegistry& reg) {
        for (size_t n = 0; n <= kPhoneBookLimit; ++n)
            reg.WriteString("Phonebook " + std::to_string(n), std::to_string(n));
    });
    Start();
    // The load reads only up to the bound.
    EXPECT_EQ(size_t(form->comboHostTel->count()), kPhoneBookLimit);
    AddNumberToLists(form, "one more");
    // Adding once the list is full changes nothing.
    EXPECT_EQ(size_t(form->comboHostTel->count()), kPhoneBookLimit);
    const SettingsValues values = SaveAndRead();
    // The last entry saved is "Phonebook 65535", so the bound is 65536 entries.
    EXPECT_EQ(values.at("Phonebook 65535"), "\"65535\"");
    // The extra entry was never loaded, so the save does not delete it.
    EXPECT_EQ(values.count("Phonebook 65536"), 1u) << "never loaded, so not deleted";
    Start();
    // A new run again stops at the bound.
    EXPECT_EQ(size_t(form->comboHostTel->count()), kPhoneBookLimit);
}

// Put-back rules that would otherwise leave a box showing what is not sent.
TEST_F(RegistrySettings, EveryDayClearAllAndRadiosEndAsStored)
{
    // Sets and saves a known state: days 0x03 with daily ticked, Clear All unticked, LNA enabled.
    Start();
    SetPatrolDaysMask(form, 0x03);
    form->boxPatrolDaily->setChecked(true);
    form->boxClearAll->setChecked(false);
    form->radioEnableLna->setChecked(true);
    SaveAndRead();
    // The window already shows other states when the key is loaded again.
    form->radioDisableLna->setChecked(true);
    form->boxClearAll->setChecked(true);
    // Toggling the box marks counters of its own, which the load must drop.
    form->boxClearAll->setChecked(false); // remembers ticks of its own
    // The debug counters are set to 0x3FFF while the box is then ticked again.
    form->debugCounters = 0x3FFF;
    form->boxClearAll->setChecked(true);
    // Both status words at 0, LNA off, stored days 0x05. "Patrol Daily" stays 1 from the save.
    Write([](TRegistry& reg) {
        reg.WriteInteger("Tx Status 1", 0);
        reg.WriteInteger("Tx Status 2", 0);
        reg.WriteBool("Enable LNA", false);
        reg.WriteInteger("Patrol Days", 0x05);
    });
    // Called directly to load into the already-shown window without a new Start.
    LoadRegistrySettings(form);
    EXPECT_FALSE(form->boxClearAll->isChecked());
    // The clear mask comes from the stored values, not from the window's earlier ticks.
    EXPECT_EQ(GetDebugClearMask(form), 0u) << "the stored ticks, not an earlier run's";
    // A false for one radio checks its partner.
    EXPECT_TRUE(form->radioDisableLna->isChecked()) << "false checks the partner";
    // Daily ticked overrides the stored days: all seven bits, 0x7F.
    EXPECT_EQ(GetPatrolDaysMask(form), 0x7F) << "every day ticked and locked";
    // Ticking daily also locks each day box.
    EXPECT_FALSE(form->patrolDayBoxes[1]->isEnabled());
    form->boxPatrolDaily->setChecked(false);
    // Unticking daily shows the stored 0x05, not the 0x03 saved earlier.
    EXPECT_EQ(GetPatrolDaysMask(form), 0x05) << "the stored days come back";
}

// ---------------------------------------------------------------- the save on disk

int renames = 0;
// Stands in for rename in the atomic file calls: it counts each call and forwards to ::rename.
int CountRename(const char* from, const char* to)
{
    ++renames;
    return ::rename(from, to);
}
// Stands in for fsync: it always fails with EIO.
int FailFsync(int) { errno = EIO; return -1; }

TEST_F(RegistrySettings, ACloseWritesTheFileOnce)
{
    Start();
    // Reset after Start so only renames from the close are counted.
    renames = 0;
    // Leaves the first call nullptr and counts renames. The earlier calls are kept to put back.
    const auto before = platform::SetAtomicFileCalls({nullptr, CountRename});
    // Closing saves the settings.
    form->close();
    platform::SetAtomicFileCalls(before);
    // One rename means the main key and the port subkey went to disk in a single file replace.
    EXPECT_EQ(renames, 1) << "the key and the port's subkey together";
    // The port subkey was written by the same save.
    EXPECT_EQ(ReadSettingsValues("portVigilator")["Port"], "\"COM1\"");
}

TEST_F(RegistrySettings, AFailedWriteLeavesTheOldSettingsWhole)
{
    SettingsValues startUp, changed;
    SaveBoth(startUp, changed);
    // The file as SaveBoth left it, to compare after the failed save.
    const std::string old = ReadAll(platform::RegistryFile());
    Start();
    // Values that differ from the stored ones, in both the key and the port subkey.
    form->adminOptions = 3;
    form->portVigilator->SetPort("/dev/other");
    // Every fsync fails during the next save.
    const auto before = platform::SetAtomicFileCalls({FailFsync, nullptr});
    // The failed fsync reaches the caller as ERegistryException.
    EXPECT_THROW(SaveRegistrySettings(form), ERegistryException);
    // Puts back the earlier calls before the checks, so later tests use them.
    platform::SetAtomicFileCalls(before);
    // The failure happened before the file was replaced, so its bytes are unchanged.
    EXPECT_EQ(ReadAll(platform::RegistryFile()), old);
    // Setting the same path again reopens the store as the next start would, so the values are
    // read from disk.
    platform::SetRegistryFile(platform::RegistryFile()); // the next start
    // The new values 3 and "/dev/other" did not replace what SaveBoth stored.
    EXPECT_EQ(ReadSettingsValues(), changed);
}

} // namespace
