// Typing is never thrown away without a word: before the open record is
// left (the window closed, another patient or a new one opened, another
// database taken) the person says whether to save what was typed; the
// session's end waits for no answer (SessionEnd.cpp).
#include <QLineEdit>

#include "Main1.h"
#include "PatientFields.h"
#include "general/CommonDialogs.h"
#include "general/HandlerFrame.h"
#include "platform/Strings.h"

bool TAppCX::IsOpenWithChanges(long long key) const
{
    return FInfoOpen && FRecord.ThisKey() == key && IsRecordEdited();
}

bool TAppCX::AskToSaveChanges()
{
    if (!IsRecordEdited())
        return true;
    // A record never saved is still one of this window's placeholder rows.
    const bool isNew = FCreatedPlaceholders.count(FRecord.ThisKey()) > 0;
    const std::string question =
        isNew ? std::string("Do you want to save the new patient?")
              : "Do you want to save the changes to patient #" + PatientIdOf(platform::FromQString(ID->text())) + "?";
    switch (ShowMessageBox(this, question, MessageBoxIcon::Warning, MessageBoxButtons::YesNoCancel,
                           MessageBoxDefaultButton::First)) {
    case MessageBoxResult::Yes: {
        // A save that fails has said why; the window stays with the typing.
        bool saved = false;
        zelutil::RunAction(this, [&] { saved = SavePatient(); });
        return saved;
    }
    case MessageBoxResult::No:
        return true;
    default:
        return false;
    }
}
