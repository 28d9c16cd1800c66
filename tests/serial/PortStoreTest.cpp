// Port settings through the registry store and ini files, and the port list.
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SerialPorts.h"
#include "serial/PortCore.h"
#include "support/CommBaudCheck.h"
#include "support/Pty.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The full path starts with a root name. The store is split at that root, and the port's name is
// appended as a subkey, as the paths read back below show.
const std::string kProductKey = "HKEY_CURRENT_USER\\Software\\Drosen\\KVT Config Tool";

class PortStore : public ::testing::Test {
protected:
    // Every case works in its own file in the temporary folder, so stored values never carry over
    // between cases or onto the machine's store.
    void SetUp() override { platform::SetRegistryFile(dir.File("registry.txt")); }
    // This points the store at another file before the temporary folder is removed.
    void TearDown() override { platform::SetRegistryFile(dir.File("unused.txt")); }

    // This returns the value names in stored order, and the cases compare that exact order.
    // EXPECT_TRUE is used because an ASSERT cannot return from a function that returns a value.
    std::vector<std::string> StoredNames()
    {
        TRegistry reg(KEY_READ);
        EXPECT_TRUE(reg.OpenKeyReadOnly("Software\\Drosen\\KVT Config Tool\\portVigilator"));
        return reg.GetValueNames();
    }

    TempDir dir;
};

// The name becomes the subkey, or the ini section, that holds the port's values.
std::unique_ptr<TComPort> NamedPort()
{
    auto port = std::make_unique<TComPort>();
    port->SetName("portVigilator");
    return port;
}

} // namespace

TEST_F(PortStore, BasicGroupWritesExactlyItsValuesInOrder)
{
    auto port = NamedPort();
    port->SetPort("ttyUSB0");
    port->SetBaudRate(br115200);
    port->StoreSettings(stRegistry, kProductKey);
    // The basic group is stored by default and writes exactly these six names.
    EXPECT_EQ(StoredNames(),
              (std::vector<std::string>{"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl"}));

    auto custom = NamedPort();
    custom->SetBaudRate(brCustom);
    custom->SetCustomBaudRate(250000);
    // The key is wiped so that the second store's names are not mixed with the first one's.
    TRegistry wipe;
    wipe.DeleteKey("Software\\Drosen\\KVT Config Tool\\portVigilator");
    wipe.CloseKey();
    custom->StoreSettings(stRegistry, kProductKey);
    // CustomBaudRate is written only when the rate is brCustom, and it comes right after BaudRate.
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Port", "BaudRate", "CustomBaudRate", "StopBits", "DataBits",
                                                       "Parity", "FlowControl"}));
}

TEST_F(PortStore, EveryGroupRoundTripsThroughTheRegistry)
{
    auto port = NamedPort();
    port->SetStoredProps(TStoredProps{spBasic, spFlowControl, spBuffer, spTimeouts, spParity, spOthers});
    port->SetPort("/dev/rfcomm0");
    port->SetBaudRate(brCustom);
    port->SetCustomBaudRate(250000);
    port->SetStopBits(sbTwoStopBits);
    port->SetDataBits(dbSeven);
    port->Parity()->SetBits(prOdd);
    port->Parity()->SetCheck(true);
    port->Parity()->SetReplace(true);
    // A replace character of 0 is stored as the text "#0", so it survives the text store.
    port->Parity()->SetReplaceChar(0);
    port->SetEventChar('A');
    port->SetDiscardNull(true);
    port->Buffer()->SetInputSize(4096);
    port->Buffer()->SetOutputSize(2048);
    port->Timeouts()->SetReadInterval(10);
    port->Timeouts()->SetReadTotalC(20);
    port->Timeouts()->SetReadTotalM(30);
    port->Timeouts()->SetWriteTotalC(40);
    port->Timeouts()->SetWriteTotalM(50);
    port->FlowControl()->SetControlRTS(rtsToggle);
    port->FlowControl()->SetControlDTR(dtrEnable);
    port->FlowControl()->SetDSRSensitivity(true);
    port->FlowControl()->SetOutDSRFlow(true);
    port->FlowControl()->SetTxContinueOnXoff(true);
    port->FlowControl()->SetXonXoffIn(true);
    port->FlowControl()->SetXonChar(1);
    port->FlowControl()->SetXoffChar(char(200));
    // Characters are stored as text through CharToStr, so 1 is stored as "#1", 200 as "#200", and
    // 'A' stays as itself.
    port->StoreSettings(stRegistry, kProductKey);

    {
        TRegistry reg(KEY_READ);
        ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Drosen\\KVT Config Tool\\portVigilator"));
        EXPECT_EQ(reg.ReadString("EventChar"), "A");
        EXPECT_EQ(reg.ReadString("Parity.ReplaceChar"), "#0");
        EXPECT_EQ(reg.ReadString("FlowControl.XonChar"), "#1");
        EXPECT_EQ(reg.ReadString("FlowControl.XoffChar"), "#200");
        EXPECT_EQ(reg.ReadString("DiscardNull"), "Yes");
        EXPECT_EQ(reg.ReadString("FlowControl.ControlRTS"), "Toggle");
        EXPECT_EQ(reg.ReadInteger("Timeouts.ReadTotalConstant"), 20);
    }
    // The store survives a restart of the program.
    platform::SetRegistryFile(dir.File("registry.txt"));

    auto loaded = NamedPort();
    // A load reads only the groups in its own set, so it is given the same set that the store
    // used.
    loaded->SetStoredProps(port->StoredProps());
    loaded->LoadSettings(stRegistry, kProductKey);
    EXPECT_EQ(loaded->Port(), "/dev/rfcomm0");
    EXPECT_EQ(loaded->BaudRate(), brCustom);
    EXPECT_EQ(loaded->CustomBaudRate(), 250000);
    EXPECT_EQ(loaded->StopBits(), sbTwoStopBits);
    EXPECT_EQ(loaded->DataBits(), dbSeven);
    EXPECT_EQ(loaded->EventChar(), 'A');
    EXPECT_TRUE(loaded->DiscardNull());
    EXPECT_EQ(loaded->Parity()->Bits(), prOdd);
    EXPECT_TRUE(loaded->Parity()->Check());
    EXPECT_TRUE(loaded->Parity()->Replace());
    EXPECT_EQ(loaded->Buffer()->InputSize(), 4096);
    EXPECT_EQ(loaded->Buffer()->OutputSize(), 2048);
    EXPECT_EQ(loaded->Timeouts()->ReadInterval(), 10);
    EXPECT_EQ(loaded->Timeouts()->ReadTotalConstant(), 20);
    EXPECT_EQ(loaded->Timeouts()->ReadTotalMultiplier(), 30);
    EXPECT_EQ(loaded->Timeouts()->WriteTotalConstant(), 40);
    EXPECT_EQ(loaded->Timeouts()->WriteTotalMultiplier(), 50);
    EXPECT_EQ(loaded->FlowControl()->ControlRTS(), rtsToggle);
    EXPECT_EQ(loaded->FlowControl()->ControlDTR(), dtrEnable);
    EXPECT_TRUE(loaded->FlowControl()->DSRSensitivity());
    EXPECT_TRUE(loaded->FlowControl()->OutDSRFlow());
    EXPECT_TRUE(loaded->FlowControl()->TxContinueOnXoff());
    EXPECT_TRUE(loaded->FlowControl()->XonXoffIn());
    // The Xon/Xoff output switch was never set, so it loads as false.
    EXPECT_FALSE(loaded->FlowControl()->XonXoffOut());
    EXPECT_EQ(loaded->FlowControl()->XonChar(), 1);
    EXPECT_EQ(uint8_t(loaded->FlowControl()->XoffChar()), 200);
}

// Each group alone: it writes exactly its own values, in order, and loads
// exactly those, the other groups' values left as they were.
TEST_F(PortStore, EachGroupStoresAndLoadsOnlyItsOwnValues)
{
    struct Group {
        TStoredProp prop;
        std::vector<std::string> names;
        // Some of the group's values as text, to see whether a load set them.
        std::function<std::string(TComPort&)> values;
    };
    // The expected names in each group are in the order the store writes them. For example, the
    // buffer writes OutputSize before InputSize, and flow control writes XoffChar before XonChar.
    const Group groups[] = {
        {spBasic, {"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl"},
         [](TComPort& p) { return p.Port() + "/" + BaudRateToStr(p.BaudRate()) + "/" + DataBitsToStr(p.DataBits()); }},
        {spOthers, {"EventChar", "DiscardNull"},
         [](TComPort& p) { return CharToStr(p.EventChar()) + "/" + BoolToYesNo(p.DiscardNull()); }},
        {spParity, {"Parity.Check", "Parity.Replace", "Parity.ReplaceChar"},
         [](TComPort& p) {
             return BoolToYesNo(p.Parity()->Check()) + "/" + BoolToYesNo(p.Parity()->Replace()) + "/" +
                    CharToStr(p.Parity()->ReplaceChar());
         }},
        {spBuffer, {"Buffer.OutputSize", "Buffer.InputSize"},
         [](TComPort& p) {
             return std::to_string(p.Buffer()->OutputSize()) + "/" + std::to_string(p.Buffer()->InputSize());
         }},
        {spTimeouts,
         {"Timeouts.ReadInterval", "Timeouts.ReadTotalConstant", "Timeouts.ReadTotalMultiplier",
          "Timeouts.WriteTotalConstant", "Timeouts.WriteTotalMultiplier"},
         [](TComPort& p) {
             return std::to_string(p.Timeouts()->ReadInterval()) + "/" +
                    std::to_string(p.Timeouts()->WriteTotalMultiplier());
         }},
        {spFlowControl,
         {"FlowControl.ControlRTS", "FlowControl.ControlDTR", "FlowControl.DSRSensitivity", "FlowControl.OutCTSFlow",
          "FlowControl.OutDSRFlow", "FlowControl.TxContinueOnXoff", "FlowControl.XonXoffIn",
          "FlowControl.XonXoffOut", "FlowControl.XoffChar", "FlowControl.XonChar"},
         [](TComPort& p) {
             return RTSToStr(p.FlowControl()->ControlRTS()) + "/" + BoolToYesNo(p.FlowControl()->XonXoffIn()) + "/" +
                    CharToStr(p.FlowControl()->XonChar());
         }},
    };
    auto stored = NamedPort();
    stored->SetPort("ttyACM1");
    stored->SetBaudRate(br57600);
    stored->SetDataBits(dbSeven);
    stored->SetEventChar('z');
    stored->SetDiscardNull(true);
    stored->Parity()->SetCheck(true);
    stored->Parity()->SetReplaceChar('?');
    // 2050 is chosen even, so the rounding of odd sizes does not change what is compared.
    stored->Buffer()->SetOutputSize(2050);
    stored->Buffer()->SetInputSize(8192);
    stored->Timeouts()->SetReadInterval(25);
    stored->Timeouts()->SetWriteTotalM(7);
    stored->FlowControl()->SetControlRTS(rtsHandshake);
    stored->FlowControl()->SetXonXoffIn(true);
    stored->FlowControl()->SetXonChar('X');
    for (const Group& g : groups) {
        SCOPED_TRACE(g.names.front());
        TRegistry wipe;
        wipe.DeleteKey("Software\\Drosen\\KVT Config Tool\\portVigilator");
        wipe.CloseKey();
        // Only this one group is stored each time, and into a wiped key, so the names read back
        // are that group's names alone.
        stored->SetStoredProps(TStoredProps{g.prop});
        stored->StoreSettings(stRegistry, kProductKey);
        EXPECT_EQ(StoredNames(), g.names);
    }
    // All groups are stored together once, so every load below has a full key to choose from.
    stored->SetStoredProps(TStoredProps{spBasic, spOthers, spParity, spBuffer, spTimeouts, spFlowControl});
    stored->StoreSettings(stRegistry, kProductKey);
    for (const Group& g : groups) {
        SCOPED_TRACE(g.names.front());
        auto loaded = NamedPort();
        loaded->SetStoredProps(TStoredProps{g.prop});
        loaded->LoadSettings(stRegistry, kProductKey);
        for (const Group& other : groups) {
            auto untouched = NamedPort();
            // The group that was loaded must match the stored port, and every other group must
            // match a fresh port, which shows the load leaves the other groups alone.
            EXPECT_EQ(other.values(*loaded), other.values(other.prop == g.prop ? *stored : *untouched))
                << other.names.front();
        }
    }
}

TEST_F(PortStore, TheRootOfTheStorePath)
{
    // The root prefix is matched regardless of letter case, and a trailing backslash is accepted.
    // A path without a root, or with a root other than local machine, lands under the current
    // user.
    const std::pair<std::string, HKEY> cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Drosen\\KVT Config Tool", HKEY_LOCAL_MACHINE},
        {"hkey_local_machine\\Software\\Drosen\\KVT Config Tool\\", HKEY_LOCAL_MACHINE},
        {kProductKey, HKEY_CURRENT_USER},
        {"\\Software\\Drosen\\KVT Config Tool", HKEY_CURRENT_USER},
        {"HKEY_CLASSES_ROOT\\Software\\Drosen\\KVT Config Tool", HKEY_CURRENT_USER},
    };
    const std::string key = "Software\\Drosen\\KVT Config Tool\\portVigilator";
    for (const auto& [path, root] : cases) {
        SCOPED_TRACE(path);
        auto port = NamedPort();
        port->SetPort("ttyUSB7");
        port->StoreSettings(stRegistry, path);
        for (const HKEY r : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            TRegistry reg;
            reg.SetRootKey(r);
            // When the key cannot be opened, the short circuit skips the read.
            const bool there = reg.OpenKeyReadOnly(key) && reg.ReadString("Port") == "ttyUSB7";
            EXPECT_EQ(there, r == root) << RootKeyName(r);
            reg.CloseKey();
            // Both roots are cleared after each check, so the next case starts with nothing
            // stored.
            reg.DeleteKey(key);
        }
    }
}

TEST_F(PortStore, ParityCheckAndReplaceAreStoredApart)
{
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check);
        auto port = NamedPort();
        port->SetStoredProps(TStoredProps{spParity});
        port->Parity()->SetCheck(check);
        port->Parity()->SetReplace(!check);
        port->StoreSettings(stRegistry, kProductKey);
        {
            TRegistry reg(KEY_READ);
            ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Drosen\\KVT Config Tool\\portVigilator"));
            // Check and Replace have a value each, and they are written with opposite values so
            // that one cannot be mistaken for the other.
            EXPECT_EQ(reg.ReadString("Parity.Check"), check ? "Yes" : "No");
            EXPECT_EQ(reg.ReadString("Parity.Replace"), check ? "No" : "Yes");
        }
        auto loaded = NamedPort();
        loaded->SetStoredProps(TStoredProps{spParity});
        loaded->LoadSettings(stRegistry, kProductKey);
        EXPECT_EQ(loaded->Parity()->Check(), check);
        EXPECT_EQ(loaded->Parity()->Replace(), !check);
    }
}

TEST_F(PortStore, RegistryLoadOfMissingValues)
{
    // The pty provides a real device for the port to open later, so applied settings can be read
    // back.
    Pty pty(Pty::Line::KernelDefaults);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Drosen\\KVT Config Tool\\portVigilator", true));
        // Only Port is written, so every other value of the basic group is missing.
        reg.WriteString("Port", pty.SlavePath());
        reg.CloseKey();
    }
    auto port = NamedPort();
    port->SetBaudRate(br115200);
    port->Parity()->SetBits(prEven);
    port->LoadSettings(stRegistry, kProductKey);
    EXPECT_EQ(port->Port(), pty.SlavePath());
    EXPECT_EQ(port->BaudRate(), br9600) << "a missing text reads empty: the converter's default";
    // The load overwrites the values set above with the defaults: br115200 becomes br9600 and
    // prEven becomes prNone.
    EXPECT_EQ(port->Parity()->Bits(), prNone);
    // The port is opened here so that later setters reach the pty.
    port->Open();

    // A custom rate needs its integer: missing, the load fails as a whole.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Drosen\\KVT Config Tool\\portVigilator", true));
        reg.WriteString("BaudRate", "Custom");
        reg.CloseKey();
    }
    try {
        port->LoadSettings(stRegistry, kProductKey);
        FAIL();
    } catch (const EComPort& e) {
        // The missing CustomBaudRate makes the whole load throw code 17.
        EXPECT_EQ(e.Code(), 17);
        EXPECT_STREQ(e.what(), "Failed to load settings");
    }
    EXPECT_EQ(port->BaudRate(), brCustom) << "values set before the failure stay";
    // The failed load still closed its update bracket: setters reach the device.
    port->SetCustomBaudRate(250000);
    // The rate is read back from the pty's master side, which shows the setter was applied to the
    // open device.
    EXPECT_EQ(ReadBackOtherBaud(pty.MasterFd()), 250000u);
    // The port is closed before the pty goes out of scope.
    port->Close();
}

TEST_F(PortStore, IniFileRoundTripAndDefaults)
{
    const std::string file = dir.File("port.ini");
    auto port = NamedPort();
    port->SetStoredProps(TStoredProps{spBasic, spOthers, spTimeouts});
    port->SetPort("ttyUSB3");
    port->SetBaudRate(br57600);
    // An event character of 0 is written as "#0".
    port->SetEventChar(0);
    port->StoreSettings(stIniFile, file);

    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("portVigilator", "Port", ""), "ttyUSB3");
    EXPECT_EQ(ini.ReadString("portVigilator", "BaudRate", ""), "57600");
    EXPECT_EQ(ini.ReadString("portVigilator", "EventChar", ""), "#0");
    // Timeouts are written even when they are defaults, so -1 appears in the file.
    EXPECT_EQ(ini.ReadString("portVigilator", "Timeouts.ReadInterval", ""), "-1");

    auto loaded = NamedPort();
    loaded->SetStoredProps(port->StoredProps());
    loaded->LoadSettings(stIniFile, file);
    EXPECT_EQ(loaded->Port(), "ttyUSB3");
    EXPECT_EQ(loaded->BaudRate(), br57600);
    EXPECT_EQ(loaded->Timeouts()->ReadInterval(), -1);

    // Without the section every property stays, except a custom rate, which
    // falls back to 9600.
    auto other = NamedPort();
    other->SetName("otherPort");
    other->SetPort("keep");
    other->SetBaudRate(brCustom);
    other->SetCustomBaudRate(300000);
    other->LoadSettings(stIniFile, file);
    EXPECT_EQ(other->Port(), "keep");
    EXPECT_EQ(other->BaudRate(), brCustom);
    // The custom rate falls to 9600 while BaudRate stays brCustom.
    EXPECT_EQ(other->CustomBaudRate(), 9600);
}

TEST_F(PortStore, StoreFailureBecomesCode16)
{
    auto port = NamedPort();
    try {
        // A file in a folder that does not exist cannot be written, so the store throws code 16
        // with no system code.
        port->StoreSettings(stIniFile, dir.File("no-such-folder/port.ini"));
        FAIL();
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), 16);
        EXPECT_EQ(e.WinCode(), -1);
    }
}

TEST_F(PortStore, EnumeratesARecordedSysfsTreeSortedIgnoringCase)
{
    namespace fs = std::filesystem;
    const fs::path tty = fs::path(dir.Path()) / "class" / "tty";
    // Each entry gets an optional "type" file and an optional device/driver folder.
    auto make = [&](const std::string& name, const char* type, bool device) {
        fs::create_directories(tty / name);
        if (type)
            std::ofstream(tty / name / "type") << type << "\n";
        if (device)
            fs::create_directories(tty / name / "device" / "driver");
    };
    make("ttyS0", "4", true);
    // The "0" in its type file keeps ttyS1 out of the list, while ttyS0 with "4" stays.
    make("ttyS1", "0", true); // no UART behind it
    make("ttyUSB10", nullptr, true);
    make("ttyUSB2", nullptr, true);
    make("ttyACM0", nullptr, true);
    make("rfcomm0", nullptr, false); // Bluetooth: virtual, no device link
    make("ttyAMA0", nullptr, true);
    make("ttymxc0", nullptr, true); // letter case is ignored: before ttyS0
    // Entries without a device link are left out, except rfcomm0, which is listed anyway.
    make("tty0", nullptr, false);
    make("console", nullptr, false);
    make("ptmx", nullptr, false);
    platform::SetSysfsRoot(dir.Path());
    // The stale entry is replaced, which shows the list is emptied before it is filled.
    std::vector<std::string> ports = {"stale"};
    EnumComPorts(ports);
    // The default root is restored before the checks, so a failed check cannot leave the fake tree
    // in place.
    platform::SetSysfsRoot("/sys");
    // The sort is by text ignoring letter case, not by number, so ttyUSB10 comes before ttyUSB2
    // and ttymxc0 comes before ttyS0.
    EXPECT_EQ(ports, (std::vector<std::string>{"rfcomm0", "ttyACM0", "ttyAMA0", "ttymxc0", "ttyS0", "ttyUSB10", "ttyUSB2"}));

    // A root that does not exist makes enumeration throw code 23.
    platform::SetSysfsRoot(dir.File("nothing-here"));
    try {
        EnumComPorts(ports);
        FAIL();
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), 23);
        // rfind starting at position 0 only matches at the start of the text, so this checks a
        // prefix and accepts any system code after it.
        EXPECT_EQ(std::string(e.what()).rfind("Registry error (win error code: ", 0), 0u);
    }
    platform::SetSysfsRoot("/sys");
}
