/*
 * Keeps the configuration page's own rules: one telephone book held as the same list by four
 * combos, each paired with a button whose caption says whether a click adds or deletes the shown
 * number; weekday boxes whose Every Day box locks them while remembering the chosen days; and a
 * Clear All box that does the same for fourteen clearing boxes, remembering them in debugCounters.
 * WireConfigPage must run once before any of this reacts to the user: key presses and label clicks
 * come through an event filter, the rest through signals. Every handler runs inside
 * platform::Guarded.
 */
#include "app/ConfigPage.h"

#include "app/Main.h"
#include "link/Requests.h"
#include "platform/ExceptionDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QValidator>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringDecoder>
#include <array>
#include <unordered_set>

namespace {

// btnHostNumClick compares the button's caption with this exact text; any other caption means
// delete mode.
const char* const kAddCaption = "Add to List";

// Index i here and in PhoneButtons belong together (host, engineer, test, alarm); ComboOfButton
// and ButtonOfCombo depend on both orders matching.
std::array<QComboBox*, 4> PhoneCombos(TformMain* form)
{
    return {form->comboHostTel, form->comboEngineerTel, form->comboTestTel, form->comboAlarmTel};
}

std::array<QPushButton*, 4> PhoneButtons(TformMain* form)
{
    return {form->btnHostNum, form->btnEngNum, form->btnTestNum, form->btnAlarmNum};
}

// Null for a button that is not one of the four; the click handler then does nothing.
QComboBox* ComboOfButton(TformMain* form, const QPushButton* button)
{
    const auto buttons = PhoneButtons(form);
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == button)
            return PhoneCombos(form)[i];
    return nullptr;
}

QPushButton* ButtonOfCombo(TformMain* form, const QComboBox* combo)
{
    const auto combos = PhoneCombos(form);
    for (size_t i = 0; i < combos.size(); ++i)
        if (combos[i] == combo)
            return PhoneButtons(form)[i];
    return nullptr;
}

// Puts a combo's edit text back whole. A loaded text may be longer than the
// field's typing limit (its limit was raised while it is so); the list change
// that replaced it has lowered the limit again, and setEditText would cut it.
void RestoreEditText(QComboBox* combo, const QString& text)
{
    // Only raises the limit, never lowers it, so a short text leaves the typing limit of
    // WireConfigPage in place.
    if (QLineEdit* edit = combo->lineEdit(); edit && text.size() > edit->maxLength())
        edit->setMaxLength(int(text.size()));
    combo->setEditText(text);
}

// Changing a combo's list must not change what its edit field shows.
template <class F>
void KeepingEditText(QComboBox* combo, F&& change)
{
    // Example: an empty combo showing a typed "123" gets items; the combo selects item 0 and shows
    // it, so the index is set back to -1 and "123" is put back.
    const QString text = combo->currentText();
    const int index = combo->currentIndex();
    change();
    if (combo->currentIndex() != index && index < combo->count())
        combo->setCurrentIndex(index);
    if (combo->currentText() != text)
        RestoreEditText(combo, text);
}

// Bit i is box i, so Sunday and Tuesday ticked give 1 + 4 = 5; a null box leaves its bit 0, and
// seven boxes never reach bit 7.
uint8_t GetMask(const std::array<QCheckBox*, 7>& boxes)
{
    uint8_t mask = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i] != nullptr && boxes[i]->isChecked())
            mask |= uint8_t(1u << i);
    return mask;
}

// Bits above bit 6 of the mask are ignored.
void SetMask(const std::array<QCheckBox*, 7>& boxes, uint32_t mask)
{
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i] != nullptr)
            boxes[i]->setChecked((mask >> i) & 1u);
}

void EveryDayClick(QCheckBox* everyDay, const std::array<QCheckBox*, 7>& boxes, uint32_t& remembered)
{
    // The days must be remembered before all seven are ticked, or the remembered mask would always
    // be 127.
    if (everyDay->isChecked()) {
        remembered = GetMask(boxes);
        for (QCheckBox* box : boxes) {
            box->setChecked(true);
            box->setEnabled(false);
        }
    } else {
        for (QCheckBox* box : boxes)
            box->setEnabled(true);
        SetMask(boxes, remembered);
    }
}

std::array<QCheckBox*, 14> DebugClearBoxes(TformMain* form)
{
    // This order is the bit order of GetDebugClearMask and of debugCounters.
    return {form->boxClearSmsSuccess, form->boxClearSmsFail,    form->boxClearCc1100,
            form->boxClearLogonFail,  form->boxClearSimFail,    form->boxClearModemFail,
            form->boxClearSmsRx,      form->boxClearSMSSuccLog, form->boxClearSmsFailLog,
            form->boxClearCc1100FailLog, form->boxClearLogonFailLog, form->boxClearSimFailLog,
            form->boxClearModemFailLog, form->boxClearRxSmsLog};
}

// Key presses in the telephone combos and clicks on the Clear All label.
class ConfigPageFilter : public QObject {
public:
    explicit ConfigPageFilter(TformMain* form) : QObject(form), form_(form) {}

    // Always returns false, so the combos, their edit fields and the label still handle every
    // event themselves.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            // Typed characters only, as a key press of the list's edit field;
            // the key itself goes on unchanged. Tab types nothing: it moves
            // the focus on.
            const auto* key = static_cast<QKeyEvent*>(event);
            // A key that yields no text, such as a modifier alone, leaves the button's mode as it
            // is.
            if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
                for (QComboBox* combo : PhoneCombos(form_))
                    if (watched == combo || watched == combo->lineEdit())
                        platform::Guarded([this, combo] { comboHostTelKeyPress(form_, combo); });
        } else if (event->type() == QEvent::MouseButtonRelease && watched == form_->textClearAll) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left-button release inside the label counts; pressing on it and releasing
            // outside does nothing.
            if (mouse->button() == Qt::LeftButton && form_->textClearAll->rect().contains(mouse->position().toPoint()))
                platform::Guarded([this] { textClearAllClick(form_); });
        }
        return false;
    }

private:
    TformMain* form_;
};

// Turns what is typed into upper case; accepts everything else as it is.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// ---------------------------------------------------------------- telephone book

std::string GetPhoneListItem(TformMain* form, uint16_t index)
{
    // A uint16_t index can name entries 0 to 65535, which is why the book stops at kPhoneBookLimit
    // entries.
    if (index >= form->comboHostTel->count())
        return "";
    return form->comboHostTel->itemText(index).toStdString();
}

void AddNumberToLists(TformMain* form, const std::string& number)
{
    AddNumbersToLists(form, {number});
}

std::unordered_set<std::string> BookNumbers(TformMain* form)
{
    std::unordered_set<std::string> numbers;
    // comboHostTel stands for all four lists, which hold the same numbers in the same order.
    for (int i = 0; i < form->comboHostTel->count(); ++i)
        numbers.insert(StripNumberBlanks(form->comboHostTel->itemText(i).toStdString()));
    return numbers;
}

QString WholeText(const std::string& utf8)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(utf8);
}

void AddNumbersToLists(TformMain* form, const std::vector<std::string>& numbers)
{
    // One pass over the book, then a set: a book of tens of thousands of
    // numbers loads in linear time.
    std::unordered_set<std::string> present = BookNumbers(form);
    // The limit counts the numbers already in the book plus those waiting here, and the first
    // number over it ends the whole batch.
    QStringList added;
    for (const std::string& number : numbers) {
        if (size_t(form->comboHostTel->count() + added.size()) >= kPhoneBookLimit)
            break;
        std::string wanted = StripNumberBlanks(number);
        // Blanks alone are no number.
        if (!wanted.empty() && present.insert(std::move(wanted)).second)
            added.push_back(WholeText(number));
    }
    if (added.isEmpty())
        return;
    for (QComboBox* combo : PhoneCombos(form))
        KeepingEditText(combo, [combo, &added] { combo->addItems(added); });
}

void RemoveNumberFromLists(TformMain* form, const std::string& number)
{
    const QString wanted = WholeText(number);
    int index = 0;
    // The match is exact, blanks included, unlike the stripped comparison used when adding; the
    // index found in the host list is removed from all four.
    while (index < form->comboHostTel->count() && form->comboHostTel->itemText(index) != wanted)
        ++index;
    if (index >= form->comboHostTel->count())
        return;
    for (QComboBox* combo : PhoneCombos(form)) {
        if (index >= combo->count())
            continue;
        const QString text = combo->currentText();
        combo->removeItem(index);
        // Removing the selected item changes the shown text, so the text is put back whole.
        if (combo->currentText() != text)
            RestoreEditText(combo, text);
    }
}

void btnHostNumClick(TformMain* form, QPushButton* sender)
{
    QComboBox* combo = ComboOfButton(form, sender);
    if (combo == nullptr)
        return;
    // The shown text is used exactly as it is; only an empty text stops the click.
    const std::string number = combo->currentText().toStdString();
    if (number.empty())
        return;
    // Adding leaves the button in add mode; deleting returns it to add mode, because the shown
    // number is no longer in the book.
    if (sender->text() == kAddCaption) {
        AddNumberToLists(form, number);
    } else {
        RemoveNumberFromLists(form, number);
        SetAddToListButton(sender);
    }
}

void comboHostTelClick(TformMain* form, QComboBox* sender)
{
    // The picked number is in the book, so the next click of its button deletes it.
    if (QPushButton* button = ButtonOfCombo(form, sender))
        SetDeleteFromListButton(button);
}

void comboHostTelKeyPress(TformMain* form, QComboBox* sender)
{
    if (QPushButton* button = ButtonOfCombo(form, sender))
        SetAddToListButton(button);
}

// ---------------------------------------------------------------- day masks

uint8_t GetPatrolDaysMask(TformMain* form) { return GetMask(form->patrolDayBoxes); }
uint8_t GetReportDaysMask(TformMain* form) { return GetMask(form->reportDayBoxes); }
uint8_t GetHistDaysMask(TformMain* form) { return GetMask(form->histDayBoxes); }
void SetPatrolDaysMask(TformMain* form, uint8_t mask) { SetMask(form->patrolDayBoxes, mask); }
void SetReportDaysMask(TformMain* form, uint8_t mask) { SetMask(form->reportDayBoxes, mask); }
void SetHistDaysMask(TformMain* form, uint8_t mask) { SetMask(form->histDayBoxes, mask); }

void boxPatrolDailyClick(TformMain* form) { EveryDayClick(form->boxPatrolDaily, form->patrolDayBoxes, form->patrolDays); }
void boxReportDailyClick(TformMain* form) { EveryDayClick(form->boxReportDaily, form->reportDayBoxes, form->reportDays); }
void boxHistDailyClick(TformMain* form) { EveryDayClick(form->boxHistDaily, form->histDayBoxes, form->histDays); }

// ---------------------------------------------------------------- clear all debug data

uint32_t GetDebugClearMask(TformMain* form)
{
    uint32_t mask = 0;
    const auto boxes = DebugClearBoxes(form);
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]->isChecked())
            mask |= 1u << i;
    return mask;
}

void boxClearAllClick(TformMain* form)
{
    const auto boxes = DebugClearBoxes(form);
    // Same pattern as EveryDayClick; the ticks are stored before all fourteen are set, and the
    // "clear data" label is locked and unlocked with the boxes.
    if (form->boxClearAll->isChecked()) {
        form->debugCounters = GetDebugClearMask(form);
        for (QCheckBox* box : boxes) {
            box->setChecked(true);
            box->setEnabled(false);
        }
        form->labelClearData->setEnabled(false);
    } else {
        for (size_t i = 0; i < boxes.size(); ++i) {
            boxes[i]->setEnabled(true);
            boxes[i]->setChecked((form->debugCounters >> i) & 1u);
        }
        form->labelClearData->setEnabled(true);
    }
}

// Toggling the box fires its toggled signal, which runs boxClearAllClick, so a label click acts
// exactly like a click on the box.
void textClearAllClick(TformMain* form) { form->boxClearAll->setChecked(!form->boxClearAll->isChecked()); }

// ---------------------------------------------------------------- wiring

void WireConfigPage(TformMain* form)
{
    static const char* const kWired = "configPageWired";
    // The flag is kept on the form itself, so a repeated call neither adds a second filter nor
    // connects any handler twice.
    if (form->property(kWired).toBool())
        return;
    form->setProperty(kWired, true);

    // These are typing limits only; RestoreEditText raises them when a loaded text is longer.
    form->comboHostTel->lineEdit()->setMaxLength(200);
    for (QComboBox* combo : {form->comboEngineerTel, form->comboTestTel, form->comboAlarmTel})
        combo->lineEdit()->setMaxLength(50);

    auto* filter = new ConfigPageFilter(form);
    for (QComboBox* combo : PhoneCombos(form)) {
        combo->installEventFilter(filter);
        if (combo->lineEdit())
            combo->lineEdit()->installEventFilter(filter);
        // activated fires only when the user picks an item, not when code changes the index, so
        // loading values leaves the buttons' modes alone.
        QObject::connect(combo, &QComboBox::activated, form,
                         [form, combo](int) { platform::Guarded([form, combo] { comboHostTelClick(form, combo); }); });
    }
    form->textClearAll->installEventFilter(filter);
    // The hexadecimal ECU number and the threshold are typed in upper case.
    for (QLineEdit* edit : {form->editLowRfThresh, form->editEcuNum})
        edit->setValidator(new UpperCaseValidator(edit));
    for (QPushButton* button : PhoneButtons(form))
        QObject::connect(button, &QPushButton::clicked, form,
                         [form, button] { platform::Guarded([form, button] { btnHostNumClick(form, button); }); });

    // Each toggled signal runs its handler whether the user or code changed the box, which is how
    // putting back a loaded value relocks or unlocks the boxes.
    const std::pair<QCheckBox*, void (*)(TformMain*)> boxes[] = {
        {form->boxPatrolDaily, boxPatrolDailyClick},
        {form->boxReportDaily, boxReportDailyClick},
        {form->boxHistDaily, boxHistDailyClick},
        {form->boxClearAll, boxClearAllClick},
    };
    for (const auto& [box, handler] : boxes)
        QObject::connect(box, &QCheckBox::toggled, form,
                         [form, handler = handler](bool) { platform::Guarded([form, handler] { handler(form); }); });
}
