// The ID box: an ID is kept without blanks at either end, and an ID typed
// but not yet left (the window closed, a command of the 3D program) is taken
// before a save as leaving the box takes it, so that the patient's folder
// moves with it; so is an ID stored with blanks by an earlier version.
#include <QLineEdit>

#include "Main1.h"
#include "PatientFields.h"
#include "platform/Strings.h"

void TAppCX::TrimIdBox()
{
    const std::string typed = platform::FromQString(ID->text());
    const std::string id = PatientIdOf(typed);
    if (id != typed)
        ID->setText(platform::ToQString(id));
}

bool TAppCX::CommitTypedId()
{
    // An ID stored with blanks (before they were dropped) changes as a typed one does, folder and all.
    const std::string text = platform::FromQString(ID->text());
    if (PatientIdOf(text) != text)
        ID->setModified(true);
    if (ID->isModified() && !IDExit())
        return false;
    TrimIdBox();
    return true;
}

std::string TAppCX::IdOwningFolder()
{
    // A new patient's typed IDs name folders it never had, however often
    // they were typed: the record is stored under none of them yet.
    if (FRecord.ThisKey() <= 0 || FCreatedPlaceholders.count(FRecord.ThisKey()))
        return std::string();
    return StoredPatientId();
}

std::string TAppCX::HeldPatientId() const
{
    if (!FInfoOpen || FRecord.ThisKey() <= 0 || FCreatedPlaceholders.count(FRecord.ThisKey()))
        return std::string();
    for (size_t i = 0; i < FDataControls.size() && i < FOpenedTexts.size(); ++i)
        if (FDataControls[i].Control == ID)
            return FOpenedTexts[i];
    return std::string();
}
