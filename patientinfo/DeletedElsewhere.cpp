// A patient that another workstation deleted is never made again behind the
// person's back: a save over it asks whether to keep the data as a new
// patient, and a row of an older list that has gone says so. A record with
// nothing typed is read again before it is used, so that a change saved
// elsewhere is taken instead of refused.
#include <QLineEdit>

#include "ChangeCounter.h"
#include "Main1.h"
#include "PatientListModel.h"
#include "general/CommonDialogs.h"
#include "platform/Strings.h"

namespace {

std::string PatientNamed(const std::string& first, const std::string& last, const std::string& id)
{
    const std::string name = platform::Trim(first + " " + last);
    return (name.empty() ? std::string() : name + " ") + "(" + id + ")";
}

} // namespace

std::string TAppCX::StoredPatientId()
{
    PatientRecord stored;
    try {
        if (FStore && FRecord.ThisKey() > 0 && FStore->LoadRecord(FRecord.ThisKey(), stored))
            return stored.Text("ID");
    } catch (const vcl::EDatabaseError&) {
        // Named as it was opened.
    }
    for (size_t i = 0; i < FDataControls.size() && i < FOpenedTexts.size(); ++i)
        if (FDataControls[i].Control == ID)
            return FOpenedTexts[i];
    return platform::FromQString(ID->text());
}

bool TAppCX::RecordDeletedElsewhere()
{
    const std::string patient = PatientNamed(platform::FromQString(FirstName->text()),
                                             platform::FromQString(LastName->text()), StoredPatientId());
    const std::string deleted = "The patient " + patient + " was deleted on another workstation since you opened it here";
    const std::string text =
        IsRecordEdited()
            ? deleted + ", so your changes were not saved.  They are still on the screen.  Do you want to save them "
                        "as a new patient?"
            : deleted + ".  It is still on the screen.  Do you want to save it as a new patient?";
    if (AskUnlessSessionEnds(text,
                             deleted + ", so your changes were not saved.  They are saved as a new patient only when "
                                       "you say so, and vld was ended without asking you.",
                             MessageBoxDefaultButton::Second) != MessageBoxResult::Yes)
        return false;
    // Without its key the record is saved as a new row.
    FRecord.Set("ThisKey", platform::DbValue());
    FRecord.Set(ChangeCountColumn, platform::DbValue());
    return true;
}

bool TAppCX::RefreshUntouchedRecord()
{
    // A new patient has nothing stored to read; typing is never replaced.
    if (!FInfoOpen || !FStore || FCreatedPlaceholders.count(FRecord.ThisKey()) || IsRecordEdited())
        return true;
    PatientRecord stored;
    if (FStore->LoadRecord(FRecord.ThisKey(), stored)) {
        FRecord = stored;
        LoadRecordIntoControls();
        return true;
    }
    return RecordDeletedElsewhere();
}

bool TAppCX::OpenListedPatient(int row)
{
    const long long key = FListModel->Value(row, "ThisKey").AsInteger();
    const std::string patient = PatientNamed(FListModel->Value(row, "FName").AsString(),
                                             FListModel->Value(row, "LName").AsString(),
                                             FListModel->Value(row, "ID").AsString());
    OpenPatientRecord(&key);
    if (FInfoOpen || !FStore)
        return FInfoOpen;
    // The list is brought up to date under the box, on the rows around the one that went.
    ShowPage(TabLookup, false);
    RefreshPatientLookup(nullptr);
    SetCurrentListRow(std::min(row, FListModel->rowCount() - 1));
    ShowMessageBox(this,
                   "The patient " + patient +
                       " was deleted on another workstation.  The list of patients now shows the patients as they "
                       "are saved.",
                   MessageBoxIcon::Warning, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    return false;
}
