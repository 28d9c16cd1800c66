/*
 * Builds the requests sent to a repeater and sends them through the port, and parses and packs the
 * values they carry. Each reader turns window fields into a TRequest, or into nothing when the
 * input is out of range. The matching Queue function hands that to Send, which writes the host
 * tag, relay code, command and the selected repeater's three address bytes into form->txMsg;
 * QueueMsg then sends the frame, arms the link and reply timers and lights the transmit lamp.
 * RequestCanBeBuilt runs a Queue function with the shared dryRuns counter raised, so every reading
 * and size check runs but nothing is sent. The validators call the same value readers
 * (LowRfThresholdValue, SerialNumberValue, EcuNumberValue), so what passes a check is exactly what
 * is sent.
 */
#include "link/Requests.h"

#include "app/Languages.h"
#include "app/Main.h"
#include "link/Responses.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringDecoder>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

// Sends msg and arms the timers that wait on it. The link timer always runs for linkTimeoutMs. The
// reply timer runs only for a positive timeout and is stopped otherwise, so a request sent with 0
// waits on the link timer alone.
void QueueMsg(TformMain* form, TMsgRecord* msg, int32_t replyTimeoutMs)
{
    // With bit 0x2 of adminOptions set, the relay byte becomes icRelayChirp and a positive reply
    // timeout grows by 4000 ms. Send passes &form->txMsg, so this is the frame that goes out, and
    // Send's 1000 ms becomes 5000 ms.
    if (form->adminOptions & 0x2) {
        // Chirp-triggered transmissions: the repeater needs longer to answer.
        form->txMsg.data[1] = icRelayChirp;
        if (replyTimeoutMs > 0)
            replyTimeoutMs += 4000;
    }
    SendFrame(msg, form->portVigilator);
    form->StartLinkTimer(form->linkTimeoutMs);
    if (replyTimeoutMs > 0)
        form->StartReplyTimer(uint32_t(replyTimeoutMs));
    else
        form->StopReplyTimer();
    form->LightTxLamp();
}

// ============================================================== packed date and time

TPackedTime PackTime(const TClockTime& t)
{
    // Each field must fit its bit width: second and minute 6 bits, hour and day 5, weekday 3,
    // month 4. Nothing is masked, so a larger value would spill into the next field's bits.
    const unsigned sec = unsigned(t.second);
    const unsigned min = unsigned(t.minute);
    const unsigned hour = unsigned(t.hour);
    const unsigned dow = unsigned(t.dayOfWeek);
    const unsigned day = unsigned(t.day);
    const unsigned month = unsigned(t.month);
    // Low byte of year + 48 is year - 2000 for 2000..2255.
    const unsigned year = uint8_t(t.year + 48);
    // The 37 bits run up from byte 0's lowest bit: second at bit 0, minute at 6, hour at 12,
    // weekday at 17, day at 20, month at 25, year at 29. For 12:34:56, byte 0 is 56 | (34 << 6 &
    // 0xFF) = 0xB8 and byte 1 is 34 >> 2 | 12 << 4 = 0xC8. The year 2024 gives 2072, whose low
    // byte is 24.
    return TPackedTime{
        uint8_t(sec | min << 6),
        uint8_t(min >> 2 | hour << 4),
        uint8_t(hour >> 4 | dow << 1 | day << 4),
        uint8_t(day >> 4 | month << 1 | year << 5),
        uint8_t(year >> 3),
    };
}

// Undoes PackTime. The five bytes form one number with byte 0 least significant, and each field is
// masked out of its bit position, so the year comes back as 2000..2255.
TClockTime UnpackTime(const TPackedTime& packed)
{
    uint64_t v = 0;
    for (int i = 4; i >= 0; --i)
        v = v << 8 | packed[std::size_t(i)];
    TClockTime t;
    t.second = int(v & 0x3F);
    t.minute = int(v >> 6 & 0x3F);
    t.hour = int(v >> 12 & 0x1F);
    t.dayOfWeek = int(v >> 17 & 0x07);
    t.day = int(v >> 20 & 0x1F);
    t.month = int(v >> 25 & 0x0F);
    t.year = 2000 + int(v >> 29 & 0xFF);
    return t;
}

// Returns the local wall-clock time at `now`, moved by `hours` hours. dayOfWeek uses
// weekday::c_encoding, 0 for Sunday through 6 for Saturday.
TClockTime LocalClockTime(std::chrono::system_clock::time_point now, int hours)
{
    using namespace std::chrono;
    constexpr int64_t msPerDay = 86400000;
    const int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    // Seconds are rounded toward minus infinity, so the millisecond remainder used below is 0..999
    // before the epoch as well. For example, ms = -1 gives -1 s and a remainder of 999.
    const int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const time_t tt = time_t(seconds);
    tm local {};
    localtime_r(&tt, &local);

    // The local wall-clock reading as a plain count of milliseconds: the
    // offset moves the reading, with no second look at time zones.
    const sys_days date {year {local.tm_year + 1900} / month {unsigned(local.tm_mon + 1)} / day {unsigned(local.tm_mday)}};
    // The local date's days since the epoch times the milliseconds in a day, plus the local time
    // of day, plus the millisecond remainder.
    int64_t reading = int64_t(date.time_since_epoch().count()) * msPerDay +
                      ((int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + (ms - seconds * 1000);
    // The offset is a day fraction in single precision, so some offsets
    // land a millisecond short of the whole hour.
    const float offsetDays = float(hours) / 24.0f;
    // The offset is added to the local reading, not to UTC, so hours = 2 moves the local 10:00 to
    // 12:00.
    reading += std::llround(double(offsetDays) * double(msPerDay));

    // Splits the reading into days and time of day with floor division. A reading of -1 ms gives
    // day -1 and 86399999 ms, that is 31 December 1969 at 23:59:59, never a negative time of day.
    int64_t dayCount = reading / msPerDay;
    int64_t rest = reading % msPerDay;
    if (rest < 0) {
        rest += msPerDay;
        --dayCount;
    }
    const sys_days when {days {dayCount}};
    const year_month_day ymd {when};
    const int64_t secOfDay = rest / 1000;
    TClockTime t;
    t.year = int(ymd.year());
    t.month = int(unsigned(ymd.month()));
    t.day = int(unsigned(ymd.day()));
    t.dayOfWeek = int(weekday {when}.c_encoding());
    t.hour = int(secOfDay / 3600);
    t.minute = int(secOfDay / 60 % 60);
    t.second = int(secOfDay % 60);
    return t;
}

// ============================================================== value helpers

bool TextFitsRecord(const std::string& text)
{
    // WriteText appends a NUL to every text, so a text may not hold one of its own. The limit
    // counts the text without that appended NUL.
    return text.size() <= kMaxItemText && text.find('\0') == std::string::npos;
}

// Keeps only digits and '+', wherever they stand: "+44 (0)1234-567" becomes "+4401234567".
std::string FilterTelNumber(const std::string& text)
{
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '+')
            kept += c;
    return kept;
}

// The length is measured after filtering, as the number is sent. A filtered text can hold no NUL,
// so length is its only limit.
bool TelNumberFitsRecord(const std::string& text) { return FilterTelNumber(text).size() <= kMaxItemText; }

// Packs 0..99 as two decimal digits, so 59 becomes 0x59; values of 100 and above do not fit.
uint8_t BcdByte(int value) { return uint8_t((value / 10) << 4 | value % 10); }

std::string StripBlanks(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Bytes below 33 are the space and the control characters. UTF-8 bytes of other characters are
    // all 0x80 or above and are left alone.
    while (begin < end && uint8_t(text[begin]) < 33)
        ++begin;
    while (end > begin && uint8_t(text[end - 1]) < 33)
        --end;
    return text.substr(begin, end - begin);
}

std::string StripNumberBlanks(const std::string& text)
{
    // Also drops UTF-8 byte-order marks mixed among the leading blanks, in any order. A mark after
    // the number stays, so such a text does not parse.
    static const std::string_view kFeff = "\xEF\xBB\xBF";
    std::string_view rest = text;
    for (;;) {
        if (!rest.empty() && uint8_t(rest.front()) < 33)
            rest.remove_prefix(1);
        else if (rest.substr(0, kFeff.size()) == kFeff)
            rest.remove_prefix(kFeff.size());
        else
            break;
    }
    return StripBlanks(std::string(rest));
}

std::optional<double> ParseDecimalText(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no leading '+', so one '+' is skipped, but not a lone '+' and not one
    // followed by another sign. "+5" reads as 5, while "+-5" and "+" fail.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    double value = 0;
    // The general format accepts fixed and exponent notation with '.', whatever the locale. An
    // overflowing number reports an error, and "inf" or "nan", which from_chars reads, fail the
    // finiteness test.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || first == last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int64_t> ParseIntegerText(std::string_view text, int base)
{
    const std::string stripped = StripNumberBlanks(std::string(text));
    std::string_view digits = stripped;
    bool negative = false;
    // A sign is taken only in base 10. Hexadecimal text must be bare digits, in either case.
    if (base == 10 && !digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (base != 10 && base != 16)
        return std::nullopt;
    // Into an unsigned type from_chars takes digits alone (no sign, blank or
    // "0x"), so a text that is not wholly consumed is not a number.
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // The limit for negatives is one higher, so -9223372036854775808 is accepted. 0 - magnitude
    // wraps in unsigned arithmetic and converts back to that value.
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

// Writes the stripped text back into the field even when called only for a check (validator or dry
// run), so reading the field changes the edit. An empty field reads 0, and a text that is not a
// number gives notANumber.
float GpsFieldValue(QLineEdit* edit, double notANumber)
{
    const std::string stripped = StripBlanks(edit->text().toStdString());
    // Written back whole: fromStdString would drop a leading U+FEFF.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    edit->setText(decode(stripped));
    // The field keeps a leading byte-order mark (shown as U+FEFF), but the number is read without
    // it.
    const std::string text = StripNumberBlanks(stripped);
    if (text.empty())
        return 0.0f;
    // The double is narrowed to float here, so 90.000000001 becomes 90.0f and passes the latitude
    // range.
    return float(ParseDecimalText(text).value_or(notANumber));
}

namespace {

using Bytes = std::vector<uint8_t>;

// A request without its relay header: the command and what follows the address.
struct TRequest {
    // The command byte, sent at data[2].
    uint8_t command;
    // Sent from data[6], after the three address bytes.
    Bytes data;
};

// Dry runs under way (RequestCanBeBuilt): while there is one, a builder
// checks its input and sends nothing.
int dryRuns = 0;

// The text of an edit in the code page; empty when a character has no code.
std::optional<std::string> CodePageText(const QLineEdit* edit) { return platform::ToWindows1252(edit->text()); }

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
std::string Text(const QComboBox* combo) { return combo->currentText().toStdString(); }

// The chosen list position when it lies in first..last; a list with nothing
// chosen (-1) never does.
std::optional<int> Choice(const QComboBox* combo, int first, int last)
{
    const int index = combo->currentIndex();
    if (index < first || index > last)
        return std::nullopt;
    return index;
}

// Sets bit i for ticked box i and skips missing boxes: boxes 0 and 2 ticked give 0x05.
uint8_t DayMask(const std::array<QCheckBox*, 7>& boxes)
{
    uint8_t mask = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i] && boxes[i]->isChecked())
            mask |= uint8_t(1u << i);
    return mask;
}

std::optional<TRequest> Write(uint8_t code, const Bytes& value)
{
    // A write of item `code` is the code, a zero byte, the value's length and then the value. A
    // two-byte value a, b goes as code, 0x00, 0x02, a, b.
    TRequest request {rcWriteItem, {code, 0x00, uint8_t(value.size())}};
    request.data.insert(request.data.end(), value.begin(), value.end());
    return request;
}

std::optional<TRequest> WriteText(uint8_t code, const std::optional<std::string>& text)
{
    // Refuses a text that had no code-page form, is too long or holds a NUL. Otherwise the text
    // goes with a NUL, and the length byte counts that NUL.
    if (!text || !TextFitsRecord(*text))
        return std::nullopt;
    Bytes value(text->begin(), text->end());
    value.push_back(0x00);
    return Write(code, value);
}

std::optional<TRequest> WriteTime(uint8_t code, const QComboBox* hour, const QComboBox* minute)
{
    // Takes hours 0..23 and minutes 0..59 as BCD bytes, so 07:45 goes as 0x07, 0x45. A list with
    // nothing chosen refuses the request.
    const auto h = Choice(hour, 0, 23);
    const auto m = Choice(minute, 0, 59);
    if (!h || !m)
        return std::nullopt;
    return Write(code, {BcdByte(*h), BcdByte(*m)});
}

// Fills txMsg, sends it and shows the status text: true. A refused request
// (and any request during a dry run) leaves txMsg and the timers as they were.
bool Send(TformMain* form, const std::optional<TRequest>& request, int textId, const std::string& english,
          const std::string& suffix = {})
{
    // The six header bytes plus the data must fit the record. This check runs in dry runs too, so
    // a request that would overflow fails the input check.
    if (!request || 6 + request->data.size() > std::size_t(kMaxMsgData))
        return false;
    // A dry run stops after every check, before txMsg, the timers or the status line are touched.
    if (dryRuns > 0)
        return true;
    TMsgRecord& msg = form->txMsg;
    msg.data[0] = msgHostTag;
    msg.data[1] = icRelay;
    msg.data[2] = request->command;
    msg.data[3] = form->repeaterAddr[0];
    msg.data[4] = form->repeaterAddr[1];
    msg.data[5] = form->repeaterAddr[2];
    std::copy(request->data.begin(), request->data.end(), msg.data + 6);
    msg.length = uint16_t(6 + request->data.size());
    // Waits 1000 ms for the reply, or 5000 ms in chirp mode (see QueueMsg).
    QueueMsg(form, &form->txMsg, 1000);
    form->SetStatusText("  " + GetLangString(form, textId, english) + suffix);
    return true;
}

// Status-line suffix: " #7" for 7.
std::string Number(unsigned value) { return " #" + std::to_string(value); }

// ---- readers of the table entries' values

std::optional<TRequest> ReadGsmBand(TformMain* form, uint8_t code)
{
    const auto band = Choice(form->comboGsmBand, 0, 3);
    if (!band)
        return std::nullopt;
    return Write(code, {uint8_t(*band)});
}

std::optional<TRequest> ReadRegion(TformMain* form, uint8_t)
{
    const auto region = Choice(form->comboRegion, 0, int(regionCodes.size()) - 1);
    if (!region)
        return std::nullopt;
    // The region goes as a command of its own, carrying the code that regionCodes holds at the
    // chosen position. The table entry's code is not used.
    return TRequest {rcRegion, {regionCodes[std::size_t(*region)]}};
}

void PutFloat(Bytes& bytes, float value)
{
    // Sends the float's bit pattern, most significant byte first, so 1.0f goes as 3F 80 00 00.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(bits >> shift));
}

std::optional<TRequest> ReadGpsCoordinates(TformMain* form, uint8_t code)
{
    const float latitude = GpsFieldValue(form->editGpsLat);
    const float longitude = GpsFieldValue(form->editGpsLong);
    // A number beyond single precision would go out as infinity.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return std::nullopt;
    Bytes value;
    PutFloat(value, latitude);
    PutFloat(value, longitude);
    return Write(code, value);
}

std::optional<TRequest> ReadPatrolTime(TformMain* form, uint8_t code)
{
    return WriteTime(code, form->comboPatrolHour, form->comboPatrolMinute);
}

std::optional<TRequest> ReadRetryTime(TformMain* form, uint8_t code)
{
    return WriteTime(code, form->comboRetryHour, form->comboRetryMinute);
}

std::optional<TRequest> ReadReportTime(TformMain* form, uint8_t code)
{
    return WriteTime(code, form->comboReportHour, form->comboReportMinute);
}

std::optional<TRequest> ReadPatrolDuration(TformMain* form, uint8_t code)
{
    // Ten-second steps from 10 s; 250 s is the most a byte holds.
    const auto step = Choice(form->comboPatrolDuration, 0, 24);
    if (!step)
        return std::nullopt;
    // Position 0 sends 10 and position 24 sends 250.
    return Write(code, {uint8_t((*step + 1) * 10)});
}

std::optional<TRequest> ReadPatrolDays(TformMain* form, uint8_t code)
{
    return Write(code, {DayMask(form->patrolDayBoxes)});
}

std::optional<TRequest> ReadReportDays(TformMain* form, uint8_t code)
{
    return Write(code, {DayMask(form->reportDayBoxes)});
}

std::optional<TRequest> ReadHistogramDays(TformMain* form, uint8_t code)
{
    return Write(code, {DayMask(form->histDayBoxes)});
}

std::optional<TRequest> ReadHostTel(TformMain* form, uint8_t code)
{
    // Only the digits and '+' of the list's text are sent. An empty result still builds, as a lone
    // NUL.
    return WriteText(code, FilterTelNumber(Text(form->comboHostTel)));
}

std::optional<TRequest> ReadEngineerTel(TformMain* form, uint8_t code)
{
    return WriteText(code, FilterTelNumber(Text(form->comboEngineerTel)));
}

std::optional<TRequest> ReadSimTel(TformMain* form, uint8_t code)
{
    return WriteText(code, FilterTelNumber(Text(form->editSimNumber)));
}

std::optional<TRequest> ReadReportStagger(TformMain* form, uint8_t code)
{
    // Both positions go as they stand: 0..4 digits and 0..30 seconds.
    const auto digits = Choice(form->comboStaggerDigits, 0, 4);
    const auto seconds = Choice(form->comboStaggerTime, 0, 30);
    if (!digits || !seconds)
        return std::nullopt;
    return Write(code, {uint8_t(*digits), uint8_t(*seconds)});
}

std::optional<TRequest> ReadAlarmSetting(TformMain* form, uint8_t code)
{
    const auto choice = Choice(form->comboLeakAlarm, 0, int(alarmReportCodes.size()) - 1);
    if (!choice)
        return std::nullopt;
    // The position picks a code from alarmReportCodes; the position itself is not sent.
    return Write(code, {uint8_t(alarmReportCodes[std::size_t(*choice)])});
}

std::optional<TRequest> ReadLowRfThreshold(TformMain* form, uint8_t code)
{
    const auto threshold = LowRfThresholdValue(form);
    if (!threshold)
        return std::nullopt;
    return Write(code, {*threshold});
}

std::optional<TRequest> ReadAlarmEnables(TformMain* form, uint8_t code)
{
    // Each ticked box sets its bit. With none ticked a zero byte is written, so this request
    // always builds.
    uint8_t bits = 0;
    if (form->boxLowVantBat->isChecked())
        bits |= aeLowVantBat;
    if (form->boxLowVantRf->isChecked())
        bits |= aeLowVantRf;
    if (form->boxLowKvtBat->isChecked())
        bits |= aeLowKvtBat;
    if (form->boxChangeViaSms->isChecked())
        bits |= aeChangeViaSms;
    return Write(code, {bits});
}

std::optional<TRequest> ReadRxWindowDuration(TformMain* form, uint8_t code)
{
    const auto position = Choice(form->comboSmsRxDuration, 0, 254);
    if (!position)
        return std::nullopt;
    // Positions 0..254 go as 1..255, so zero is never sent.
    return Write(code, {uint8_t(*position + 1)});
}

std::optional<TRequest> ReadEcuNumber(TformMain* form, uint8_t code)
{
    const auto ecu = EcuNumberValue(form);
    if (!ecu)
        return std::nullopt;
    // Most significant byte first: 0xBEEF goes as 0xBE, 0xEF.
    return Write(code, {uint8_t(*ecu >> 8), uint8_t(*ecu)});
}

std::optional<TRequest> ReadSerialNumber(TformMain* form, uint8_t code)
{
    const auto serial = SerialNumberValue(form);
    if (!serial)
        return std::nullopt;
    // Three bytes, most significant first: 9247 goes as 0x00, 0x24, 0x1F. 12999999 is below
    // 0xFFFFFF, so every accepted number fits.
    return Write(code, {uint8_t(*serial >> 16), uint8_t(*serial >> 8), uint8_t(*serial)});
}

// These texts go in the code page and are refused when a character has no code there.
std::optional<TRequest> ReadApn(TformMain* form, uint8_t code) { return WriteText(code, CodePageText(form->editApn)); }
std::optional<TRequest> ReadGprsUser(TformMain* form, uint8_t code) { return WriteText(code, CodePageText(form->editGprsUser)); }
std::optional<TRequest> ReadGprsPass(TformMain* form, uint8_t code) { return WriteText(code, CodePageText(form->editGprsPass)); }
std::optional<TRequest> ReadFtpHost(TformMain* form, uint8_t code) { return WriteText(code, CodePageText(form->editFtpHost)); }
std::optional<TRequest> ReadFtpUser(TformMain* form, uint8_t code) { return WriteText(code, CodePageText(form->editFtpUser)); }
std::optional<TRequest> ReadFtpPass(TformMain* form, uint8_t code) { return WriteText(code, CodePageText(form->editFtpPass)); }
std::optional<TRequest> ReadFtpFolder(TformMain* form, uint8_t code) { return WriteText(code, CodePageText(form->editFtpFolder)); }

std::optional<TRequest> ReadEcuOptionsF2(TformMain* form, uint8_t code)
{
    const uint8_t value = form->radioGprs->isChecked() ? eoGprsReporting : 0x00;
    // Sends the item code, a zero byte, then eoGprsReporting or 0 as the radio stands, then
    // eoGprsReporting again. It builds in every state of the radio.
    return TRequest {rcService, {code, 0x00, value, eoGprsReporting}};
}

std::optional<int> ReportFormatChoice(TformMain* form) { return Choice(form->comboReportFormat, 0, 3); }

} // namespace

// Accepts a decimal 0..255 with blanks around it. Anything else, or a text that is not a number,
// gives nothing.
std::optional<uint8_t> LowRfThresholdValue(TformMain* form)
{
    const auto value = ParseIntegerText(Text(form->editLowRfThresh), 10);
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return uint8_t(*value);
}

std::optional<uint32_t> SerialNumberValue(TformMain* form)
{
    const auto value = ParseIntegerText(Text(form->editSerialNum), 10);
    // Accepts 0..12999999. A larger, negative or non-numeric text gives nothing.
    if (!value || *value < 0 || *value >= 13000000)
        return std::nullopt;
    return uint32_t(*value);
}

std::optional<uint16_t> EcuNumberValue(TformMain* form)
{
    if (form->boxEcuUsesSerial->isChecked()) {
        uint32_t serial;
        if (form->boxSerialNum->isChecked()) {
            // A serial number that is not one gives no ECU number (never 0000).
            const auto typed = SerialNumberValue(form);
            if (!typed)
                return std::nullopt;
            serial = *typed;
        } else {
            // Takes the selected repeater's address as one number, its first byte most
            // significant.
            serial = uint32_t(form->repeaterAddr[0]) << 16 | uint32_t(form->repeaterAddr[1]) << 8 | form->repeaterAddr[2];
        }
        // The last four decimal digits, read as hexadecimal digits.
        uint32_t rest = serial % 10000;
        uint16_t value = 0;
        // Each of the four decimal digits becomes one hex digit: serial 1234567 keeps 4567 and
        // gives 0x4567.
        for (int shift = 0; shift < 16; shift += 4, rest /= 10)
            value = uint16_t(value | (rest % 10) << shift);
        return value;
    }
    // Hex digits without "0x", up to FFFF. In this mode the serial-number boxes play no part.
    const auto ecu = ParseIntegerText(Text(form->editEcuNum), 16);
    if (!ecu || *ecu > 0xFFFF)
        return std::nullopt;
    return uint16_t(*ecu);
}

// ============================================================== configuration writes

bool QueueGsmBand(TformMain* form, uint8_t code) { return Send(form, ReadGsmBand(form, code), 190, "Queueing GSM Band"); }

bool QueueTime(TformMain* form, uint8_t hours)
{
    // The byte is an offset in hours taken as signed, so 0xFF is -1. The value ciUseTimeZone
    // instead uses the time-zone spinner's value.
    int offset = int8_t(hours);
    if (hours == ciUseTimeZone)
        offset = int16_t(form->spinnerTimeZone->value());
    // The clock is read when the request is built, so a dry run reads it too and keeps nothing.
    const TPackedTime packed = PackTime(LocalClockTime(platform::WallClockNow(), offset));
    return Send(form, TRequest {rcSetClock, Bytes(packed.begin(), packed.end())}, 191, "Queueing Time");
}

bool QueueRegion(TformMain* form, uint8_t code) { return Send(form, ReadRegion(form, code), 192, "Queueing Region"); }

bool QueueGpsCoordinates(TformMain* form, uint8_t code)
{
    return Send(form, ReadGpsCoordinates(form, code), 193, "Queueing GPS Co-ordinates");
}

bool QueuePatrolTime(TformMain* form, uint8_t code)
{
    return Send(form, ReadPatrolTime(form, code), 194, "Queueing Patrol Time");
}

bool QueuePatrolRetryTime(TformMain* form, uint8_t code)
{
    return Send(form, ReadRetryTime(form, code), 195, "Queueing Patrol Retry Time");
}

bool QueuePatrolDuration(TformMain* form, uint8_t code)
{
    return Send(form, ReadPatrolDuration(form, code), 196, "Queueing Patrol Duration");
}

bool QueuePatrolDays(TformMain* form, uint8_t code)
{
    return Send(form, ReadPatrolDays(form, code), 197, "Queueing Patrol Days");
}

bool QueueHostTelNumber(TformMain* form, uint8_t code)
{
    return Send(form, ReadHostTel(form, code), 198, "Queueing Host Telephone Number");
}

bool QueueReportTime(TformMain* form, uint8_t code)
{
    return Send(form, ReadReportTime(form, code), 199, "Queueing Report Time");
}

bool QueueReportStagger(TformMain* form, uint8_t code)
{
    return Send(form, ReadReportStagger(form, code), 200, "Queueing Report Stagger Data");
}

bool QueueReportDays(TformMain* form, uint8_t code)
{
    return Send(form, ReadReportDays(form, code), 201, "Queueing Report Days");
}

bool QueueHistogramOptions(TformMain* form, uint8_t code)
{
    return Send(form, ReadHistogramDays(form, code), 202, "Queueing Histogram Options");
}

bool QueueAlarmSetting(TformMain* form, uint8_t code)
{
    return Send(form, ReadAlarmSetting(form, code), 203, "Queueing Alarm Setting");
}

bool QueueLowRfThreshold(TformMain* form, uint8_t code)
{
    return Send(form, ReadLowRfThreshold(form, code), 204, "Queueing Low RF Alarm Threshold");
}

bool QueueAlarmEnables(TformMain* form, uint8_t code)
{
    return Send(form, ReadAlarmEnables(form, code), 205, "Queueing Alarm-Enable Settings");
}

bool QueueClearDatabase(TformMain* form, uint8_t)
{
    // The item code is not used; the request carries one fixed byte.
    return Send(form, TRequest {rcClearDb, {0xED}}, 206, "Queueing Clear Database Message");
}

bool QueueEraseDebugCounter(TformMain* form, uint8_t code)
{
    // Zeroes debug counter `code` by writing two zero bytes to it. The status line names the
    // counter, " #3" for 3.
    return Send(form, Write(code, {0x00, 0x00}), 207, "Queueing Erase Debug Counter", Number(code));
}

bool QueueEraseBuffer(TformMain* form, uint8_t logIndex)
{
    return Send(form, TRequest {rcEraseBuffer, {logIndex}}, 208, "Queueing Erase Buffer", Number(logIndex));
}

bool QueueEngineerTelNumber(TformMain* form, uint8_t code)
{
    return Send(form, ReadEngineerTel(form, code), 209, "Queueing Engineer's Telephone Number");
}

bool QueueRxWindowDuration(TformMain* form, uint8_t code)
{
    return Send(form, ReadRxWindowDuration(form, code), 210, "Queueing Receive Window Duration");
}

bool QueueEcuNumber(TformMain* form, uint8_t code) { return Send(form, ReadEcuNumber(form, code), 211, "Queueing ECU Number"); }

bool QueueSerialNumber(TformMain* form, uint8_t code)
{
    return Send(form, ReadSerialNumber(form, code), 212, "Queueing Serial Number");
}

bool QueueApn(TformMain* form, uint8_t code) { return Send(form, ReadApn(form, code), 292, "Queueing Access Point Name"); }

bool QueueGprsUsername(TformMain* form, uint8_t code)
{
    return Send(form, ReadGprsUser(form, code), 293, "Queueing GPRS Username");
}

bool QueueGprsPassword(TformMain* form, uint8_t code)
{
    return Send(form, ReadGprsPass(form, code), 294, "Queueing GPRS Password");
}

bool QueueFtpHost(TformMain* form, uint8_t code) { return Send(form, ReadFtpHost(form, code), 295, "Queueing FTP Host Name"); }

bool QueueFtpUserId(TformMain* form, uint8_t code) { return Send(form, ReadFtpUser(form, code), 296, "Queueing FTP User ID"); }

bool QueueFtpPassword(TformMain* form, uint8_t code)
{
    return Send(form, ReadFtpPass(form, code), 297, "Queueing FTP Password");
}

bool QueueFtpFolder(TformMain* form, uint8_t code) { return Send(form, ReadFtpFolder(form, code), 307, "Queueing FTP Folder"); }

bool QueueSimTelNumber(TformMain* form, uint8_t code)
{
    return Send(form, ReadSimTel(form, code), 298, "Queueing SIM Telephone Number");
}

bool QueueEcuOptionsStep(TformMain* form, uint8_t)
{
    // The report format goes into the byte whenever its box is ticked or its
    // entry is the one being sent; with nothing chosen there is no format.
    const int32_t index = form->itemIndex;
    // True when the entry being sent is the report-format one. ValidateEntryInput sets itemIndex
    // before a dry run, as a send does.
    const bool formatEntry =
        index >= 0 && index < kConfigItemCount && form->configItems[size_t(index)].box == form->boxReportFormat;
    const auto format = ReportFormatChoice(form);
    // A missing format blocks only when the format is wanted. A send for the LNA alone goes on
    // without one.
    if (!format && (formatEntry || form->boxReportFormat->isChecked()))
        return false;
    // This branch needs both boxes ticked during a configuration run. The format box is ticked, so
    // the check above has ensured a format is chosen and *format holds a value.
    if (form->opState == osConfigItems && form->boxLowNoiseAmp->isChecked() && form->boxReportFormat->isChecked()) {
        // Both fields are known: write the byte without reading it first.
        uint8_t options = eoEcuActive | uint8_t(*format << eoReportFormatShift);
        // The LNA bit is set only when its enabling radio is chosen; otherwise it is written
        // clear.
        if (form->radioEnableLna->isChecked())
            options |= eoLowNoiseAmp;
        return QueueEcuOptions(form, options);
    }
    // One field only: read the byte, and let its reply merge the field in.
    if (!QueueCheckOptions(form))
        return false;
    // Only a real send during a configuration run moves opState on. A dry run, or a send outside
    // the run, leaves it as it was.
    if (dryRuns == 0 && form->opState == osConfigItems)
        form->opState = osCheckOptions;
    return true;
}

bool QueueEcuOptionsF2(TformMain* form, uint8_t code)
{
    return Send(form, ReadEcuOptionsF2(form, code), 218, "Queueing ECU Options");
}

// ============================================================== input checks

bool RequestCanBeBuilt(TformMain* form, TConfigRequestEvent request, uint8_t code)
{
    // Raises dryRuns for the call and lowers it on every exit, an exception included. Being a
    // counter rather than a flag, it lets dry runs nest.
    struct DryRun {
        DryRun() { ++dryRuns; }
        ~DryRun() { --dryRuns; }
        DryRun(const DryRun&) = delete;
        DryRun& operator=(const DryRun&) = delete;
    } dryRun;
    // The Queue function's own result is the answer. It is false when its reader refused the input
    // or the record would overflow.
    return request(form, code);
}

// ============================================================== other requests

bool QueueEcuOptions(TformMain* form, uint8_t options)
{
    // Writes the whole options byte to item ciEcuOptions, replacing every field in it.
    return Send(form, Write(ciEcuOptions, {options}), 218, "Queueing ECU Options");
}

bool QueueCheckOptions(TformMain* form)
{
    // Reads item ciEcuOptions, so its fields can be merged with one changed field.
    return Send(form, TRequest {rcReadItem, {ciEcuOptions}}, 222, "Checking existing options");
}

bool QueueConfigRequest(TformMain* form, uint8_t item)
{
    return Send(form, TRequest {rcReadItem, {item}}, 219, "Queueing configuration request", Number(item));
}

bool QueueClockRequest(TformMain* form, uint8_t)
{
    return Send(form, TRequest {rcReadClock, {}}, 220, "Queueing clock request");
}

bool QueueSleep(TformMain* form) { return Send(form, TRequest {rcEcuState, {esSleep, 0x55}}, 213, "Queueing Sleep command"); }

bool QueueStartPatrol(TformMain* form)
{
    // The patrol length in seconds, taken from rfTestPatrolSeconds as one byte.
    return Send(form, TRequest {rcEcuState, {esStartPatrol, form->rfTestPatrolSeconds}}, 214, "Queueing Start Patrol");
}

bool QueueGsmNetworkRequest(TformMain* form, uint8_t logOn)
{
    // A nonzero logOn picks one of two action bytes, zero picks the other.
    const uint8_t action = logOn ? 0x10 : 0x1F;
    return Send(form, TRequest {rcEcuState, {esGsmNetwork, action}}, 216, "Queueing GSM network request");
}

bool QueueDatabaseRequest(TformMain* form)
{
    return Send(form, TRequest {rcDbRequest, {}}, 215, "Queueing database requests");
}

bool QueueReadDatabaseEntry(TformMain* form, uint8_t index)
{
    return Send(form, TRequest {rcReadDbEntry, {index}}, 221, "Reading database entry", Number(index));
}

bool QueueTestSms(TformMain* form)
{
    // The destination goes without a NUL: it is the last thing in the record.
    const std::string digits = FilterTelNumber(Text(form->comboTestTel));
    // The record must hold the six header bytes, the leading 0x00 and the digits. The digits are
    // bounded only by the record, not by kMaxItemText.
    if (7 + digits.size() > std::size_t(kMaxMsgData))
        return false;
    TRequest request {rcTest, {0x00}};
    request.data.insert(request.data.end(), digits.begin(), digits.end());
    return Send(form, request, 217, "Queueing Test SMS");
}

bool QueueFtpTest(TformMain* form) { return Send(form, TRequest {rcTest, {0x02}}, 299, "Queueing FTP Connection Test"); }

bool QueueReadRequest(TformMain* form, uint8_t logIndex, uint8_t entryIndex)
{
    // The status line ends with the entry index after a blank, for example " 5".
    return Send(form, TRequest {rcReadDebugLog, {logIndex, entryIndex}}, 268, "Queueing read request",
         " " + std::to_string(entryIndex));
}

// Sends straight to the port, without QueueMsg or Send. txMsg, the link and reply timers and the
// transmit lamp stay as they are, and the chirp relay is used whatever adminOptions holds.
void SendRssiRequest(TformMain* form)
{
    TMsgRecord msg;
    msg.data[0] = msgHostTag;
    msg.data[1] = icRelayChirp;
    msg.data[2] = rcRssi;
    msg.data[3] = form->repeaterAddr[0];
    msg.data[4] = form->repeaterAddr[1];
    msg.data[5] = form->repeaterAddr[2];
    msg.data[6] = 0x00;
    // The six header bytes and one zero byte.
    msg.length = 7;
    SendFrame(&msg, form->portVigilator);
}
