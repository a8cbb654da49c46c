// The patient window's answer to a save that another workstation got in
// before: nothing typed is lost unless the person asks for the saved record.
#include <QLineEdit>

#include "Main1.h"
#include "general/CommonDialogs.h"
#include "platform/Strings.h"

void TAppCX::RecordChangedElsewhere()
{
    // Named by its stored ID: an ID typed here is not the patient's yet.
    const std::string patient = platform::Trim(platform::FromQString(FirstName->text()) + " " +
                                               platform::FromQString(LastName->text())) +
                                " (" + StoredPatientId() + ")";
    const std::string refused = "The patient " + patient +
                                " was changed on another workstation since you opened it here, so your changes were "
                                "not saved.";
    if (AskUnlessSessionEnds(refused + "  They are still on the screen.  Do you want to reload the patient as it is "
                                       "saved now?  Your changes on the screen would then be lost.",
                             refused, MessageBoxDefaultButton::Second) != MessageBoxResult::Yes)
        return;
    const long long key = FRecord.ThisKey();
    OpenPatientRecord(&key);
}
