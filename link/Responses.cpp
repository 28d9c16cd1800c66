/*
 * Connects to the interface unit on the serial port and handles the messages it sends back.
 * ConnectToInterface opens the port, sends the status and clock records, and then sends the
 * comms-mode request that moves the link to osConnecting. ProcessRxMessage routes each received
 * record by its first byte. The comms-set reply makes the link idle and starts discovery.
 * Keep-alive replies drive the battery gauge, and discovery replies are gathered over several
 * batches before the repeater list is rebuilt.
 */
#include "link/Responses.h"

#include "app/Languages.h"
#include "app/Main.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/CommDevice.h"
#include "serial/ComError.h"

#include <QListWidget>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Set until the first keep-alive reply of the run.
bool firstKeepAlive = true;

// The repeaters of one discovery cycle, gathered over its batches.
std::unique_ptr<std::vector<std::pair<std::string, uint32_t>>> discoveryList;

// Copies the bytes into a fresh record, in order, and sends it at once on the main window's port.
void SendLocal(TformMain* form, std::initializer_list<uint8_t> bytes)
{
    TMsgRecord msg;
    for (uint8_t b : bytes)
        msg.data[msg.length++] = b;
    SendFrame(&msg, form->portVigilator);
}

// The port's path and why it did not open, in the words of the device layer
// (the line after the library's message), else from the system's error code.
std::string OpenFailureText(const EComPort& e, const std::string& portName)
{
    // When e.what() holds more than one line, everything after the first newline is returned as
    // the device layer's detail.
    const std::string text = e.what();
    const size_t line = text.find('\n');
    if (line != std::string::npos)
        return text.substr(line + 1);
    // With no detail line, a positive system code still gets the same plain-words text that the
    // device layer gives. Otherwise the library's message is put after the path.
    const std::string path = platform::comm::DevicePath(portName);
    if (e.WinCode() > 0)
        return platform::comm::DescribeOpenFailure(path, e.WinCode());
    return path + ": " + text;
}

} // namespace

void ResetInterfaceState()
{
    firstKeepAlive = true;
    discoveryList.reset();
}

// Example: in a zone two hours east of UTC, tm_gmtoff is 7200. For ms = 1000499, (1000499 + 500) /
// 1000 = 1000, and the result is 1000 + 7200 = 8200.
uint32_t LocalUnixTime()
{
    using namespace std::chrono;
    const auto now = platform::WallClockNow();
    const int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const time_t seconds = time_t(ms / 1000);
    tm local {};
    // The offset comes from the truncated second, so a rounding step across a zone change uses the
    // earlier offset.
    localtime_r(&seconds, &local);
    return uint32_t(int64_t((ms + 500) / 1000) + local.tm_gmtoff);
}

// Example: 9247 is padded to "00009247" and becomes "0000-9247". 123456789 has nine digits, so it
// is not padded and becomes "12345-6789".
std::string IdPicture(uint32_t id)
{
    std::string digits = std::to_string(id);
    if (digits.size() < 8)
        digits.insert(0, 8 - digits.size(), '0');
    digits.insert(digits.size() - 4, "-");
    return digits;
}

std::string RepeaterIdText(uint32_t id) { return " " + IdPicture(id); }

bool ConnectToInterface(TformMain* form, bool showPanel, std::string* whyNot)
{
    if (showPanel) {
        QWidget* panel = form->panelSplash;
        const QSize client = panel->parentWidget()->size();
        // Centres the panel across its parent and places it a third of the way down.
        panel->move(client.width() / 2 - panel->width() / 2, client.height() / 3 - panel->height() / 2);
        panel->show();
        panel->raise();
    }
    form->SetStatusText("  " + GetLangString(form, 31, "Opening communication channel") + " ...");
    form->repaint();

    TComPort* port = form->portVigilator;
    if (port->Connected()) {
        port->Close();
        // Gives the port time between close and reopen.
        platform::BusyWait(1000);
    }
    try {
        // A failed open is tried once more. Only the second failure sets whyNot.
        port->Open();
    } catch (const EComPort&) {
        try {
            port->Open();
        } catch (const EComPort& e) {
            // Reported to the user by the caller, as "not connected".
            if (whyNot)
                *whyNot = OpenFailureText(e, port->Port());
        }
    }
    form->panelSplash->hide();

    const bool connected = port->Connected();
    if (connected) {
        form->SetStatusText("  " + GetLangString(form, 32, "Unidentified port opened"));
        form->linkRetries = 5;
        // The status and clock records go out as one-off sends. The clock's four bytes are sent
        // most significant first.
        SendLocal(form, {msgHostTag, icStatus, 0x02});
        const uint32_t t = LocalUnixTime();
        SendLocal(form, {msgHostTag, icSetClock, uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)});
        form->opState = osConnecting;
        // The comms-mode request is kept in txMsg, so the link timer's retries can resend it.
        form->txMsg.length = 3;
        form->txMsg.data[0] = msgHostTag;
        form->txMsg.data[1] = icCommsMode;
        form->txMsg.data[2] = 0x01;
        form->StartLinkTimer(3000);
        SendFrame(&form->txMsg, port);
        form->LightTxLamp();
    } else {
        form->SetStatusText("  " + GetLangString(form, 33, "NOT CONNECTED"));
    }
    form->menuConnect->setChecked(connected);
    form->timerGeneral->SetEnabled(connected);
    form->timerRxService->SetEnabled(connected);
    // Discovery stays off until the comms-set reply turns it on.
    form->timerDiscover->SetEnabled(false);
    return connected;
}

void ProcessRxMessage(TformMain* form, const TMsgRecord* msg)
{
    // An empty record has no id to dispatch on, so it is dropped.
    if (msg->length == 0)
        return;
    // In a received record, the first byte is the message id.
    switch (msg->data[0]) {
    case icCommsMode:
        ProcessCommsSetReply(form, msg);
        break;
    case icStatus:
        ProcessKeepAliveReply(form, msg);
        break;
    case icDiscover:
    case icDiscoverNext:
        ProcessDiscoverReply(form, msg);
        break;
    case icPoll:
        ProcessPollReply(form, msg);
        break;
    case icRelayReply:
    case icRelayChirpReply:
        ProcessRepeaterReply(form, msg);
        break;
    default: // our own relay echoed, or an id we do not know: ignored
        break;
    }
}

void ProcessCommsSetReply(TformMain* form, const TMsgRecord*)
{
    // A reply during a job ends that job properly: its controls come back.
    if (form->opState != osIdle && form->opState != osConnecting)
        form->EndOperation();
    form->StopReplyTimer();
    form->opState = osIdle;
    form->SetStatusText("  " + GetLangString(form, 233, "Vigilator-Repeater Communications set"));
    // Calling the timer's handler directly starts the first discovery now, instead of one period
    // later.
    form->timerDiscover->SetEnabled(true);
    form->timerDiscoverTimer(form->timerDiscover);
}

void ProcessKeepAliveReply(TformMain* form, const TMsgRecord* msg)
{
    // firstKeepAlive is shared by every window and is only reset by ResetInterfaceState.
    if (firstKeepAlive) {
        firstKeepAlive = false;
        form->SetStatusText("  " + GetLangString(form, 34, "Connected to Vigilator") + ". " +
                            GetLangString(form, 234, "Switching to Repeater mode") + ".");
    }
    // A reply too short to carry the voltage leaves the gauge as it is.
    if (msg->length < 4)
        return;
    // Bytes 2 and 3 carry the voltage, high byte first. Example: 0x1C, 0x84 gives 28 * 256 + 132 =
    // 7300 mV, which shows the 75% image.
    const unsigned mV = unsigned(msg->data[2]) * 256 + msg->data[3];
    // The low-battery timer is stopped first, so a voltage that has recovered silences it. Only a
    // reading under 6250 turns it on again.
    form->timerLowBattery->SetEnabled(false);
    for (QWidget* image : {form->imageBattery0, form->imageBattery25, form->imageBattery50, form->imageBattery75,
                           form->imageBattery100})
        image->hide();
    if (mV > 7500) {
        form->imageBattery100->show();
    } else if (mV > 7000) {
        form->imageBattery75->show();
    } else if (mV > 6500) {
        form->imageBattery50->show();
    } else {
        // Below 6500 mV, both the 0% and the 25% images are shown.
        form->imageBattery0->show();
        form->imageBattery25->show();
        if (mV < 6250)
            form->timerLowBattery->SetEnabled(true);
    }
}

void ProcessDiscoverReply(TformMain* form, const TMsgRecord* msg)
{
    // The list is created even when the record is then rejected.
    if (!discoveryList)
        discoveryList = std::make_unique<std::vector<std::pair<std::string, uint32_t>>>();
    // A valid record holds two header bytes and then four bytes per repeater. Example: length 10
    // gives two entries, and length 9 is ignored.
    if (msg->length < 2 || (msg->length - 2) % 4 != 0)
        return;
    const uint8_t entries = uint8_t((msg->length - 2) / 4);
    for (unsigned k = 0; k < entries; ++k) {
        const uint8_t* e = msg->data + 2 + 4 * k;
        const uint32_t id = uint32_t(e[0]) * 4194304u + uint32_t(e[1]) * 65536u + uint32_t(e[2]) * 256u + e[3];
        const std::string text = RepeaterIdText(id);
        bool known = false;
        // Ids are compared by their display text, so a repeater that is repeated within a cycle is
        // kept once.
        for (const auto& entry : *discoveryList)
            known = known || entry.first == text;
        if (!known)
            discoveryList->emplace_back(text, id);
    }
    // A nonzero second byte means more batches follow. The list is only applied to the box after
    // the last batch.
    if (msg->data[1] != 0) {
        // The follow-up goes out from a record of its own: txMsg holds the
        // request that the retry timers may still resend.
        SendLocal(form, {msgHostTag, icDiscoverNext});
        form->LightTxLamp();
        return;
    }

    QListWidget* box = form->boxRepeaters;
    // Taking out the current row makes the list select its neighbour: the
    // selection is the user's, so it is put back or cleared here instead.
    QListWidgetItem* selected = box->currentItem() && box->currentItem()->isSelected() ? box->currentItem() : nullptr;
    bool selectedLeft = false;
    for (const auto& entry : *discoveryList) {
        const QString text = QString::fromStdString(entry.first);
        // Repeaters that are new to the box are added, and each keeps its numeric id under
        // Qt::UserRole.
        if (box->findItems(text, Qt::MatchExactly).isEmpty()) {
            auto* item = new QListWidgetItem(text);
            item->setData(Qt::UserRole, qint64(entry.second));
            box->addItem(item);
        }
    }
    for (int i = 0; i < box->count(); ++i) {
        const std::string text = box->item(i)->text().toStdString();
        bool listed = false;
        for (const auto& entry : *discoveryList)
            listed = listed || entry.first == text;
        if (!listed) {
            selectedLeft = selectedLeft || box->item(i) == selected;
            // The index steps back after a removal, so the item that moved into row i is checked
            // too.
            delete box->takeItem(i);
            --i;
        }
    }
    if (selectedLeft)
        box->setCurrentRow(-1);
    else if (selected && box->currentItem() != selected)
        box->setCurrentItem(selected);
    // The list is emptied for the next cycle. A repeater that no longer answers drops out of the
    // box on the next pass.
    discoveryList->clear();
    form->textRepeaters->setText(QString::fromStdString(GetLangString(form, 81, "Repeaters") + " (" +
                                                        std::to_string(box->count()) + ")"));
    if (box->currentRow() < 0 || !box->currentItem() || !box->currentItem()->isSelected())
        form->ClearRepeaterSelection();
}
