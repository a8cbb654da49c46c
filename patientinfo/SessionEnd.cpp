// The session's end (logout, shutdown: a termination signal) waits for no
// answer. From then on no box is shown: each is answered as its Cancel or No
// answers it, which commits nothing, and its text is kept as the reason. A
// dialog already open is closed the same way. What was typed is saved when it
// can be without a question; otherwise it is kept in a file of the user's
// state folder, which the log names and the next start shows.
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <vtkOutputWindow.h>

#include "KeptTyping.h"
#include "Main1.h"
#include "PatientFields.h"
#include "general/CommonDialogs.h"
#include "general/HandlerFrame.h"
#include "general/ProgressForm.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"

namespace {

using platform::MessageBoxButtons;
using platform::MessageBoxResult;

// Shows nothing: answers each box with the button that commits nothing and
// keeps its text.
class SessionEndPresenter : public platform::MessageBoxPresenter {
public:
    MessageBoxResult Show(QWidget*, const std::string&, const std::string& text, platform::MessageBoxIcon,
                          MessageBoxButtons buttons, platform::MessageBoxDefaultButton) override
    {
        texts.push_back(text);
        switch (buttons) {
        case MessageBoxButtons::OK:
            return MessageBoxResult::OK;
        case MessageBoxButtons::YesNo:
            return MessageBoxResult::No;
        default:
            return MessageBoxResult::Cancel;
        }
    }
    std::vector<std::string> texts;
};

// The presenter of every box from the session's end on, installed with the first use.
SessionEndPresenter& QuietBoxes()
{
    static std::shared_ptr<SessionEndPresenter> presenter;
    if (!presenter) {
        presenter = std::make_shared<SessionEndPresenter>();
        platform::SetMessageBoxPresenter(presenter);
    }
    return *presenter;
}

void Log(const std::string& line) { vtkOutputWindow::GetInstance()->DisplayText((line + "\n").c_str()); }

} // namespace

void TAppCX::EndSessionStep()
{
    QuietBoxes();
    // A dialog open now is closed as Cancel closes it, and its caller goes on
    // with that answer; a task under the progress window is asked to cancel
    // (as its close box asks) and ends at its next report that can stop.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        if (qobject_cast<TProgressForm*>(modal)) {
            modal->close();
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // The window closes once the start-up has finished, never in its middle.
    if (FCommandChannelArmed)
        close();
}

void TAppCX::KeepTypingAtSessionEnd()
{
    if (!IsRecordEdited())
        return;
    const bool isNew = FCreatedPlaceholders.count(FRecord.ThisKey()) > 0;
    const std::string names =
        platform::Trim(platform::FromQString(FirstName->text()) + " " + platform::FromQString(LastName->text()));
    const std::string patient = isNew ? (names.empty() ? std::string("a new patient") : "the new patient " + names)
                                      : "the patient " + (names.empty() ? std::string() : names + " ") + "(" +
                                            StoredPatientId() + ")";
    std::vector<std::string>& reasons = QuietBoxes().texts;
    reasons.clear();
    bool saved = false;
    zelutil::RunAction(this, [&] { saved = SavePatient(); });
    if (saved)
        return;

    const QDateTime now = QDateTime::currentDateTime();
    std::string why;
    for (const std::string& text : reasons)
        why += (why.empty() ? "" : "  ") + text;
    if (why.empty())
        why = "The patient could not be saved.";
    std::string text = "What was typed for " + patient + " could not be saved when vld was ended on " +
                       platform::FromQString(now.toString("yyyy-MM-dd 'at' HH:mm:ss")) + ".\n\nWhy: " + why +
                       "\nDatabase: " + platform::Database::ShownLocation(FDatabaseSetting) +
                       "\nData path: " + DataPath() + "\n\n";
    // The boxes of the Info page under their labels, then whatever else was changed.
    for (size_t i = 0; i < FDataControls.size(); ++i) {
        const DataControl& c = FDataControls[i];
        std::string label;
        for (const QLabel* l : Panel5->findChildren<QLabel*>())
            if (l->buddy() == c.Control)
                label = platform::FromQString(l->text());
        const std::string value = DataControlText(c.Control);
        if (!label.empty())
            text += label + ": " + value + "\n";
        else if (i >= FOpenedTexts.size() || value != FOpenedTexts[i])
            text += c.Column + ": " + value + "\n";
    }
    try {
        const std::string when = platform::FromQString(now.toString("yyyy-MM-dd 'at' HH:mm"));
        const std::string path =
            KeepTyping(platform::FromQString(now.toString("yyyy-MM-dd HH.mm.ss")), text, [&](const std::string& file) {
                return "When vld was ended on " + when + ", what was typed for " + patient +
                       " could not be saved.  It is kept, with the reason, in the file " + file + ".";
            });
        // The log, which others may read, names the file, not the patient.
        Log("Typing that could not be saved at the session's end is kept in \"" + path + "\".");
    } catch (const vcl::Exception& e) {
        Log("Typing that could not be saved at the session's end could not be kept either: " + e.Message());
    }
}

void TAppCX::ShowKeptTyping()
{
    for (const std::string& notice : TakeKeptTypingNotices())
        ShowMessageBox(this, notice, MessageBoxIcon::Warning, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
}
